// Value formats, chips, faders, knobs and text buttons, drawn into images and read back by pixel.
#include "EditorTestSupport.h"

#include "editor/CorvantaLNF.h"
#include "editor/Drawing.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"

#include <cmath>

namespace
{
// Built from code points so the expected strings don't depend on how this source file is encoded.
const juce::String minus = juce::String::charToString (0x2212);
const juce::String times = juce::String::charToString (0x00D7);

// Declared first in the tests that compare pixels, because their expected colours are read from
// lightPalette and the drawing under test must use the same palette.
struct LightPalette : editortest::PinnedPalette
{
    LightPalette() : PinnedPalette (PaletteChoice::light) {}
};

// Starting from one known opaque colour lets a test tell ink from bare ground by comparison, and
// lets it work out what a translucent colour looks like once laid over it.
juce::Image backgroundImage (int width, int height) { return editortest::filledImage (width, height, lightPalette.background); }

using editortest::inkBounds;
using editortest::near;

// The colour a translucent palette colour leaves on the light background at full coverage.
juce::Colour onBackground (juce::Colour c) { return lightPalette.background.overlaidWith (c); }
} // namespace

// The table sits on the rounding edges. -0.04 rounds to zero and must lose its sign. 999.6 is
// below 1000, so it stays in Hz although it prints as 1000, while 1960 becomes 2.0 kHz and drops
// the zero. The exact tie 12.5% gives 12%.
TEST (ValueFormats, Table)
{
    // The call text is only a label for failure messages. The result is computed while the table
    // is being built, so call and label must be kept in step by hand.
    struct Row { const char* call; juce::String result; juce::String expected; };
    const Row rows[] = {
        { "formatDb(0.04)",          formatDb (0.04f),            "0.0" },
        { "formatDb(-0.04)",         formatDb (-0.04f),           "0.0" },
        { "formatDb(0.05)",          formatDb (0.05f),            "+0.1" },
        { "formatDb(6)",             formatDb (6.0f),             "+6.0" },
        { "formatDb(-3)",            formatDb (-3.0f),            minus + "3.0" },
        { "formatDb(-12.5)",         formatDb (-12.5f),           minus + "12.5" },
        { "formatPercent(1)",        formatPercent (1.0),         "100%" },
        { "formatPercent(0.125)",    formatPercent (0.125),       "12%" },
        { "formatPercent(0.126)",    formatPercent (0.126),       "13%" },
        { "formatFrequency(20)",     formatFrequency (20.0f),     "20 Hz" },
        { "formatFrequency(999.4)",  formatFrequency (999.4f),    "999 Hz" },
        { "formatFrequency(999.6)",  formatFrequency (999.6f),    "1000 Hz" },
        { "formatFrequency(1000)",   formatFrequency (1000.0f),   "1 kHz" },
        { "formatFrequency(1960)",   formatFrequency (1960.0f),   "2 kHz" },
        { "formatFrequency(1940)",   formatFrequency (1940.0f),   "1.9 kHz" },
        { "formatFrequency(2500)",   formatFrequency (2500.0f),   "2.5 kHz" },
        { "formatMultiplier(1)",     formatMultiplier (1.0),      times + "1.00" },
        { "formatMultiplier(0.5)",   formatMultiplier (0.5),      times + "0.50" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.call);
        EXPECT_EQ (row.result, row.expected);
        // These two checks don't rest on the minus and times constants: an ASCII hyphen or letter
        // x fails even if an expected string contained one too.
        EXPECT_FALSE (row.result.containsChar ('-'));
        EXPECT_FALSE (row.result.containsChar ('x'));
    }
}

TEST (TrackedText, MeasuresAndSpacing)
{
    const auto font = uiFont (11.5f, "Medium");
    // Empty text has no gaps, so spacing must not count. Multiplying the spacing by length minus
    // one without a guard would give -1.3 here.
    EXPECT_FLOAT_EQ (measureTrackedText (font, {}, 1.3f), 0.0f);

    const auto one = measureTrackedText (font, "A", 0.0f);
    EXPECT_GT (one, 0.0f);
    EXPECT_FLOAT_EQ (measureTrackedText (font, "A", 5.0f), one);   // one character: no spacing

    const auto plain = measureTrackedText (font, "BLEND", 0.0f);
    // Five letters have four gaps, so 1.3 of spacing adds 5.2 in all. Nothing is added after the
    // last letter.
    EXPECT_NEAR (measureTrackedText (font, "BLEND", 1.3f) - plain, 4 * 1.3f, 1.0e-4f);

    // Drawing leaves the colour set and writes only that colour.
    juce::Image image (juce::Image::ARGB, 80, 20, true);
    // The image starts fully transparent, so any pixel with alpha above zero was drawn by the
    // calls below.
    juce::Graphics g (image);
    drawTrackedText (g, "TRIM", font, 2.0f, 14.0f, juce::Colours::red, 2.0f);
    // No colour is set before this square, so it shows which colour the text call left in the
    // context. It lies at columns 76 to 79, outside the scan below, which stops at column 69.
    g.fillRect (76, 0, 4, 4);
    EXPECT_EQ (image.getPixelAt (78, 2), juce::Colours::red);

    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 70; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                ++inked;
                // Antialiased edges differ only in alpha. Forcing alpha to 255 removes the
                // coverage and leaves the colour to compare.
                EXPECT_EQ (image.getPixelAt (x, y).withAlpha ((juce::uint8) 255), juce::Colours::red);
            }
    // Without a minimum count, text that drew nothing would pass the loop above unnoticed.
    EXPECT_GT (inked, 20);
}

TEST (TrackedText, BaselineCentresAscentAndDescent)
{
    const auto font = uiFont (10.5f, "Medium");
    const auto ascent = font.getAscent();
    // The font's height is ascent plus descent, so the rest after the ascent is the descent.
    const auto descent = font.getHeight() - ascent;
    // The rectangle's middle is 10 + 30 / 2 = 25. With an ascent of 8 and a descent of 2, for
    // example, the baseline would be 28, and the text would span 20 to 30, centred on 25.
    EXPECT_FLOAT_EQ (baselineFor (font, { 0.0f, 10.0f, 20.0f, 30.0f }), 25.0f + (ascent - descent) * 0.5f);
}

TEST (Chip, FillOutlineLabelAndStrikeForEachType)
{
    LightPalette light;
    const auto& p = lightPalette;

    // Height 17 puts the centre line at 8.5, which rounds away from zero to row 9.
    const juce::Rectangle<float> bounds (0.0f, 0.0f, 44.0f, 17.0f);
    // This must be the font the chip draws its label with, since the strike's expected columns are
    // computed from the width measured here.
    const auto font = uiFont (10.5f, "Medium");
    const auto w = measureTrackedText (font, "OFF", 0.0f);
    // Rounding inwards keeps only columns the strike covers completely. For a width of 19.4 the
    // strike would run from 12.3 to 31.7, giving columns 13 to 30.
    const auto labelLeft = (int) std::ceil (22.0f - w / 2.0f);
    const auto labelRight = (int) std::floor (22.0f + w / 2.0f) - 1;

    // An empty fill means the chip leaves its inside unpainted, so the background is expected
    // there.
    struct Row { const char* name; ChipType type; std::optional<juce::Colour> fill; juce::Colour outline; juce::Colour label; bool strike; };
    const Row rows[] = {
        { "solidInk",    ChipType::solidInk,    p.text,       p.text,       p.background, false },
        { "outlineInk",  ChipType::outlineInk,  std::nullopt, p.text,       p.text,       false },
        { "off",         ChipType::off,         std::nullopt, p.lineStrong, p.textMuted,  true },
        { "solidAccent", ChipType::solidAccent, p.accent,     p.accent,     p.background, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto image = backgroundImage (44, 17);
        {
            juce::Graphics g (image);
            drawChip (g, bounds, "OFF", row.type);
        }

        const auto fill = row.fill ? *row.fill : p.background;
        EXPECT_TRUE (near (image.getPixelAt (2, 2), fill));          // inside, clear of the label
        EXPECT_TRUE (near (image.getPixelAt (41, 14), fill));
        EXPECT_TRUE (near (image.getPixelAt (0, 8), onBackground (row.outline)));   // the 1-pixel outline
        EXPECT_TRUE (near (image.getPixelAt (43, 8), onBackground (row.outline)));
        EXPECT_TRUE (near (image.getPixelAt (22, 0), onBackground (row.outline)));
        EXPECT_TRUE (near (image.getPixelAt (22, 16), onBackground (row.outline)));
        EXPECT_TRUE (near (image.getPixelAt (1, 8), fill));          // and only one pixel

        // A row counts only if every column across the label has the label's colour. Letters alone
        // leave gaps between their stems, so they can't pass for a strike.
        auto rowIsLabel = [&] (int y)
        {
            for (int x = labelLeft; x <= labelRight; ++x)
                if (! near (image.getPixelAt (x, y), row.label, 6))
                    return false;
            return true;
        };

        // The strike runs the label's width on the rounded centre line, not on the baseline.
        EXPECT_EQ (rowIsLabel (9), row.strike);
        // For the struck chip, the rows on either side failing the same check shows that the
        // strike is a single pixel thick.
        EXPECT_FALSE (rowIsLabel (8));
        EXPECT_FALSE (rowIsLabel (10));
    }
}

TEST (Chip, ToggleButtonPicksTheChipFromSoloAndState)
{
    LightPalette light;
    CorvantaLNF lnf;
    const auto& p = lightPalette;

    // The solo property chooses the pair of looks and the toggle state chooses within it: accent
    // fill or text-coloured outline for solo, text fill or lineStrong outline for a plain button.
    struct Row { const char* name; bool solo, on; juce::Colour insideFill, outline; };
    const Row rows[] = {
        { "solo on",   true,  true,  p.accent,     p.accent },
        { "solo off",  true,  false, p.background, p.text },
        { "plain on",  false, true,  p.text,       p.text },
        { "plain off", false, false, p.background, onBackground (p.lineStrong) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::ToggleButton button ("S");
        button.setLookAndFeel (&lnf);
        button.setBounds (0, 0, 30, 18);
        button.getProperties().set ("solo", row.solo);
        button.setToggleState (row.on, juce::dontSendNotification);

        auto image = backgroundImage (30, 18);
        {
            // The context is closed before pixels are read, so that any drawing it still holds has
            // reached the image.
            juce::Graphics g (image);
            button.paintEntireComponent (g, false);
        }
        EXPECT_TRUE (near (image.getPixelAt (3, 3), row.insideFill));
        EXPECT_TRUE (near (image.getPixelAt (0, 9), row.outline));
        // A component must not keep pointing at a look-and-feel that has been destroyed, so the
        // link is cut while both exist.
        button.setLookAndFeel (nullptr);
    }
}

namespace
{
// A fader drawn straight through the look-and-feel at x 0, y 0, 60 x 112: the track runs from 6 to 106
// on the centre column 30.
struct FaderPicture
{
    juce::Image image;

    // A tick count of 5 leaves the property unset, so those pictures exercise the look-and-feel's
    // default count. The slider position is a y coordinate in pixels, not a slider value.
    FaderPicture (bool rail, int ticks, float sliderPos, bool dim = false)
        : image (backgroundImage (60, 112))
    {
        CorvantaLNF lnf;
        juce::Slider slider;
        slider.getProperties().set ("rail", rail);
        slider.getProperties().set ("dim", dim);
        if (ticks != 5)
            slider.getProperties().set ("ticks", ticks);

        juce::Graphics g (image);
        lnf.drawLinearSlider (g, 0, 0, 60, 112, sliderPos, 0.0f, 0.0f, juce::Slider::LinearVertical, slider);
    }

    juce::Colour at (int x, int y) const { return image.getPixelAt (x, y); }
    // Matches the undimmed thumb only. A dimmed thumb is drawn in textMuted and fails this check.
    bool isThumb (int x, int y) const { return near (at (x, y), lightPalette.text); }
    // Anything that is neither background nor text-coloured counts, which includes the
    // half-covered track and a dimmed thumb. Use it on columns beside the track in undimmed
    // pictures.
    bool isTick (int x, int y) const { return ! near (at (x, y), lightPalette.background) && ! isThumb (x, y); }

    // Rows of tick marks in column x, one entry per run of marked rows.
    std::vector<int> tickRuns (int x) const
    {
        std::vector<int> starts;
        // A tick centred on a whole y half-covers two rows, and taking only the first row of each
        // run counts it once. The test for row 0 comes first so that no row above the image is
        // looked up.
        for (int y = 0; y < image.getHeight(); ++y)
            if (isTick (x, y) && (y == 0 || ! isTick (x, y - 1)))
                starts.push_back (y);
        return starts;
    }

    int thumbWidthOnRow (int y) const
    {
        // The track and the ticks don't reach full text colour, so a row without the thumb counts
        // 0.
        int n = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            n += isThumb (x, y) ? 1 : 0;
        return n;
    }
};
} // namespace

TEST (Fader, TicksThumbAndClamping)
{
    LightPalette light;

    // A tick at t covers the rows t - 0.5 to t + 0.5, so its run starts on row t - 1.
    struct Row { const char* name; bool rail; int ticks; std::vector<int> tickRows; int longTickRow; int thumbWidth; };
    // Ticks divide the track from 6 to 106 evenly and are rounded to whole positions. Seven ticks
    // are 100 / 6 = 16.67 apart, so 22.67 becomes 23 and 39.33 becomes 39. A long tick row of -1
    // means the fader has no long tick.
    const Row rows[] = {
        { "plain, 5 ticks", false, 5, { 6, 31, 56, 81, 106 }, -1, 34 },
        { "rail, 7 ticks",  true,  7, { 6, 23, 39, 56, 73, 89, 106 }, 56, 26 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        // Thumb centred on row 64, clear of every tick.
        const FaderPicture mid (row.rail, row.ticks, 64.3f);
        std::vector<int> expectedStarts;
        for (auto t : row.tickRows)
            expectedStarts.push_back (t - 1);
        EXPECT_EQ (mid.tickRuns (34), expectedStarts);        // inside every tick's half-length of 6
        // Column 37 is 7 from the centre: beyond a short tick's reach of 6 but within a long one's
        // 10. It must be empty exactly when the row has no long tick.
        EXPECT_TRUE (mid.tickRuns (37).empty() == (row.longTickRow < 0));
        if (row.longTickRow >= 0)
        {
            EXPECT_EQ (mid.tickRuns (37), std::vector<int> { row.longTickRow - 1 });   // only the long one
        }
        EXPECT_TRUE (mid.tickRuns (41).empty());              // past the long tick's half-length of 10

        // The thumb is ten rows high, from centre - 5 to centre + 4. Rows 59 and 68 must have the
        // full width, and rows 58 and 69 none of it.
        EXPECT_EQ (mid.thumbWidthOnRow (64), row.thumbWidth);
        EXPECT_EQ (mid.thumbWidthOnRow (59), row.thumbWidth);
        EXPECT_EQ (mid.thumbWidthOnRow (68), row.thumbWidth);
        EXPECT_EQ (mid.thumbWidthOnRow (58), 0);
        EXPECT_EQ (mid.thumbWidthOnRow (69), 0);

        // The track: the half-covered columns 29 and 30 between the ticks, in text colour.
        EXPECT_FALSE (near (mid.at (29, 45), lightPalette.background));
        EXPECT_FALSE (near (mid.at (30, 45), lightPalette.background));
        EXPECT_TRUE (near (mid.at (28, 45), lightPalette.background));

        // Positions past either end of the track put the thumb's centre on the track's end.
        struct End { float pos; int firstRow, lastRow; };
        // Clamped centres of 6 and 106 give thumb rows 1 to 10 and 101 to 110. Each end is tried
        // both just outside the track and far off. The rows checked beyond the thumb, 0 and 111,
        // still lie inside the 112-row image.
        for (const auto& end : { End { -40.0f, 1, 10 }, End { 2.0f, 1, 10 }, End { 109.0f, 101, 110 }, End { 400.0f, 101, 110 } })
        {
            SCOPED_TRACE (end.pos);
            const FaderPicture picture (row.rail, row.ticks, end.pos);
            EXPECT_EQ (picture.thumbWidthOnRow (end.firstRow), row.thumbWidth);
            EXPECT_EQ (picture.thumbWidthOnRow (end.lastRow), row.thumbWidth);
            EXPECT_EQ (picture.thumbWidthOnRow (end.firstRow - 1), 0);
            EXPECT_EQ (picture.thumbWidthOnRow (end.lastRow + 1), 0);
        }
    }
}

TEST (Fader, NoTicksForACountBelowOne)
{
    LightPalette light;
    // A count below one must draw no ticks at all, yet the thumb must still appear at the rail
    // fader's width of 26.
    for (const auto ticks : { 0, -3 })
    {
        SCOPED_TRACE (ticks);
        const FaderPicture picture (true, ticks, 64.0f);
        EXPECT_TRUE (picture.tickRuns (34).empty());
        EXPECT_EQ (picture.thumbWidthOnRow (64), 26);
    }
}

TEST (Fader, DimmedTrackAndThumb)
{
    LightPalette light;
    const FaderPicture dim (false, 5, 64.0f, true);
    // Column 20 is under the 34-pixel thumb, which covers 13 to 46, but well left of the track, so
    // only the thumb's colour is read.
    EXPECT_TRUE (near (dim.at (20, 64), lightPalette.textMuted));
    // The count looks for the text colour, so a thumb drawn entirely in the muted colour scores
    // zero.
    EXPECT_EQ (dim.thumbWidthOnRow (64), 0);

    // The track runs from x 29.5 to 30.5, so columns 29 and 30 each take half of its colour.
    for (const auto dimmed : { false, true })
    {
        SCOPED_TRACE (dimmed ? "dim track" : "track");
        const FaderPicture picture (false, 5, 64.0f, dimmed);
        const auto ink = dimmed ? lightPalette.lineStrong : lightPalette.text;
        // Multiplying the alpha rather than setting it to a half keeps the palette colour's own
        // translucency in the result.
        const auto halfCovered = lightPalette.background.overlaidWith (ink.withMultipliedAlpha (0.5f));
        // Row 45 is between the ticks at 31 and 56 and above the thumb, so nothing but the track
        // is drawn there.
        EXPECT_TRUE (near (picture.at (29, 45), halfCovered, 4));
        EXPECT_TRUE (near (picture.at (30, 45), halfCovered, 4));

        // Ticks keep lineStrong whatever dim says.
        EXPECT_TRUE (near (picture.at (34, 31), onBackground (lightPalette.lineStrong.withMultipliedAlpha (0.5f)), 4));
    }
}

TEST (Fader, RealSliderKeepsTheThumbOnTheTrackEnds)
{
    LightPalette light;
    CorvantaLNF lnf;
    juce::Slider slider;
    slider.setLookAndFeel (&lnf);
    // The slider insets its travel by the thumb radius of 6, and the look-and-feel insets the
    // track by 6 more. Both are needed to get from a height of 124 to a track 100 pixels long.
    setupLinearVertical (slider);
    slider.setRange (0.0, 1.0);
    slider.setBounds (0, 0, 60, 124);   // travel 6..118 after the thumb-radius inset, track 12..112

    struct Row { double value; int centre; };
    // Y grows downwards, so the minimum value belongs at the lower end, 112, and the maximum at
    // 12.
    for (const auto& row : { Row { 0.0, 112 }, Row { 1.0, 12 } })
    {
        SCOPED_TRACE (row.value);
        slider.setValue (row.value, juce::dontSendNotification);
        auto image = backgroundImage (60, 124);
        {
            juce::Graphics g (image);
            slider.paintEntireComponent (g, false);
        }
        // Column 14 is inside the thumb, which starts at column 13, but left of the ticks, which
        // start at 24. The four rows therefore bracket the thumb's top and bottom edges and
        // nothing else.
        EXPECT_TRUE (near (image.getPixelAt (14, row.centre - 5), lightPalette.text));
        EXPECT_TRUE (near (image.getPixelAt (14, row.centre + 4), lightPalette.text));
        EXPECT_TRUE (near (image.getPixelAt (14, row.centre - 6), lightPalette.background));
        EXPECT_TRUE (near (image.getPixelAt (14, row.centre + 5), lightPalette.background));
    }
    slider.setLookAndFeel (nullptr);
}

TEST (Knob, PointsToItsStartAndEndAngles)
{
    LightPalette light;
    CorvantaLNF lnf;
    juce::Slider knob;
    setupRotaryKnob (knob);
    const auto params = knob.getRotaryParameters();
    // The angles are 1.25 pi and 2.75 pi, measured clockwise from the top: 225 degrees at the
    // lower left, then a sweep of 270 degrees to the lower right.
    EXPECT_FLOAT_EQ (params.startAngleRadians, 3.926991f);
    EXPECT_FLOAT_EQ (params.endAngleRadians, 8.63938f);
    EXPECT_TRUE (params.stopAtEnd);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);

    // 60 x 60 at the origin: centre (30, 30), pointer 26 long. Lower left at the start, lower right at the end.
    struct Row { const char* name; float pos; int dx; bool dim; juce::Colour ink; };
    const Row rows[] = {
        { "start", 0.0f, -1, false, lightPalette.text },
        { "end",   1.0f, +1, false, lightPalette.text },
        { "dimmed start", 0.0f, -1, true, lightPalette.textMuted },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        knob.getProperties().set ("dim", row.dim);
        auto image = backgroundImage (60, 60);
        {
            juce::Graphics g (image);
            lnf.drawRotarySlider (g, 0, 0, 60, 60, row.pos, params.startAngleRadians, params.endAngleRadians, knob);
        }

        // Pixels whose centres lie on the pointer, halfway along it at 45 degrees.
        const int along = 13;
        // The two pixels aren't mirror images because pixel centres lie at halves. (17, 42) has
        // its centre 12.5 left and 12.5 below (30, 30); (43, 43) has its centre 13.5 right and
        // 13.5 below. Both are exactly on a diagonal, about 18 and 19 pixels out, within the
        // pointer's 26.
        const auto onPointer = row.dx < 0 ? image.getPixelAt (17, 42) : image.getPixelAt (43, 43);
        EXPECT_TRUE (near (onPointer, row.ink, 3));
        // The opposite diagonal must be bare, so a pointer drawn at the wrong end of the sweep
        // fails here.
        EXPECT_TRUE (near (image.getPixelAt (30 - row.dx * along, 30 + along), lightPalette.background));
        EXPECT_TRUE (near (image.getPixelAt (30, 30 - along), lightPalette.background));   // nothing points up

        // The circle of diameter 58 touches the rows 1 and 59 on the centre column.
        EXPECT_FALSE (near (image.getPixelAt (30, 1), lightPalette.background));
        // Three rows inside the circle's top the background shows again: the knob is an outline
        // without a fill.
        EXPECT_TRUE (near (image.getPixelAt (30, 4), lightPalette.background));
    }
}

TEST (TextButton, DisabledAndHoveredPictures)
{
    LightPalette light;
    CorvantaLNF lnf;
    const auto& p = lightPalette;

    juce::TextButton button ("Check");
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 80, 24);
    // Neither red nor green is expected in any picture below, so the test fails if the
    // look-and-feel uses the button's own colours instead of the palette.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::green);

    // Calling the look-and-feel directly lets the test choose the hovered and pressed flags
    // without a mouse.
    auto paint = [&] (bool highlighted, bool down = false)
    {
        auto image = backgroundImage (80, 24);
        juce::Graphics g (image);
        lnf.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        lnf.drawButtonText (g, button, highlighted, down);
        return image;
    };

    // Text pixels are the one colour given, blended into the background by coverage.
    auto darkestInside = [] (const juce::Image& image)
    {
        // The two-pixel margin in the loops keeps the outline out of the search. If no pixel is
        // darker than full brightness, the returned colour remains the default transparent one.
        float darkest = 1.0f;
        juce::Colour colour;
        for (int y = 2; y < 22; ++y)
            for (int x = 2; x < 78; ++x)
                if (image.getPixelAt (x, y).getBrightness() < darkest)
                {
                    darkest = image.getPixelAt (x, y).getBrightness();
                    colour = image.getPixelAt (x, y);
                }
        return colour;
    };

    {
        SCOPED_TRACE ("hovered, enabled");
        const auto image = paint (true);
        EXPECT_TRUE (near (image.getPixelAt (4, 4), onBackground (p.line)));
        EXPECT_TRUE (near (image.getPixelAt (0, 12), p.text));
        EXPECT_TRUE (near (image.getPixelAt (1, 12), onBackground (p.line)));
        EXPECT_TRUE (near (darkestInside (image), p.text, 24));
    }
    {
        SCOPED_TRACE ("pressed, enabled");
        // Pressed without being highlighted must give the same fill as hovering, so either flag is
        // enough.
        const auto image = paint (false, true);
        EXPECT_TRUE (near (image.getPixelAt (4, 4), onBackground (p.line)));
        EXPECT_TRUE (near (image.getPixelAt (79, 12), p.text));
    }
    {
        SCOPED_TRACE ("idle, enabled");
        const auto image = paint (false, false);
        EXPECT_TRUE (near (image.getPixelAt (4, 4), p.background));
        EXPECT_TRUE (near (image.getPixelAt (40, 0), p.text));
    }
    {
        SCOPED_TRACE ("disabled, through the component");
        // The button stays disabled from here on, so any picture of an enabled button has to be
        // made before this block.
        button.setEnabled (false);
        auto image = backgroundImage (80, 24);
        {
            juce::Graphics g (image);
            button.paintEntireComponent (g, false);
        }
        EXPECT_TRUE (near (image.getPixelAt (4, 4), p.background));   // no hover fill
        EXPECT_TRUE (near (image.getPixelAt (0, 12), onBackground (p.lineStrong)));
        EXPECT_TRUE (near (image.getPixelAt (79, 12), onBackground (p.lineStrong)));
        const auto darkest = darkestInside (image);
        EXPECT_TRUE (near (darkest, p.textMuted, 24));
        // The tolerance above is wide because thin text may not reach full coverage. This limit
        // closes the other side: nothing may be darker than textMuted by more than 0.02, which
        // rules out the stronger text colour.
        EXPECT_GE (darkest.getBrightness() + 0.02f, p.textMuted.getBrightness());
    }
    button.setLookAndFeel (nullptr);
}

namespace
{
// The darkest pixel of an image on the light background: the ink colour at full coverage.
juce::Colour darkestPixel (const juce::Image& image)
{
    // More ink means less brightness only on a light ground, so this search suits the light
    // palette alone.
    auto darkest = juce::Colours::white;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < darkest.getBrightness())
                darkest = image.getPixelAt (x, y);
    return darkest;
}
} // namespace

TEST (SmallCaps, MutedCentredAndTracked)
{
    LightPalette light;
    const juce::Rectangle<int> area (10, 4, 80, 13);
    const auto font = uiFont (9.0f, "Bold");
    // The area's middle is 4 + 6.5 = 10.5, and the baseline is half of ascent minus descent below
    // it. It is worked out here rather than taken from baselineFor, so the expected value stays
    // independent.
    const auto baseline = 4.0f + 6.5f + (font.getAscent() - (font.getHeight() - font.getAscent())) / 2.0f;

    auto picture = [&] (const juce::String& text)
    {
        auto image = backgroundImage (100, 22);
        juce::Graphics g (image);
        drawSmallCaps (g, text, area);
        return image;
    };

    // The reference for measuring spacing: the same font, colour and baseline with no tracking. It
    // starts at x 10 instead of being centred, which doesn't matter because only its width is
    // compared.
    auto plainPicture = [&] (const juce::String& text)
    {
        auto image = backgroundImage (100, 22);
        juce::Graphics g (image);
        drawTrackedText (g, text, font, 10.0f, baseline, lightPalette.textMuted, 0.0f);
        return image;
    };

    EXPECT_TRUE (inkBounds (picture ({}), lightPalette.background).isEmpty());

    // The extra width is 1.3 for each gap, so four letters give 3.9. The letter H has straight
    // stems and a flat foot, which makes its ink box a good measure of width and baseline.
    struct Row { const char* text; float extraWidth; };
    const Row rows[] = {
        { "H",    0.0f },              // one character: no spacing
        { "HH",   1.3f },
        { "HHHH", 3.0f * 1.3f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        const auto image = picture (row.text);
        const auto ink = inkBounds (image, lightPalette.background);
        ASSERT_FALSE (ink.isEmpty());

        // Ink in the muted colour (small stems never reach full coverage), centred on the area's
        // middle column 50.
        EXPECT_LT (darkestPixel (image).getBrightness(), 0.75f);
        EXPECT_GE (darkestPixel (image).getBrightness() + 0.02f, lightPalette.textMuted.getBrightness());
        EXPECT_NEAR ((float) (ink.getX() + ink.getRight()) / 2.0f, 50.0f, 1.0f);

        // Capitals stand on the centring baseline (the renderer puts glyphs on whole rows).
        EXPECT_EQ (ink.getBottom(), juce::roundToInt (baseline));

        // Each gap between characters grows by 1.3 pixels.
        const auto plain = inkBounds (plainPicture (row.text), lightPalette.background);
        // Ink boxes are whole pixels, so a growth of 3.9 can only be seen to within about a pixel.
        EXPECT_NEAR ((float) (ink.getWidth() - plain.getWidth()), row.extraWidth, 1.0f);
    }
}

TEST (ValueText, ColourFollowsDimAndLongTextEndsInAnEllipsis)
{
    LightPalette light;
    const juce::Rectangle<int> area (10, 2, 80, 16);

    for (const auto dim : { false, true })
    {
        SCOPED_TRACE (dim ? "dim" : "undimmed");
        const auto ink = dim ? lightPalette.textMuted : lightPalette.text;
        auto image = backgroundImage (100, 20);
        {
            juce::Graphics g (image);
            drawValueText (g, "100%", area, dim);
        }
        EXPECT_TRUE (near (darkestPixel (image), ink, 24));
        // Together with the tolerance above, this keeps a dimmed value from being drawn in the
        // undimmed colour.
        EXPECT_GE (darkestPixel (image).getBrightness() + 0.02f, ink.getBrightness());

        const auto box = inkBounds (image, lightPalette.background);
        EXPECT_NEAR ((float) (box.getX() + box.getRight()) / 2.0f, 50.0f, 1.5f);
    }

    // Digits reach up to the cap height; the ellipsis that ends a curtailed text has ink only near the
    // baseline, so the right end of the ink must be low dots.
    auto image = backgroundImage (100, 20);
    {
        juce::Graphics g (image);
        drawValueText (g, "888888888888888888888888", area, false);
    }
    const auto box = inkBounds (image, lightPalette.background);
    ASSERT_FALSE (box.isEmpty());
    // Twenty-four digits don't fit into 80 pixels. The text has to be shortened to stay inside its
    // area, not spill over the edges.
    EXPECT_GE (box.getX(), area.getX());
    EXPECT_LE (box.getRight(), area.getRight());

    // The digits set the height of the ink box, so its upper half is where a digit at the right
    // end would show.
    const juce::Rectangle<int> upperRightEnd (box.getRight() - 6, box.getY(), 6, box.getHeight() / 2);
    for (int y = upperRightEnd.getY(); y < upperRightEnd.getBottom(); ++y)
        for (int x = upperRightEnd.getX(); x < upperRightEnd.getRight(); ++x)
            EXPECT_TRUE (near (image.getPixelAt (x, y), lightPalette.background, 8)) << x << ", " << y;
}

TEST (Chip, WideLabelSpillsOverBothSides)
{
    LightPalette light;
    auto image = backgroundImage (120, 20);
    {
        juce::Graphics g (image);
        drawChip (g, { 50.0f, 1.0f, 20.0f, 18.0f }, "WWWWWW", ChipType::outlineInk);
    }

    const auto box = inkBounds (image, lightPalette.background);
    // The chip covers x 50 to 70. Ink more than 5 pixels beyond each edge can't be the outline, so
    // it must be the label, neither shortened nor clipped, and still centred on 60.
    EXPECT_LT (box.getX(), 45);
    EXPECT_GT (box.getRight(), 75);
    EXPECT_NEAR ((float) (box.getX() + box.getRight()) / 2.0f, 60.0f, 1.5f);
}

TEST (SliderSetups, StylesAndDragSensitivity)
{
    juce::Slider fader;
    setupLinearVertical (fader);
    EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (fader.getTextBoxPosition(), juce::Slider::NoTextBox);
    // Zero sizes are checked as well as the position, because the slider stores the text box's
    // width and height separately from it.
    EXPECT_EQ (fader.getTextBoxWidth(), 0);
    EXPECT_EQ (fader.getTextBoxHeight(), 0);

    juce::Slider knob;
    setupRotaryKnob (knob);
    // The sensitivity is the drag distance in pixels that covers the knob's full range.
    EXPECT_EQ (knob.getMouseDragSensitivity(), 160);
    EXPECT_EQ (knob.getTextBoxWidth(), 0);
    EXPECT_EQ (knob.getTextBoxHeight(), 0);

    CorvantaLNF lnf;
    // The positions expected from the real slider above depend on this radius, so changing it
    // moves the ends of the track there.
    EXPECT_EQ (lnf.getSliderThumbRadius (fader), 6);
    EXPECT_EQ (lnf.getSliderThumbRadius (knob), 6);
}
