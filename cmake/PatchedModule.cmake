# A copy of one of the installed framework's modules in the build folder, with patches applied to it; the
# system's files are never changed. Used by PatchedPluginClient.cmake and PatchedGuiBasics.cmake.
#
#   varnock_patched_module_copy(MODULE juce_gui_basics DESTINATION <folder> PATCHES <patch> ...)
#
# The patches apply in the order given, exactly: no hunk may land in a shifted place or with fuzz. Every
# file they change must then have the checksum cmake/patched-files.sha256 records for it, which holds
# only for the framework the patches were made for (JUCE 7.0.5). The copy is made again whenever a patch
# or a file of the installed module changes, and whenever a patched file of the copy is missing or was
# changed since; a copy that cannot be made stops the configure with a message that names the patch and
# where its rejected hunks were kept.

find_program(VARNOCK_PATCH_PROGRAM patch REQUIRED)

function(varnock_patched_module_copy)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "MODULE;DESTINATION" "PATCHES")
    set(original "${JUCE_MODULES_DIR}/${arg_MODULE}")
    set(destination "${arg_DESTINATION}")

    # The files the patches change, as the patches name them ("+++ b/<module>/<path>").
    set(patched "")
    foreach(patch_file IN LISTS arg_PATCHES)
        file(STRINGS "${patch_file}" targets REGEX "^\\+\\+\\+ b/")
        foreach(line IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t\r]*).*$" "\\1" relative "${line}")
            list(APPEND patched "${relative}")
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES patched)

    # What the patched files must hold.
    file(STRINGS "${CMAKE_CURRENT_SOURCE_DIR}/cmake/patched-files.sha256" sums)
    foreach(relative IN LISTS patched)
        set(expected "")
        foreach(line IN LISTS sums)
            string(REGEX MATCH "^([0-9a-f]+)  (.*)$" _ "${line}")
            if(CMAKE_MATCH_2 STREQUAL relative)
                set(expected "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        if(expected STREQUAL "")
            message(FATAL_ERROR "cmake/patched-files.sha256 records no checksum for ${relative}")
        endif()
        set(expected_${relative} "${expected}")
    endforeach()

    # The inputs (patches and installed files) and the state of the copy's patched files, as one stamp.
    file(GLOB_RECURSE installed LIST_DIRECTORIES FALSE "${original}/*")
    list(SORT installed)
    set(inputs "")
    foreach(file IN LISTS arg_PATCHES installed)
        file(SHA256 "${file}" hash)
        string(APPEND inputs "${file} ${hash}\n")
    endforeach()
    string(SHA256 input_stamp "${inputs}")
    set(stamp_file "${destination}/stamp")
    set(old_stamp "")
    if(EXISTS "${stamp_file}")
        file(READ "${stamp_file}" old_stamp)
    endif()

    set(copy_state "")
    foreach(relative IN LISTS patched)
        if(EXISTS "${destination}/${relative}")
            file(SHA256 "${destination}/${relative}" hash)
        else()
            set(hash missing)
        endif()
        string(APPEND copy_state "${relative} ${hash}\n")
    endforeach()

    if(NOT old_stamp STREQUAL "${input_stamp}\n${copy_state}")
        file(REMOVE_RECURSE "${destination}")
        file(COPY "${original}" DESTINATION "${destination}")
        foreach(patch_file IN LISTS arg_PATCHES)
            execute_process(COMMAND "${VARNOCK_PATCH_PROGRAM}" -p1 --forward --batch --fuzz=0
                                    --no-backup-if-mismatch -d "${destination}" -i "${patch_file}"
                            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
            # patch reports a hunk it had to move ("with offset") but still returns 0.
            if(NOT result EQUAL 0 OR output MATCHES "offset|fuzz")
                file(GLOB_RECURSE rejects "${destination}/*.rej")
                message(FATAL_ERROR "${patch_file} does not apply exactly to the installed framework "
                                    "(${original}); it was made for JUCE 7.0.5. Rejected hunks kept in: "
                                    "${rejects}\n${output}")
            endif()
        endforeach()
        set(copy_state "")
        foreach(relative IN LISTS patched)
            file(SHA256 "${destination}/${relative}" hash)
            if(NOT hash STREQUAL expected_${relative})
                message(FATAL_ERROR "${destination}/${relative} is not what the patches make of JUCE 7.0.5 "
                                    "(SHA-256 ${hash}, expected ${expected_${relative}}): the installed "
                                    "framework in ${original} is another version")
            endif()
            string(APPEND copy_state "${relative} ${hash}\n")
        endforeach()
        file(WRITE "${stamp_file}" "${input_stamp}\n${copy_state}")
        message(STATUS "${arg_MODULE}: patched copy made in ${destination}")
    endif()

    # Configure again when a patch or an installed file changes, or a patched file of the copy goes.
    set(watched "")
    foreach(relative IN LISTS patched)
        list(APPEND watched "${destination}/${relative}")
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${arg_PATCHES} ${installed} ${watched}
                                                                   "${stamp_file}")
endfunction()
