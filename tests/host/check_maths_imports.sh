#!/usr/bin/env bash
# Checks that the deliverables take no maths from the platform's C library (glibc's libm, msvcrt.dll):
# every maths function must come from the library the build compiles from musl's source, so that
# Linux and Windows round alike. (What the binaries export, the release binaries' check sees to.)
# Usage: check_maths_imports.sh elf <nm> <binary>...   (Linux)
#        check_maths_imports.sh pe <objdump> <binary>... (Windows)
set -u
format=$1; tool=$2; shift 2

# C maths functions by name, the complex ones among them, in their float and long double forms too; glibc's old __*_finite
# entry points and msvcrt's underscored names included.
maths='^_{0,2}(a?(sin|cos|tan)h?|c(abs|arg|exp|log|pow|sqrt|proj|a?(sin|cos|tan)h?)|atan2|sincos|exp(2|10|m1)?|log(2|10|1p|b)?|pow(10)?|cbrt|hypot|sqrt|fmod|remainder|remquo|erfc?|[lt]gamma(_r)?|[jy][01n]|floor|ceil|l?l?round|trunc|l?l?rint|nearbyint|frexp|ldexp|modf|scalbl?n|fabs|copysign|nextafter|nexttoward|fmin|fmax|fdim|fma|ilogb)[fl]?(_finite)?$'

failures=0
fail() { echo "$1"; failures=$((failures + 1)); }

for file in "$@"; do
    name=$(basename "$file")
    [ -f "$file" ] || { fail "$name: missing ($file)"; continue; }
    case "$format" in
        elf)
            imported=$("$tool" -D --undefined-only "$file" | awk '{ print $NF }' | sed 's/@.*//')
            ;;
        pe)
            dump=$("$tool" -p "$file")
            # Every imported function, from the import tables' member lists, whichever DLL it comes from.
            imported=$(awk '/DLL Name:/ { dll = tolower($3); next }
                            dll != "" && /^[[:space:]]*$/ { dll = "" }
                            dll != "" && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ && NF >= 3 { print $3 }' <<<"$dump")
            ;;
        *) echo "unknown format $format"; exit 2 ;;
    esac
    [ -n "$imported" ] || { fail "$name: no imports found, so nothing was checked"; continue; }

    bad=$(grep -E "$maths" <<<"$imported" | sort -u | tr '\n' ' ')
    if [ -n "$bad" ]; then
        fail "$name imports maths from the C library: $bad"
    else
        echo "$name: $(wc -l <<<"$imported") imports, none of them maths"
    fi
done

[ $failures -eq 0 ] || exit 1
echo "every binary takes its maths from the built-in library"
