#!/usr/bin/env bash
# Checks release binaries as a user receives them: no debug sections, no symbol table, and no exported
# symbol but the ones a host calls. Arguments: the objdump that reads them, then one "file|exports"
# per binary (ELF or PE), exports separated by spaces.
set -u
objdump=$1; shift

failures=0
fail() { echo "$1"; failures=$((failures + 1)); }

for row in "$@"; do
    file=${row%%|*}; wanted=$(tr ' ' '\n' <<<"${row#*|}" | sed '/^$/d' | sort)
    name=$(basename "$file")
    [ -f "$file" ] || { fail "$name: missing ($file)"; continue; }
    headers=$("$objdump" -h "$file") || { fail "$name: unreadable"; continue; }

    debug=$(awk '$2 ~ /^\.(z)?debug/ { print $2 }' <<<"$headers" | tr '\n' ' ')
    [ -z "$debug" ] || fail "$name carries debug sections: $debug"

    symbols=$("$objdump" -t "$file" 2>&1 | awk 'f && NF { n++ } /^SYMBOL TABLE:/ { f = 1 } END { print n + 0 }')
    if ! "$objdump" -t "$file" 2>&1 | grep -q "no symbols"; then
        fail "$name keeps a symbol table ($symbols entries)"
    fi

    if grep -q "file format elf" <<<"$headers"; then
        # Defined dynamic symbols, without the linker's own section bounds and the copies an executable
        # makes of library data it uses (those carry the library's version).
        exported=$("$objdump" -T "$file" | awk '/^[0-9a-f]+ / && !/\*UND\*/ {
                       name = $NF; versioned = ($(NF - 1) ~ /^\(/)
                       if (name != "_end" && name != "_edata" && name != "__bss_start" && !versioned) print name }')
    else
        exported=$("$objdump" -p "$file" | awk '/\[Ordinal\/Name Pointer\] Table/ { t = 1; next } t && NF == 0 { t = 0 }
                                                t { print $NF }')
    fi
    exported=$(sed '/^$/d' <<<"$exported" | sort -u)

    missing=$(comm -23 <(echo "$wanted") <(echo "$exported") | sed '/^$/d' | tr '\n' ' ')
    extra=$(comm -13 <(echo "$wanted") <(echo "$exported") | sed '/^$/d')
    [ -z "$missing" ] || fail "$name does not export $missing"
    [ -z "$extra" ] || fail "$name exports $(wc -l <<<"$extra") symbols it need not, such as $(head -n 3 <<<"$extra" | tr '\n' ' ')"
    echo "$name: $(wc -c <"$file") bytes, $(wc -w <<<"$exported") exported symbols"
done

[ $failures -eq 0 ] || exit 1
echo "every binary is stripped and exports only its entry points"
