// Palettes, the palette choice, the font factories, the shared title typeface and the one-character strings.
#include "EditorTestSupport.h"

#include "editor/CorvantaLNF.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"

#include <optional>

using editortest::PinnedPalette;

TEST (Palette, TablesHoldTheStatedColours)
{
    struct Row { const char* field; juce::Colour Palette::* member; juce::uint32 light, dark; };
    // Colours are ARGB. The two line colours are translucent and take on some of what lies
    // beneath: 0x1C is about 11 percent opaque, 0x47 about 28.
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
        // The pointer to member reads the same field from both tables, so one row checks the pair.
        EXPECT_EQ ((lightPalette.*row.member).getARGB(), row.light);
        EXPECT_EQ ((darkPalette.*row.member).getARGB(), row.dark);
    }

    // The dark hairlines are white ink, not the dark text colour.
    EXPECT_EQ (darkPalette.line.withAlpha (1.0f).getARGB(), 0xFFFFFFFFu);
    // Alpha is made opaque first; otherwise the translucent line would differ from the text colour
    // whatever its ink was.
    EXPECT_NE (darkPalette.lineStrong.withAlpha (1.0f), darkPalette.text);
}

TEST (Palette, ChoiceFollowsTheDarkModeFlagUnlessPinned)
{
    // Taken from the machine's own setting, so the test holds in either mode. Addresses are
    // compared, which also requires currentPalette to return one of the two tables and not a copy.
    const auto* expected = juce::Desktop::getInstance().isDarkModeActive() ? &darkPalette : &lightPalette;
    EXPECT_EQ (&currentPalette(), expected);

    {
        PinnedPalette dark (PaletteChoice::dark);
        EXPECT_EQ (&currentPalette(), &darkPalette);
    }
    {
        PinnedPalette light (PaletteChoice::light);
        EXPECT_EQ (&currentPalette(), &lightPalette);
    }

    // Both pins have ended by now, and each destructor went back to following the system.
    EXPECT_EQ (&currentPalette(), expected);
}

TEST (Fonts, UiFontMapsOnlyTheExactMediumStyle)
{
    struct Row { float height; const char* requested; const char* face; };
    // The match is case-sensitive: "Medium" turns into "Semibold", while "medium" and "MEDIUM"
    // pass through unchanged like any other style.
    const Row rows[] = {
        { 10.5f, "Medium",  "Semibold" },
        { 11.5f, "Medium",  "Semibold" },
        { 9.0f,  "Bold",    "Bold" },
        { 11.0f, "Regular", "Regular" },
        { 11.5f, "medium",  "medium" },
        { 12.0f, "MEDIUM",  "MEDIUM" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.requested);
        const auto font = uiFont (row.height, row.requested);
        // The name and style are those the font was asked for, so Segoe UI need not be installed.
        EXPECT_EQ (font.getTypefaceName(), "Segoe UI");
        EXPECT_EQ (font.getTypefaceStyle(), row.face);
        EXPECT_FLOAT_EQ (font.getHeight(), row.height);
        EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.0f);
        EXPECT_FALSE (font.isUnderlined());
    }
}

TEST (Fonts, EmbeddedBytesMakeTheTitleTypeface)
{
    ASSERT_NE (embeddedTitleFontData(), nullptr);
    // Pins the exact embedded file; replacing the font means updating this number.
    EXPECT_EQ (embeddedTitleFontSize(), 40864u);

    // A TrueType file starts with the sfnt version 0x00010000.
    const auto* bytes = static_cast<const juce::uint8*> (embeddedTitleFontData());
    EXPECT_EQ (bytes[0], 0x00); EXPECT_EQ (bytes[1], 0x01); EXPECT_EQ (bytes[2], 0x00); EXPECT_EQ (bytes[3], 0x00);

    const auto typeface = juce::Typeface::createSystemTypefaceFor (embeddedTitleFontData(), embeddedTitleFontSize());
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getName().startsWith ("Archivo Expanded"));

    juce::Path outline;
    const auto font = juce::Font (typeface).withHeight (27.0f);
    const auto glyphs = [&]
    {
        juce::Array<int> numbers;
        juce::Array<float> offsets;
        font.getGlyphPositions ("CORVANTA", numbers, offsets);
        return numbers;
    }();
    // One glyph for each letter of the word; this also guards the access to glyphs[0] below.
    ASSERT_EQ (glyphs.size(), 8);
    EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline));
    EXPECT_FALSE (outline.isEmpty());
}

TEST (Fonts, TwoLookAndFeelsShareOneTypefaceAndANewOneFollowsTheirEnd)
{
    // Declared outside the block so that it outlives both look-and-feels and the share.
    juce::Typeface::Ptr firstTypeface;
    {
        CorvantaLNF editorLnf;
        CorvantaLNF dialogLnf;

        const auto share = EmbeddedFonts::getShared();
        ASSERT_NE (share->titleTypeface, nullptr);
        // The temporary shares made by these comparisons end with their statements and do not add
        // to the count checked below.
        EXPECT_EQ (EmbeddedFonts::getShared(), share);
        EXPECT_EQ (EmbeddedFontsCache::acquire(), share);
        EXPECT_EQ (titleFont (12.0f).getTypefacePtr(), share->titleTypeface);

        // Adds a reference to the typeface, not to the share, so the count stays at three.
        firstTypeface = share->titleTypeface;

        // Three holders: the two look-and-feels and this test's share.
        EXPECT_EQ (share.use_count(), 3);
    }

    // Holding the old typeface keeps its address taken, so an equal pointer would mean reuse.
    const auto next = EmbeddedFonts::getShared();
    ASSERT_NE (next->titleTypeface, nullptr);
    EXPECT_NE (next->titleTypeface, firstTypeface);
    // Only this test's own pointer counts: the cache keeps no counting reference, which is why the
    // fonts could end with their last holder.
    EXPECT_EQ (next.use_count(), 1);
}

TEST (Fonts, TitleFontWithNoLookAndFeelAliveStaysUsable)
{
    const auto font = titleFont (27.0f);
    // Holding this pointer keeps the address in use, so the inequality at the end cannot fail
    // through reuse.
    const auto typeface = font.getTypefacePtr();
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getName().startsWith ("Archivo Expanded"));
    EXPECT_FLOAT_EQ (font.getHeight(), 27.0f);
    // Eight letters at height 27 must average more than 12.5 units each, which missing or empty
    // glyphs would not reach.
    EXPECT_GT (font.getStringWidthFloat ("CORVANTA"), 100.0f);

    // The share taken inside titleFont ended with the call, so the cache makes a fresh typeface.
    EXPECT_NE (EmbeddedFonts::getShared()->titleTypeface, typeface);
}

TEST (Fonts, OneCharacterStrings)
{
    struct Row { const char* name; const juce::String& string; juce::juce_wchar codePoint; std::vector<juce::uint8> utf8; };
    // The bytes are the UTF-8 form of the code point: 0x00D7 is binary 00011 010111, which gives
    // 0xC0 + 0x03 = 0xC3 and 0x80 + 0x17 = 0x97.
    const Row rows[] = {
        { "minusSign", minusSign, 0x2212, { 0xE2, 0x88, 0x92 } },
        { "timesSign", timesSign, 0x00D7, { 0xC3, 0x97 } },
        { "ellipsis",  ellipsis,  0x2026, { 0xE2, 0x80, 0xA6 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Counts characters, not bytes. A string decoded with the wrong encoding would show two or
        // three here.
        EXPECT_EQ (row.string.length(), 1);
        EXPECT_EQ (row.string[0], row.codePoint);

        const auto* utf8 = row.string.toRawUTF8();
        // Stops the test on a length mismatch, so the loop below compares only bytes that exist.
        ASSERT_EQ (std::strlen (utf8), row.utf8.size());
        for (size_t i = 0; i < row.utf8.size(); ++i)
            EXPECT_EQ (static_cast<juce::uint8> (utf8[i]), row.utf8[i]);
    }
}
