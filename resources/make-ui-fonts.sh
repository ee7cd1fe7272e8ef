#!/bin/sh
# Makes resources/OpenSans-Regular.ttf, OpenSans-Semibold.ttf and OpenSans-Bold.ttf, the embedded
# interface family for systems without "Segoe UI": the static Open Sans 400, 600 and 700 cuts of the
# latin subset (which holds every character the editor draws, U+2212, U+00D7 and U+2026 included),
# converted to TrueType. Needs npm and Debian's python3-fonttools and python3-brotli.
set -eu

PACKAGE="@fontsource/open-sans@5.3.0"

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/fetch-font-package.sh"
fetch_font_package "$PACKAGE"

for cut in 400:Regular 600:Semibold 700:Bold; do
    weight="${cut%%:*}"
    style="${cut#*:}"
    /usr/bin/python3 - "$work/package/files/open-sans-latin-$weight-normal.woff2" "$here/OpenSans-$style.ttf" "$style" <<'PYEOF'
import sys
from fontTools.ttLib import TTFont

source, target, style = sys.argv[1:]
font = TTFont(source, recalcTimestamp=False)  # keeps the output byte-identical across runs

# The 600 cut calls itself "SemiBold"; the editor asks for the face "Semibold", as Segoe UI names it.
if style == "Semibold":
    table = font["name"]
    for nameID, text in {1: "Open Sans Semibold", 4: "Open Sans Semibold", 6: "OpenSans-Semibold",
                         16: "Open Sans", 17: "Semibold"}.items():
        table.setName(text, nameID, 3, 1, 0x409)

font.flavor = None
font.save(target)
PYEOF
    echo "wrote $here/OpenSans-$style.ttf ($(wc -c < "$here/OpenSans-$style.ttf") bytes)"
done

cp "$work/package/LICENSE" "$here/OFL-OpenSans.txt"
