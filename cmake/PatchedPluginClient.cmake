# The plug-in formats compile the framework's plug-in client from a copy of the installed module, with
# cmake/juce-plugin-message-thread.patch, cmake/juce-lv2-block-length-option.patch and
# cmake/juce-lv2-send-parameter-values.patch applied in that order
# (each one's reason is written at its top). The system's files are never changed. The copy is made again
# only when a patch or the installed module changes.

find_program(VARNOCK_PATCH_PROGRAM patch REQUIRED)

set(VARNOCK_PATCHED_JUCE "${CMAKE_BINARY_DIR}/patched-juce")
set(_varnock_client_patches "${CMAKE_CURRENT_SOURCE_DIR}/cmake/juce-plugin-message-thread.patch"
                            "${CMAKE_CURRENT_SOURCE_DIR}/cmake/juce-lv2-block-length-option.patch"
                            "${CMAKE_CURRENT_SOURCE_DIR}/cmake/juce-lv2-send-parameter-values.patch")
set(_varnock_client_original "${JUCE_MODULES_DIR}/juce_audio_plugin_client")

file(GLOB_RECURSE _varnock_client_files LIST_DIRECTORIES FALSE "${_varnock_client_original}/*")
list(SORT _varnock_client_files)
set(_varnock_client_hashes "")
foreach(file IN LISTS _varnock_client_patches _varnock_client_files)
    file(SHA256 "${file}" hash)
    string(APPEND _varnock_client_hashes "${file} ${hash}\n")
endforeach()
string(SHA256 _varnock_client_stamp "${_varnock_client_hashes}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_varnock_client_patches} ${_varnock_client_files})

# What the copy must hold: the stamp records the inputs and the patched files as made, so a copy that
# was changed or removed since is made again.
set(_varnock_patched_files
    "${VARNOCK_PATCHED_JUCE}/juce_audio_plugin_client/utility/juce_LinuxMessageThread.h"
    "${VARNOCK_PATCHED_JUCE}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp"
    "${VARNOCK_PATCHED_JUCE}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
function(_varnock_patched_copy_hash out)
    set(text "")
    foreach(file IN LISTS _varnock_patched_files)
        if(EXISTS "${file}")
            file(SHA256 "${file}" hash)
        else()
            set(hash missing)
        endif()
        string(APPEND text "${hash}\n")
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(_varnock_stamp_file "${VARNOCK_PATCHED_JUCE}/stamp")
set(_varnock_old_stamp "")
if(EXISTS "${_varnock_stamp_file}")
    file(READ "${_varnock_stamp_file}" _varnock_old_stamp)
endif()
_varnock_patched_copy_hash(_varnock_copy_hash)
if(NOT _varnock_old_stamp STREQUAL "${_varnock_client_stamp}\n${_varnock_copy_hash}")
    file(REMOVE_RECURSE "${VARNOCK_PATCHED_JUCE}")
    file(COPY "${_varnock_client_original}" DESTINATION "${VARNOCK_PATCHED_JUCE}")
    foreach(patch_file IN LISTS _varnock_client_patches)
        execute_process(COMMAND "${VARNOCK_PATCH_PROGRAM}" -p1 --forward --batch --no-backup-if-mismatch
                                -d "${VARNOCK_PATCHED_JUCE}" -i "${patch_file}"
                        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${VARNOCK_PATCHED_JUCE}")
            message(FATAL_ERROR "The plug-in client patch ${patch_file} does not apply to the installed "
                                "framework (${_varnock_client_original}); it was made for JUCE 7.0.5:\n${output}")
        endif()
    endforeach()
    _varnock_patched_copy_hash(_varnock_copy_hash)
    file(WRITE "${_varnock_stamp_file}" "${_varnock_client_stamp}\n${_varnock_copy_hash}")
    message(STATUS "Plug-in client: patched copy made in ${VARNOCK_PATCHED_JUCE}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_varnock_patched_files} "${_varnock_stamp_file}")

# The format wrappers' own units, from the copy.
foreach(kind VST3 LV2)
    set_property(TARGET juce_audio_plugin_client_${kind} PROPERTY INTERFACE_SOURCES
                 "${VARNOCK_PATCHED_JUCE}/juce_audio_plugin_client/juce_audio_plugin_client_${kind}.cpp")
endforeach()

# Call after the format targets exist and after anything else that puts include folders before theirs:
# the LV2 wrapper reaches the thread's header through the include path, so the copy must come first.
function(varnock_use_patched_plugin_client)
    foreach(target IN LISTS ARGN)
        target_include_directories(${target} BEFORE PRIVATE "${VARNOCK_PATCHED_JUCE}")
        get_target_property(dir ${target} SOURCE_DIR)
        foreach(kind VST3 LV2)
            set_source_files_properties(
                "${VARNOCK_PATCHED_JUCE}/juce_audio_plugin_client/juce_audio_plugin_client_${kind}.cpp"
                DIRECTORY "${dir}" PROPERTIES COMPILE_OPTIONS "-w")
        endforeach()
    endforeach()
endfunction()
