#!/bin/sh
# Makes resources/ArchivoExpandedBlack.ttf, the embedded title typeface: the static Black (900),
# Expanded (width 125) instance of the Archivo 2.001 variable font, cut as TrueType.
# Needs npm and Debian's python3-fonttools and python3-brotli (the package ships WOFF2):
#   apt-get install --no-install-recommends npm python3-fonttools python3-brotli
set -eu

PACKAGE="@fontsource-variable/archivo@5.3.0"
SOURCE_FILE="files/archivo-latin-wdth-normal.woff2"

here="$(cd "$(dirname "$0")" && pwd)"
. "$here/fetch-font-package.sh"
fetch_font_package "$PACKAGE"

/usr/bin/python3 - "$work/package/$SOURCE_FILE" "$here/ArchivoExpandedBlack.ttf" <<'EOF'
import sys
from fontTools.ttLib import TTFont
from fontTools.pens.boundsPen import BoundsPen
from fontTools.varLib import instancer

source, target = sys.argv[1], sys.argv[2]
font = TTFont(source, recalcTimestamp=False)  # keeps the output byte-identical across runs
static = instancer.instantiateVariableFont(font, {"wght": 900, "wdth": 125})

# Name the instance after what it is, in every record the variable font used for its default.
names = {
    1: "Archivo Expanded Black",
    2: "Regular",
    3: "2.001;OMNI;ArchivoExpanded-Black",
    4: "Archivo Expanded Black",
    6: "ArchivoExpanded-Black",
    16: "Archivo Expanded",
    17: "Black",
}
table = static["name"]
for nameID in (16, 17, 25):
    table.removeNames(nameID=nameID)
for nameID, text in names.items():
    table.setName(text, nameID, 3, 1, 0x409)

os2, hhea = static["OS/2"], static["hhea"]
os2.usWeightClass = 900
os2.usWidthClass = 7  # Expanded, 125 %

# GDI sizes a face by its win ascent and descent, FreeType by hhea: the cut carries one box in all
# three places, so the title is drawn at one size on every system. The variable font's win box
# (1100/410) makes room for accents and diacritics the editor never draws; every glyph it does draw
# (capitals, figures and the asterisk) fits the hhea box, so nothing it shows is clipped.
if (os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap) != (hhea.ascent, hhea.descent, hhea.lineGap):
    sys.exit("the typo and hhea metrics of the source disagree")
os2.usWinAscent = hhea.ascent
os2.usWinDescent = -hhea.descent

glyphs, cmap = static.getGlyphSet(), static.getBestCmap()
for character in "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789*":
    bounds = BoundsPen(glyphs)
    glyphs[cmap[ord(character)]].draw(bounds)
    if bounds.bounds[3] > os2.usWinAscent or -bounds.bounds[1] > os2.usWinDescent:
        sys.exit(f"{character} reaches outside the win box and would be clipped")
static.flavor = None
static.save(target)
EOF

cp "$work/package/LICENSE" "$here/OFL.txt"
echo "wrote $here/ArchivoExpandedBlack.ttf ($(wc -c < "$here/ArchivoExpandedBlack.ttf") bytes)"
