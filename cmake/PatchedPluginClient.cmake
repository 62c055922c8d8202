# The plug-in formats compile the framework's plug-in client from a copy of the installed module, with
# cmake/juce-plugin-message-thread.patch, cmake/juce-lv2-block-length-option.patch,
# cmake/juce-lv2-send-parameter-values.patch and cmake/juce-lv2-host-pixel-size.patch applied in that order
# (each one's reason is written at its top). The system's files are never changed; when the copy is made
# again, and how exactly the patches must apply, is written in cmake/PatchedModule.cmake.

include(cmake/PatchedModule.cmake)

set(VARNOCK_PATCHED_JUCE "${CMAKE_BINARY_DIR}/patched-juce")
varnock_patched_module_copy(MODULE juce_audio_plugin_client DESTINATION "${VARNOCK_PATCHED_JUCE}"
                            PATCHES "${CMAKE_CURRENT_SOURCE_DIR}/cmake/juce-plugin-message-thread.patch"
                                    "${CMAKE_CURRENT_SOURCE_DIR}/cmake/juce-lv2-block-length-option.patch"
                                    "${CMAKE_CURRENT_SOURCE_DIR}/cmake/juce-lv2-send-parameter-values.patch"
                                    "${CMAKE_CURRENT_SOURCE_DIR}/cmake/juce-lv2-host-pixel-size.patch")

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
