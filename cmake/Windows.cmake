# The Windows build, cross-compiled with MinGW-w64 (toolchain: cmake/mingw-w64-x86_64.cmake) and tested
# under Wine. Libraries come from the MinGW root and the static builds scripts/windows-deps makes; never
# through pkg-config, which in a cross build finds the host's Linux .pc files.

# Static archives only, so the binaries import nothing but Windows' own DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(EXPAT REQUIRED)

# Expat is a static library here; without XML_STATIC its header declares every function dllimport,
# which GNU ld only patches up through an extra indirection.
set_property(TARGET EXPAT::EXPAT APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LIBRARIES EXPAT::EXPAT)
check_cxx_source_compiles("#include <expat.h>
#ifndef XML_STATIC
#error users of the static Expat need XML_STATIC
#endif
int main() { XML_ParserFree (XML_ParserCreate (nullptr)); return 0; }" CORVANTA_EXPAT_LINKS_STATICALLY)
unset(CMAKE_REQUIRED_LIBRARIES)
if(NOT CORVANTA_EXPAT_LINKS_STATICALLY)
    message(FATAL_ERROR "The static MinGW Expat does not link; rebuild it with scripts/windows-deps")
endif()

# Debian's JUCE takes zlib, libpng and libjpeg from outside. The product reads no audio files, so the
# codecs that Debian also strips stay off.
set(CORVANTA_IMAGE_LIBRARIES PNG::PNG JPEG::JPEG ZLIB::ZLIB)
set(CORVANTA_PLATFORM_LIBRARIES ${CORVANTA_IMAGE_LIBRARIES})
set(CORVANTA_PLATFORM_DEFINITIONS JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0)

# Test programs run under Wine, with a prefix of their own inside the build folder.
find_program(CORVANTA_WINE wine REQUIRED)
set(CORVANTA_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
set(CORVANTA_WINE_COMMAND env "WINEPREFIX=${CORVANTA_WINE_PREFIX}" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
    "${CORVANTA_WINE}")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVANTA_WINE_COMMAND})

# Called once the plug-in's targets exist.
function(corvanta_windows_targets)
    # The DLL inside the bundle, which the tests examine and load.
    get_target_property(bundle Corvanta_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
    set(CORVANTA_VST3_DLL "${bundle}/Contents/x86_64-win/corvanta.vst3" PARENT_SCOPE)
endfunction()
