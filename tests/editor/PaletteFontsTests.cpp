// Palettes, the palette choice, the font factories, the shared title typeface and the one-character strings.
#include "EditorTestSupport.h"

#include "editor/CorvantaLNF.h"
#include "editor/Drawing.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"

#include <optional>
#include <vector>

using editortest::PinnedPalette;

// Both tables are compared with literal ARGB values, so a deliberate change to a palette colour
// has to be repeated here.
TEST (Palette, TablesHoldTheStatedColours)
{
    // A pointer to member lets one row check the same field in both palettes. A field without a
    // row goes unchecked.
    struct Row { const char* field; juce::Colour Palette::* member; juce::uint32 light, dark; };
    const Row rows[] = {
        { "background",    &Palette::background,    0xFFFFFFFF, 0xFF0E0E0E },
        { "text",          &Palette::text,          0xFF0B0B0B, 0xFFF4F4F2 },
        { "textSecondary", &Palette::textSecondary, 0xFF4F4F4A, 0xFFC2C2BC },
        { "textMuted",     &Palette::textMuted,     0xFF66665F, 0xFFA1A19B },
        { "line",          &Palette::line,          0x1C0B0B0B, 0x21FFFFFF },
        { "lineStrong",    &Palette::lineStrong,    0x3D0B0B0B, 0x47FFFFFF },
        { "accent",        &Palette::accent,        0xFF9A4A00, 0xFFF2A65A },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.field);
        // The alpha byte counts too: the light line colour 0x1C0B0B0B is the text ink at alpha 28
        // of 255, about 11 percent.
        EXPECT_EQ ((lightPalette.*row.member).getARGB(), row.light);
        EXPECT_EQ ((darkPalette.*row.member).getARGB(), row.dark);
    }

    // The dark hairlines are white ink, not the dark text colour.
    EXPECT_EQ (darkPalette.line.withAlpha (1.0f).getARGB(), 0xFFFFFFFFu);
    // Alpha is raised to full first so that only the ink is compared. Left as they are, 0x47
    // against 0xFF in the alpha byte would make the two differ whatever their colours.
    EXPECT_NE (darkPalette.lineStrong.withAlpha (1.0f), darkPalette.text);
}

TEST (Palette, ChoiceFollowsTheDarkModeFlagUnlessPinned)
{
    // The expectation is read from the desktop's own flag, so the test holds on a machine in
    // either mode. Pointers are compared because the choice must yield one of the two tables
    // themselves, not a copy.
    const auto* expected = juce::Desktop::getInstance().isDarkModeActive() ? &darkPalette : &lightPalette;
    EXPECT_EQ (&currentPalette(), expected);

    {
        // The pin lasts until the closing brace. Its destructor sets followSystem rather than the
        // previous choice, so pins must follow one another and not nest.
        PinnedPalette dark (PaletteChoice::dark);
        EXPECT_EQ (&currentPalette(), &darkPalette);
    }
    {
        PinnedPalette light (PaletteChoice::light);
        EXPECT_EQ (&currentPalette(), &lightPalette);
    }

    // With both pins gone the lookup has to be back on the desktop's flag.
    EXPECT_EQ (&currentPalette(), expected);
}


// The style match is case-sensitive: "Medium" becomes the semibold face, while "medium" and
// "MEDIUM" stay in the font as they were requested.
TEST (Fonts, UiFontMapsOnlyTheExactMediumStyle)
{
    EXPECT_EQ (uiFamilyName, juce::String (embeddedUiFamily ? "Open Sans" : "Segoe UI"));
    // Held for the whole test so that the typefaces stay alive between the calls and can be
    // compared by pointer below.
    const auto share = EmbeddedFonts::getShared();

    // embedded: the style names one of the three embedded faces (the others are left to JUCE's fallback).
    struct Row { float height; const char* requested; const char* face; bool embedded; };
    const Row rows[] = {
        { 10.5f, "Medium",  "Semibold", true },
        { 11.5f, "Medium",  "Semibold", true },
        { 9.0f,  "Bold",    "Bold",     true },
        { 11.0f, "Regular", "Regular",  true },
        { 11.5f, "medium",  "medium",   false },
        { 12.0f, "MEDIUM",  "MEDIUM",   false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.requested);
        const auto font = uiFont (row.height, row.requested);
       #if JUCE_WINDOWS
        // GDI reaches the 600 face through its own family name.
        const auto semibold = juce::String (row.face) == "Semibold";
        // Here the weight moves from the style into the family name: a request for "Medium" gives
        // the family with " Semibold" appended and the style "Regular".
        EXPECT_EQ (font.getTypefaceName(), semibold ? uiFamilyName + " Semibold" : uiFamilyName);
        EXPECT_EQ (font.getTypefaceStyle(), semibold ? juce::String ("Regular") : juce::String (row.face));
       #else
        EXPECT_EQ (font.getTypefaceName(), uiFamilyName);
        EXPECT_EQ (font.getTypefaceStyle(), row.face);
       #endif
        EXPECT_FLOAT_EQ (font.getHeight(), row.height);
        EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.0f);
        EXPECT_FALSE (font.isUnderlined());

        const auto shared = share->uiTypefaceFor (row.face);
        // The lookup takes the mapped face name, not the requested style. It gives null for the
        // two misspelt rows, and for all six rows where no family is embedded.
        EXPECT_EQ (shared != nullptr, embeddedUiFamily && row.embedded);
        if (shared != nullptr)
        {
            // An equal pointer shows that the font draws with the shared typeface and not with a
            // second one made from the same data.
            EXPECT_EQ (font.getTypefacePtr(), shared);
        }
    }
}

TEST (Fonts, EmbeddedBytesMakeTheInterfaceFaces)
{
    SKIP_WITHOUT_EMBEDDED_UI_FAMILY();

    struct Row { UiFace face; const char* style; };
    const Row rows[] = { { UiFace::regular, "Regular" }, { UiFace::semibold, "Semibold" }, { UiFace::bold, "Bold" } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.style);
        // An ASSERT, because the bytes are read below. A failure ends the whole test, so the faces
        // after this one are not checked.
        ASSERT_NE (embeddedUiFontData (row.face), nullptr);
        ASSERT_GT (embeddedUiFontSize (row.face), 1000u);

        // A TrueType file starts with the sfnt version 0x00010000.
        const auto* bytes = static_cast<const juce::uint8*> (embeddedUiFontData (row.face));
        EXPECT_EQ (bytes[0], 0x00); EXPECT_EQ (bytes[1], 0x01); EXPECT_EQ (bytes[2], 0x00); EXPECT_EQ (bytes[3], 0x00);

        // Built straight from the bytes, bypassing the share, so the name and style below are
        // those stored in the font data.
        const auto typeface = juce::Typeface::createSystemTypefaceFor (embeddedUiFontData (row.face), embeddedUiFontSize (row.face));
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), uiFamilyName);
        EXPECT_EQ (typeface->getStyle(), juce::String (row.style));

        // A real face has a descent: the fallback that stood in for the missing family reported none,
        // which put every vertically centred text too low.
        const auto font = uiFont (11.5f, row.style);
        // Height less ascent is the descent. At height 11.5 it has to lie between 1.725 and 4.025.
        EXPECT_GT (font.getHeight() - font.getAscent(), 0.15f * font.getHeight());
        EXPECT_LT (font.getHeight() - font.getAscent(), 0.35f * font.getHeight());
    }
}

TEST (Fonts, WindowsKeepsTheSystemFamily)
{
    // The reverse of the skip macro: this test runs only in builds without the embedded family.
    if (embeddedUiFamily)
        GTEST_SKIP() << "only Windows builds leave the interface family to the system";

    for (const auto face : { UiFace::regular, UiFace::semibold, UiFace::bold })
    {
        // The accessors exist on Windows as well but answer null and zero there, so a caller has
        // to check before making a typeface.
        EXPECT_EQ (embeddedUiFontData (face), nullptr);
        EXPECT_EQ (embeddedUiFontSize (face), 0u);
    }

    EXPECT_EQ (uiFont (11.5f, "Regular").getTypefaceName(), juce::String ("Segoe UI"));
    EXPECT_EQ (uiFont (11.5f, "Bold").getTypefaceName(), juce::String ("Segoe UI"));
    EXPECT_EQ (uiFont (11.5f, "Medium").getTypefaceName(), juce::String ("Segoe UI Semibold"));
}

namespace
{
// The ink of text drawn in black on a transparent image, summed over its coverage.
double inkOf (const juce::Font& font, const juce::String& text)
{
    // Anything drawn outside 120 x 30 is clipped and not counted, so a sample text has to fit at
    // its height.
    juce::Image image (juce::Image::ARGB, 120, 30, true);
    {
        // The Graphics ends with this block, so the drawing is finished before the pixels are
        // read.
        juce::Graphics g (image);
        drawTrackedText (g, text, font, 4.0f, 20.0f, juce::Colours::black, 0.0f);
    }

    // Each pixel adds its alpha, so an edge pixel covered by half counts as 0.5 and thin strokes
    // still register.
    double ink = 0.0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ink += image.getPixelAt (x, y).getFloatAlpha();
    return ink;
}
} // namespace

TEST (Fonts, HeavierStylesCarryClearlyMoreInk)
{
    SKIP_WITHOUT_EMBEDDED_UI_FAMILY();

    struct Row { const char* text; float height; };
    const Row rows[] = { { "DEHARSH", 9.0f }, { "BLEND", 9.0f }, { "100%", 11.5f }, { "Check for Updates", 11.5f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        const auto regular = inkOf (uiFont (row.height, "Regular"), row.text);
        const auto semibold = inkOf (uiFont (row.height, "Medium"), row.text);
        const auto bold = inkOf (uiFont (row.height, "Bold"), row.text);

        // A floor for the ratios below: with a blank regular, any ink at all in the semibold would
        // pass.
        EXPECT_GT (regular, 10.0);
        // With 100 units of regular ink, semibold needs more than 110 and bold more than 125. The
        // direct comparison then keeps those two apart as well: at 120 for semibold, bold needs
        // more than 126.
        EXPECT_GT (semibold, regular * 1.1);
        EXPECT_GT (bold, regular * 1.25);
        EXPECT_GT (bold, semibold * 1.05);

        // Heavier cuts are also wider: one face drawn for all three measures the same.
        EXPECT_GT (measureTrackedText (uiFont (row.height, "Bold"), row.text, 0.0f),
                   measureTrackedText (uiFont (row.height, "Regular"), row.text, 0.0f) + 0.5f);
    }
}

namespace
{
// A character drawn alone, large, black on transparent.
juce::Image pictureOfCharacter (const juce::Font& font, juce::juce_wchar character)
{
    juce::Image image (juce::Image::ARGB, 80, 80, true);
    juce::Graphics g (image);
    // The height is replaced by 48, so the font passed in matters only for its face. At the
    // interface sizes two different glyphs could look much more alike.
    drawTrackedText (g, juce::String::charToString (character), font.withHeight (48.0f), 10.0f, 60.0f, juce::Colours::black, 0.0f);
    return image;
}

bool hasInk (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                return true;
    return false;
}

// Every character of every text draws its own glyph: not nothing, and not the box that a font draws
// for a character it lacks (the glyph of a private-use code point that no font here holds).
void expectEveryGlyph (const juce::Font& font, const juce::StringArray& texts)
{
    const auto missing = pictureOfCharacter (font, 0xE000);
    const juce::Rectangle<int> all (0, 0, missing.getWidth(), missing.getHeight());

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto character = *p;
            // A space rightly draws nothing and would fail the ink check, and texts such as "0.0
            // dB" contain one.
            if (juce::CharacterFunctions::isWhitespace (character))
                continue;

            // The code is padded to four digits, so a failure on "A" is reported as U+0041 and one
            // on the minus sign as U+2212.
            SCOPED_TRACE ("U+" + juce::String::toHexString ((int) character).paddedLeft ('0', 4).toUpperCase());
            const auto drawn = pictureOfCharacter (font, character);
            EXPECT_TRUE (hasInk (drawn));
            // Both checks are needed: a blank glyph also differs from the box and would pass this
            // one alone.
            EXPECT_FALSE (editortest::samePixels (drawn, missing, all));
        }
    }
}
} // namespace

TEST (Fonts, InterfaceCutHoldsEveryCharacterTheEditorDraws)
{
    SKIP_WITHOUT_EMBEDDED_UI_FAMILY();

    // The fixed texts are copied by hand, so new interface wording is covered only once it is
    // added here. The format calls bring in whatever characters they really produce.
    const juce::StringArray texts {
        // header, about dialog, slot numbers and chips
        "Parallel multi-compressor", "1.0.0 (162)", "Tavo Brennick", "Version 1.0.0 (162)",
        "Made with love by Tavo Brennick", "01 02 03 04 05 06 07", "On", "Solo",
        // value texts, peak text and captions
        formatDb (-12.5f) + " dB", formatDb (3.0f) + " dB", "0.0 dB", formatPercent (0.5), "Off",
        formatFrequency (20.0f), formatFrequency (2500.0f), formatMultiplier (1.0), minusSign + "9.0",
        "BLEND", "TRIM", "DB", "PRE HPF", "PRE LPF", "ATK", "REL", "POST HPF", "POST LPF", "MIX", "DEHARSH",
        // about dialog buttons and status messages
        "Check for Updates", "Checking" + ellipsis, "Website", "Instagram", "YouTube", "Donate",
        "Unable to check for updates. Check the internet connection.", "Update available: build 163",
        "corvanta is up to date.", "0123456789",
    };

    // Each style is a face with its own font data, so a character present in one may be absent
    // from another.
    for (const auto* style : { "Regular", "Medium", "Bold" })
    {
        SCOPED_TRACE (style);
        expectEveryGlyph (uiFont (11.5f, style), texts);
    }
}

TEST (Fonts, TitleCutHoldsEveryCharacterTheEditorDraws)
{
    // Model names (with the "*" of one slot), fader captions and the title.
    CorvantaProcessor processor;
    juce::StringArray texts { "CORVANTA", "PRE", "OUT" };
    // Names come from the live slots, so a renamed model is covered without an edit here. They are
    // checked in capitals only.
    for (const auto& slot : processor.slots)
        texts.add (slot->getDisplayName().toUpperCase());

    // There is no skip in this test: the title face is expected on Windows too.
    expectEveryGlyph (titleFont (12.0f), texts);
}

TEST (Fonts, EmbeddedBytesMakeTheTitleTypeface)
{
    ASSERT_NE (embeddedTitleFontData(), nullptr);
    // The exact size pins the embedded file, so replacing or recutting the font means updating
    // this number.
    EXPECT_EQ (embeddedTitleFontSize(), 40864u);

    // A TrueType file starts with the sfnt version 0x00010000.
    const auto* bytes = static_cast<const juce::uint8*> (embeddedTitleFontData());
    EXPECT_EQ (bytes[0], 0x00); EXPECT_EQ (bytes[1], 0x01); EXPECT_EQ (bytes[2], 0x00); EXPECT_EQ (bytes[3], 0x00);

    const auto typeface = juce::Typeface::createSystemTypefaceFor (embeddedTitleFontData(), embeddedTitleFontSize());
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getName().startsWith ("Archivo Expanded"));

    juce::Path outline;
    // Made from this very typeface, because glyph numbers have meaning only within the typeface
    // that gave them.
    const auto font = juce::Font (typeface).withHeight (27.0f);
    const auto glyphs = [&]
    {
        juce::Array<int> numbers;
        juce::Array<float> offsets;
        font.getGlyphPositions ("CORVANTA", numbers, offsets);
        return numbers;
    }();
    // One glyph for each of the eight letters, and a guard for the first element read next.
    ASSERT_EQ (glyphs.size(), 8);
    EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline));
    EXPECT_FALSE (outline.isEmpty());
}

TEST (Fonts, TwoLookAndFeelsShareOneTypefaceAndANewOneFollowsTheirEnd)
{
    // Declared outside the block so that the typefaces outlive the share they came from.
    std::vector<juce::Typeface::Ptr> firstTypefaces;
    {
        CorvantaLNF editorLnf;
        CorvantaLNF dialogLnf;

        const auto share = EmbeddedFonts::getShared();
        ASSERT_NE (share->titleTypeface, nullptr);
        EXPECT_EQ (EmbeddedFonts::getShared(), share);
        EXPECT_EQ (EmbeddedFontsCache::acquire(), share);
        EXPECT_EQ (titleFont (12.0f).getTypefacePtr(), share->titleTypeface);

        // The interface faces come from the same share, so painting never makes a typeface.
        struct Row { const char* style; const juce::Typeface::Ptr EmbeddedFonts::* face; };
        const Row rows[] = { { "Regular", &EmbeddedFonts::uiRegularTypeface },
                             { "Medium",  &EmbeddedFonts::uiSemiboldTypeface },
                             { "Bold",    &EmbeddedFonts::uiBoldTypeface } };
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.style);
            const auto& face = (*share).*row.face;
            EXPECT_EQ (face != nullptr, embeddedUiFamily);
            if (face != nullptr)
            {
                // Two heights give one typeface, since the size belongs to the font and not to the
                // face.
                EXPECT_EQ (uiFont (10.5f, row.style).getTypefacePtr(), face);
                EXPECT_EQ (uiFont (11.5f, row.style).getTypefacePtr(), face);
                firstTypefaces.push_back (face);
            }
        }

        // Typefaces are stored, never the share itself; a stored share would keep the set alive
        // past the block.
        firstTypefaces.push_back (share->titleTypeface);

        // Three holders: the two look-and-feels and this test's share.
        EXPECT_EQ (share.use_count(), 3);
    }

    // Holding the old typefaces keeps their addresses taken, so an equal pointer would mean reuse.
    const auto next = EmbeddedFonts::getShared();
    ASSERT_NE (next->titleTypeface, nullptr);
    // A count of one means that the cache owns nothing itself, which is what lets the set end with
    // its last holder.
    EXPECT_EQ (next.use_count(), 1);

    // The interface faces join the list only where they are embedded; elsewhere they are null and
    // would fail the ASSERT below.
    std::vector<juce::Typeface::Ptr> nextTypefaces { next->titleTypeface };
    if (embeddedUiFamily)
        nextTypefaces.insert (nextTypefaces.end(), { next->uiRegularTypeface, next->uiSemiboldTypeface, next->uiBoldTypeface });

    for (const auto& face : nextTypefaces)
    {
        ASSERT_NE (face, nullptr);
        for (const auto& old : firstTypefaces)
            EXPECT_NE (face, old);
    }
}

TEST (Fonts, TitleFontWithNoLookAndFeelAliveStaysUsable)
{
    const auto font = titleFont (27.0f);
    // This pointer keeps the typeface alive to the end of the test, so its address cannot be taken
    // by the new one it is compared with.
    const auto typeface = font.getTypefacePtr();
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getName().startsWith ("Archivo Expanded"));
    EXPECT_FLOAT_EQ (font.getHeight(), 27.0f);
    EXPECT_GT (font.getStringWidthFloat ("CORVANTA"), 100.0f);

    // The share taken inside titleFont ended with the call, so the cache makes a fresh typeface.
    EXPECT_NE (EmbeddedFonts::getShared()->titleTypeface, typeface);
}

TEST (Fonts, OneCharacterStrings)
{
    struct Row { const char* name; const juce::String& string; juce::juce_wchar codePoint; std::vector<juce::uint8> utf8; };
    // The bytes follow from the code point: 0xD7 is 00011 010111 in binary, and with the prefixes
    // 110 and 10 that gives 0xC3 0x97.
    const Row rows[] = {
        { "minusSign", minusSign, 0x2212, { 0xE2, 0x88, 0x92 } },
        { "timesSign", timesSign, 0x00D7, { 0xC3, 0x97 } },
        { "ellipsis",  ellipsis,  0x2026, { 0xE2, 0x80, 0xA6 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The length counts characters, not bytes. A literal whose UTF-8 was read one byte at a
        // time would give 3 for the minus sign.
        EXPECT_EQ (row.string.length(), 1);
        EXPECT_EQ (row.string[0], row.codePoint);

        const auto* utf8 = row.string.toRawUTF8();
        // Asserted before the loop, which indexes both sequences by the expected size.
        ASSERT_EQ (std::strlen (utf8), row.utf8.size());
        for (size_t i = 0; i < row.utf8.size(); ++i)
            EXPECT_EQ (static_cast<juce::uint8> (utf8[i]), row.utf8[i]);
    }
}
