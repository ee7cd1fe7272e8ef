#!/usr/bin/env bash
# Checks the Windows deliverables as a Windows loader sees them: 64-bit PE files that import nothing but
# Windows' own DLLs (the C++ runtime, winpthread and the image libraries are linked in), and for the
# plug-in export the three entry points a VST3 host calls (check_version_resource.py reads the version).
set -u
objdump=$1; exe=$2; dll=$3

# Windows' own DLLs, as MinGW's import libraries name them.
system_dlls="advapi32 bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 dwmapi dwrite dxgi gdi32 imm32 iphlpapi kernel32
msvcrt ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 uxtheme version winhttp wininet winmm ws2_32
wsock32"

failures=0
fail() { echo "$1"; failures=$((failures + 1)); }

# file | exports it must have
rows=(
    "$exe|"
    "$dll|GetPluginFactory InitDll ExitDll"
)
for row in "${rows[@]}"; do
    file=${row%%|*}; exports=${row#*|}
    name=$(basename "$file")
    [ -f "$file" ] || { fail "$name: missing ($file)"; continue; }
    dump=$("$objdump" -p "$file") || { fail "$name: not a PE file"; continue; }

    grep -Eq '^Magic[[:space:]]+020b[[:space:]]+\(PE32\+\)' <<<"$dump" || fail "$name: not PE32+"
    imports=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$dump" | sort -u)
    [ -n "$imports" ] || fail "$name: no imports found"
    for dll_name in $imports; do
        base=${dll_name%.dll}
        grep -qw "$base" <<<"$system_dlls" || fail "$name imports $dll_name, which is not a Windows system DLL"
    done

    exported=$(awk '/\[Ordinal\/Name Pointer\] Table/ { table = 1; next } table && NF == 0 { table = 0 }
                    table { print $NF }' <<<"$dump")
    for e in $exports; do
        grep -qx "$e" <<<"$exported" || fail "$name does not export $e"
    done

    echo "$name imports: $(tr '\n' ' ' <<<"$imports")"
done

[ $failures -eq 0 ] || exit 1
echo "both binaries are self-contained PE32+ files; the plug-in exports its entry points"
