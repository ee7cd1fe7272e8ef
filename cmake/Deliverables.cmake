# The plug-in and the program as a user receives them: a release build strips its debug sections and
# symbols and exports only the VST3 entry points; on Windows both carry a full version resource.
# Debug builds keep everything, and the test programs, which link the shared code, are left alone.

# The version and build number the editor shows, read from the header it takes them from.
set(corvanta_build_info "${CMAKE_CURRENT_LIST_DIR}/../source/editor/BuildInfo.h")
file(STRINGS "${corvanta_build_info}" line REGEX "versionText = ")
string(REGEX MATCH "\"([0-9.]+)\"" line "${line}")
set(CORVANTA_VERSION_TEXT "${CMAKE_MATCH_1}")
file(STRINGS "${corvanta_build_info}" line REGEX "buildNumber = ")
string(REGEX MATCH "= ([0-9]+)" line "${line}")
set(CORVANTA_BUILD_NUMBER "${CMAKE_MATCH_1}")
if(NOT CORVANTA_VERSION_TEXT MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$" OR NOT CORVANTA_BUILD_NUMBER)
    message(FATAL_ERROR "No version and build number in ${corvanta_build_info}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${corvanta_build_info}")
unset(corvanta_build_info)
unset(line)

set(CORVANTA_RELEASE_CONFIGS Release MinSizeRel)

function(corvanta_finish_deliverables)
    list(JOIN CORVANTA_RELEASE_CONFIGS "," configs)
    set(release "$<CONFIG:${configs}>")
    foreach(target Corvanta_VST3 Corvanta_Standalone)
        target_link_options(${target} PRIVATE "$<${release}:-s>")
    endforeach()

    if(WIN32)
        # Only JUCE's dllexport entry points leave the DLL. The resource JUCE generates for the program
        # carries no product version, file type or OS; both binaries take this one instead.
        get_target_property(sources Corvanta_Standalone SOURCES)
        list(FILTER sources EXCLUDE REGEX "/resources\\.rc$")
        set_property(TARGET Corvanta_Standalone PROPERTY SOURCES ${sources})

        string(REPLACE "." "," numeric "${CORVANTA_VERSION_TEXT}.${CORVANTA_BUILD_NUMBER}")
        foreach(kind VST3:VFT_DLL:corvanta.vst3:plug-in Standalone:VFT_APP:corvanta.exe:program)
            string(REPLACE ":" ";" kind "${kind}")
            list(GET kind 0 format)
            list(GET kind 1 CORVANTA_FILE_TYPE)
            list(GET kind 2 CORVANTA_ORIGINAL_FILENAME)
            list(GET kind 3 what)
            set(CORVANTA_VERSION_NUMERIC "${numeric}")
            set(CORVANTA_FILE_DESCRIPTION "Corvanta parallel multi-compressor (VST3 ${what})")
            if(format STREQUAL "Standalone")
                set(CORVANTA_FILE_DESCRIPTION "Corvanta parallel multi-compressor")
            endif()
            set(rc "${CMAKE_CURRENT_BINARY_DIR}/corvanta-${format}-version.rc")
            configure_file("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in" "${rc}" @ONLY)
            target_sources(Corvanta_${format} PRIVATE "${rc}")
        endforeach()
    else()
        target_link_options(Corvanta_VST3 PRIVATE
            "$<${release}:LINKER:--version-script=${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vst3-exports.map>")
        set_property(TARGET Corvanta_VST3 APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vst3-exports.map")
    endif()
endfunction()
