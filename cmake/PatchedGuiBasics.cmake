# Every target compiles the framework's juce_gui_basics from a copy of the installed module, with
# cmake/juce-gui-idle-refresh.patch applied (its reason is written at its top): an open window that has
# nothing to paint no longer wakes the host 100 times a second. Only the module's own compiled unit
# comes from the copy; its headers are the same in both, so everything else keeps including the
# installed ones. The system's files are never changed. The copy is made again only when the patch or
# the installed module changes.

find_program(VARNOCK_PATCH_PROGRAM patch REQUIRED)

set(VARNOCK_PATCHED_GUI "${CMAKE_BINARY_DIR}/patched-juce-gui")
set(_varnock_gui_patch "${CMAKE_CURRENT_SOURCE_DIR}/cmake/juce-gui-idle-refresh.patch")
set(_varnock_gui_original "${JUCE_MODULES_DIR}/juce_gui_basics")

file(GLOB_RECURSE _varnock_gui_files LIST_DIRECTORIES FALSE "${_varnock_gui_original}/*")
list(SORT _varnock_gui_files)
set(_varnock_gui_hashes "")
foreach(file IN LISTS _varnock_gui_patch _varnock_gui_files)
    file(SHA256 "${file}" hash)
    string(APPEND _varnock_gui_hashes "${file} ${hash}\n")
endforeach()
string(SHA256 _varnock_gui_stamp "${_varnock_gui_hashes}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_varnock_gui_patch} ${_varnock_gui_files})

set(_varnock_gui_stamp_file "${VARNOCK_PATCHED_GUI}/stamp")
set(_varnock_gui_old_stamp "")
if(EXISTS "${_varnock_gui_stamp_file}")
    file(READ "${_varnock_gui_stamp_file}" _varnock_gui_old_stamp)
endif()
if(NOT _varnock_gui_old_stamp STREQUAL _varnock_gui_stamp)
    file(REMOVE_RECURSE "${VARNOCK_PATCHED_GUI}")
    file(COPY "${_varnock_gui_original}" DESTINATION "${VARNOCK_PATCHED_GUI}")
    execute_process(COMMAND "${VARNOCK_PATCH_PROGRAM}" -p1 --forward --batch --no-backup-if-mismatch
                            -d "${VARNOCK_PATCHED_GUI}" -i "${_varnock_gui_patch}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        file(REMOVE_RECURSE "${VARNOCK_PATCHED_GUI}")
        message(FATAL_ERROR "The window patch does not apply to the installed framework "
                            "(${_varnock_gui_original}); it was made for JUCE 7.0.5:\n${output}")
    endif()
    file(WRITE "${_varnock_gui_stamp_file}" "${_varnock_gui_stamp}")
    message(STATUS "juce_gui_basics: patched copy made in ${VARNOCK_PATCHED_GUI}")
endif()

# The module's compiled units, from the copy; its headers stay listed as they were.
get_target_property(_varnock_gui_sources juce_gui_basics INTERFACE_SOURCES)
set(_varnock_gui_new_sources "")
# Compared as text, not as a pattern: a framework path may hold characters a pattern gives meaning to
# (an unpacked "juce-7.0.5+ds" tree).
foreach(source IN LISTS _varnock_gui_sources)
    foreach(unit juce_gui_basics.cpp juce_gui_basics.mm)
        if(source STREQUAL "${_varnock_gui_original}/${unit}")
            set(source "${VARNOCK_PATCHED_GUI}/juce_gui_basics/${unit}")
        endif()
    endforeach()
    list(APPEND _varnock_gui_new_sources "${source}")
endforeach()
if(_varnock_gui_new_sources STREQUAL _varnock_gui_sources)
    message(FATAL_ERROR "juce_gui_basics lists no juce_gui_basics.cpp among its sources: ${_varnock_gui_sources}")
endif()
set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES "${_varnock_gui_new_sources}")

# The framework's own warnings stay quiet, as they are for its installed units (the targets that compile
# the module are all defined in the top folder, where this is included).
set_source_files_properties("${VARNOCK_PATCHED_GUI}/juce_gui_basics/juce_gui_basics.cpp" PROPERTIES COMPILE_OPTIONS "-w")
