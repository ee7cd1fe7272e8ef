# The plug-in's VST3 wrapper is compiled from a patched copy of JUCE's (cmake/juce_VST3_Wrapper.patch):
# Debian's module stays untouched, and the standalone program and every other wrapper still use it.
find_program(CORVANTA_PATCH patch)
if(NOT CORVANTA_PATCH)
    message(FATAL_ERROR "The VST3 wrapper is patched at configure time and needs the 'patch' program")
endif()

set(CORVANTA_WRAPPER_PATCH "${CMAKE_CURRENT_LIST_DIR}/juce_VST3_Wrapper.patch")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CORVANTA_WRAPPER_PATCH}")

set(client "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(patched "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client")
set(staging "${CMAKE_BINARY_DIR}/juce-patched/staging")

file(REMOVE_RECURSE "${staging}")
file(COPY "${client}/juce_audio_plugin_client_VST3.cpp" "${client}/VST3" DESTINATION "${staging}")
execute_process(
    COMMAND "${CORVANTA_PATCH}" --batch --forward --fuzz=0 --no-backup-if-mismatch --quiet -p1
            -d "${staging}" -i "${CORVANTA_WRAPPER_PATCH}"
    RESULT_VARIABLE patch_result OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR "cmake/juce_VST3_Wrapper.patch, made for Debian's JUCE 7.0.5, does not apply to "
                        "${client}/VST3/juce_VST3_Wrapper.cpp (JUCE ${JUCE_VERSION}):\n${patch_output}")
endif()

# Copied only when changed, so a reconfigure does not rebuild the wrapper.
file(GLOB_RECURSE staged RELATIVE "${staging}" "${staging}/*")
foreach(file IN LISTS staged)
    get_filename_component(folder "${patched}/${file}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${staging}/${file}" "${patched}/${file}" ONLY_IF_DIFFERENT)
endforeach()
file(REMOVE_RECURSE "${staging}")
# The wrapper reaches its helper headers as "../utility/..."; they must be Debian's own files, not copies,
# or headers that the module includes too would be read twice.
file(CREATE_LINK "${client}/utility" "${patched}/utility" SYMBOLIC)

get_target_property(sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FIND sources "${client}/juce_audio_plugin_client_VST3.cpp" index)
if(index EQUAL -1)
    message(FATAL_ERROR "JUCE's VST3 wrapper target does not compile ${client}/juce_audio_plugin_client_VST3.cpp")
endif()
list(REMOVE_AT sources ${index})
list(INSERT sources ${index} "${patched}/juce_audio_plugin_client_VST3.cpp")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${sources}")
