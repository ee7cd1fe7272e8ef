# One C maths library for every build: musl's src/math and src/complex, from the distribution's own musl source package,
# compiled into a static library with the same code-generation flags for Linux and Windows. The C
# runtimes' maths differ in the last bits (MinGW's powf also goes through a slow double pow), and the
# engine's recursive loops turn one ulp into output differences of about 1e-3, so both builds take every
# maths function from this library and render the same sound to the bit.
#
# The source is fetched at configure time into the build folder (scripts/math-source); nothing of it is
# kept in the repository. The sanitizer build stays on the C library's maths: its clang would not give
# the gcc builds' bits anyway, and the sanitizers need no second maths library.

# The musl release whose results the tests expect.
set(CORVANTA_MUSL_VERSION 1.2.3)
if(CORVANTA_SANITIZE)
    set(CORVANTA_MATH_LIBRARY_DEFAULT OFF)
else()
    set(CORVANTA_MATH_LIBRARY_DEFAULT ON)
endif()
option(CORVANTA_MATH_LIBRARY "Take every maths function from the library built from musl's source"
       ${CORVANTA_MATH_LIBRARY_DEFAULT})

# Links the library into a target (a static library passes it on to whatever links it). The whole archive
# is linked: its definitions are then regular objects, which win over the C library's shared ones on
# Linux whatever the link order, and on Windows come before MinGW's libmingwex and msvcrt.dll, with no
# half-pulled archive member colliding with one of libmingwex's.
function(corvanta_use_math_library target)
    if(CORVANTA_MATH_LIBRARY)
        target_link_libraries(${target} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,corvanta_math>")
    endif()
endfunction()

# Copies the notices of the code the deliverables are built from into the VST3 bundle's Resources and
# beside the standalone program; a change to the notices relinks both, so the copies follow it.
set(CORVANTA_THIRD_PARTY_NOTICES "${CMAKE_CURRENT_LIST_DIR}/../THIRD-PARTY-NOTICES.txt")
function(corvanta_ship_notices)
    get_target_property(bundle Corvanta_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
    add_custom_command(TARGET Corvanta_VST3 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${bundle}/Contents/Resources"
        COMMAND "${CMAKE_COMMAND}" -E copy "${CORVANTA_THIRD_PARTY_NOTICES}" "${bundle}/Contents/Resources/"
        VERBATIM)
    add_custom_command(TARGET Corvanta_Standalone POST_BUILD
        COMMAND "${CMAKE_COMMAND}" -E copy "${CORVANTA_THIRD_PARTY_NOTICES}" "$<TARGET_FILE_DIR:Corvanta_Standalone>/"
        VERBATIM)
    set_property(TARGET Corvanta_VST3 Corvanta_Standalone APPEND PROPERTY LINK_DEPENDS "${CORVANTA_THIRD_PARTY_NOTICES}")
endfunction()

if(NOT CORVANTA_MATH_LIBRARY)
    return()
endif()

set(musl_dir "${CMAKE_BINARY_DIR}/musl")
execute_process(
    COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/math-source" "${musl_dir}" "${CORVANTA_MUSL_VERSION}"
    RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "Could not get musl ${CORVANTA_MUSL_VERSION}'s source for the maths library (see above)")
endif()
set(musl_src "${musl_dir}/musl-${CORVANTA_MUSL_VERSION}")

# The generic C version of each function, or its x86_64 C version where there is one; the x86_64
# assembly files are left out, so both targets compile the same C.
file(GLOB generic_sources "${musl_src}/src/math/*.c")
set(math_sources)
foreach(source IN LISTS generic_sources)
    get_filename_component(name "${source}" NAME)
    if(EXISTS "${musl_src}/src/math/x86_64/${name}")
        list(APPEND math_sources "${musl_src}/src/math/x86_64/${name}")
    else()
        list(APPEND math_sources "${source}")
    endif()
endforeach()

# The complex functions too: JUCE's filter designers call them, and they are built on the functions above.
file(GLOB complex_sources "${musl_src}/src/complex/*.c")
list(APPEND math_sources ${complex_sources})

add_library(corvanta_math STATIC ${math_sources})
set_target_properties(corvanta_math PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF POSITION_INDEPENDENT_CODE ON)
# No fast-math and no FMA contraction: both targets must round exactly alike. The library's own build
# uses the same freestanding flags.
target_compile_options(corvanta_math PRIVATE
    -O2 -ffp-contract=off -fexcess-precision=standard -frounding-math -fno-builtin
    -ffreestanding -fno-strict-aliasing -fno-stack-protector)
target_compile_definitions(corvanta_math PRIVATE _XOPEN_SOURCE=700)

if(WIN32)
    # musl's x86_64 headers are LP64 and Win64 is LLP64: compile against MinGW's headers, with musl's
    # internal ones and two shims (cmake/math-windows) for what MinGW lacks. atomic_arch.h (for fma's
    # count-leading-zeros) is the only header taken from musl's x86_64 folder, after the system's.
    target_include_directories(corvanta_math PRIVATE
        "${CMAKE_CURRENT_LIST_DIR}/math-windows" "${musl_src}/src/internal" "${musl_src}/arch/generic")
    target_compile_options(corvanta_math PRIVATE
        -include "${CMAKE_CURRENT_LIST_DIR}/math-windows/features.h" -idirafter "${musl_src}/arch/x86_64")
    target_compile_definitions(corvanta_math PRIVATE _USE_MATH_DEFINES)
else()
    # glibc's math.h declares musl's internal helpers differently, so musl's own headers, as its own
    # build arranges them; hidden visibility keeps every function inside the binary that links it, so a
    # plug-in neither imports nor exports maths and nothing clashes with the host's C library.
    set(generated "${musl_dir}/include")
    if(NOT EXISTS "${generated}/bits/alltypes.h")
        file(MAKE_DIRECTORY "${generated}/bits")
        execute_process(
            COMMAND sed -f "${musl_src}/tools/mkalltypes.sed"
                    "${musl_src}/arch/x86_64/bits/alltypes.h.in" "${musl_src}/include/alltypes.h.in"
            OUTPUT_FILE "${generated}/bits/alltypes.h.part" COMMAND_ERROR_IS_FATAL ANY)
        file(RENAME "${generated}/bits/alltypes.h.part" "${generated}/bits/alltypes.h")
    endif()
    target_compile_options(corvanta_math PRIVATE -nostdinc -fvisibility=hidden)
    target_include_directories(corvanta_math PRIVATE
        "${musl_src}/arch/x86_64" "${musl_src}/arch/generic" "${musl_src}/src/include"
        "${musl_src}/src/internal" "${generated}" "${musl_src}/include")
endif()
