# Cross-compiles for 64-bit Windows with Debian's MinGW-w64. The posix thread model is the one that
# gives JUCE std::thread and std::mutex. Libraries and packages are looked up only under the MinGW
# root and the folder of the static libraries built for it (CORVANTA_WINDOWS_DEPS), never on the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Try-compiles read this file again; they must see the same roots.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANTA_WINDOWS_DEPS)
if(NOT CORVANTA_WINDOWS_DEPS AND DEFINED ENV{CORVANTA_WINDOWS_DEPS})
    set(CORVANTA_WINDOWS_DEPS "$ENV{CORVANTA_WINDOWS_DEPS}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${CORVANTA_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained binaries: libgcc, libstdc++ and winpthread are linked in, so only Windows' own DLLs
# are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
