# Every target compiles the framework's juce_gui_basics from a copy of the installed module, with
# cmake/juce-gui-idle-refresh.patch applied (its reason is written at its top): an open window that has
# nothing to paint no longer wakes the host 100 times a second. Only the module's own compiled unit
# comes from the copy; its headers are the same in both, so everything else keeps including the
# installed ones. The system's files are never changed; when the copy is made again, and how exactly the
# patch must apply, is written in cmake/PatchedModule.cmake.

include(cmake/PatchedModule.cmake)

set(VARNOCK_PATCHED_GUI "${CMAKE_BINARY_DIR}/patched-juce-gui")
set(_varnock_gui_original "${JUCE_MODULES_DIR}/juce_gui_basics")
varnock_patched_module_copy(MODULE juce_gui_basics DESTINATION "${VARNOCK_PATCHED_GUI}"
                            PATCHES "${CMAKE_CURRENT_SOURCE_DIR}/cmake/juce-gui-idle-refresh.patch")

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
