// The real editor rendered whole, at its design size and scaled, in both palettes. The pictures are
// kept in the test-output folder for a person to look at; a few pixels prove the layout.
#include "EditorTestSupport.h"

#include "MessagePump.h"
#include "editor/AboutDialog.h"
#include "editor/CorvantaEditor.h"

#include <cmath>

using namespace editortest;

namespace
{
struct Probe
{
    const char* what;
    float panelX, panelY;    // in the 920 x 560 design space
    juce::Colour Palette::* colour;
    bool overBackground;     // a translucent colour, seen over the background
};
} // namespace

TEST (EditorScreenshot, LayoutShowsInBothPalettesAndScales)
{
    const Probe probes[] = {
        { "upper heavy rule",        100.5f, 50.5f,  &Palette::text,       false },
        { "upper heavy rule, row 2", 600.5f, 51.5f,  &Palette::text,       false },
        { "lower heavy rule",        500.5f, 470.5f, &Palette::text,       false },
        { "separator left of slot 2", 185.5f, 300.5f, &Palette::line,      true },
        { "separator left of OUT",   845.5f, 200.5f, &Palette::line,       true },
        { "blend thumb of slot 1 at 100%", 130.5f, 140.5f, &Palette::text, false },
        { "PRE thumb at 0 dB",       40.5f,  245.5f, &Palette::text,       false },
        { "OUT thumb at 0 dB",       880.5f, 245.5f, &Palette::text,       false },
        { "below the upper rule",    100.5f, 53.5f,  &Palette::background, false },
        { "right margin",            910.5f, 300.5f, &Palette::background, false },
    };

    struct Size { int w, h; float scale, tx, ty; };
    const Size sizes[] = { { 920, 560, 1.0f, 0.0f, 0.0f }, { 1000, 600, 600.0f / 560.0f, 7.0f, 0.0f },
                           { 1610, 980, 1.75f, 0.0f, 0.0f } };

    for (auto choice : { PaletteChoice::light, PaletteChoice::dark })
    {
        PinnedPalette pinned (choice);
        const auto& palette = choice == PaletteChoice::dark ? darkPalette : lightPalette;
        const auto paletteName = juce::String (choice == PaletteChoice::dark ? "dark" : "light");

        CorvantaProcessor processor;
        CorvantaEditor editor (processor);

        for (const auto& size : sizes)
        {
            const auto name = juce::String (size.w) + "x" + juce::String (size.h) + "-" + paletteName;
            SCOPED_TRACE (name);
            editor.setSize (size.w, size.h);
            const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            ASSERT_EQ (image.getWidth(), size.w);

            juce::PNGImageFormat png;
            auto file = testOutputFolder().getChildFile ("editor-" + name + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (png.writeImageToStream (image, out));

            for (const auto& probe : probes)
            {
                SCOPED_TRACE (probe.what);
                const auto x = (int) std::floor (probe.panelX * size.scale + size.tx);
                const auto y = (int) std::floor (probe.panelY * size.scale + size.ty);
                const auto colour = palette.*probe.colour;
                const auto expected = probe.overBackground ? palette.background.overlaidWith (colour) : colour;
                // Scaled hairlines spread over neighbouring pixels, so only full-size pictures are exact for them.
                if (probe.overBackground && size.scale != 1.0f)
                {
                    EXPECT_FALSE (near (image.getPixelAt (x, y), palette.background, 0));
                }
                else
                {
                    EXPECT_TRUE (near (image.getPixelAt (x, y), expected, 3))
                        << image.getPixelAt (x, y).toDisplayString (true).toStdString();
                }
            }

            // The bars left and right of a height-bound picture are plain background.
            if (size.tx >= 1.0f)
            {
                for (int yy = 0; yy < size.h; yy += 37)
                    EXPECT_TRUE (near (image.getPixelAt (3, yy), palette.background, 0)) << yy;
            }
        }
    }
}

namespace
{
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
    return n;
}
} // namespace

// Slot 3 soloed and compressing, slot 6 switched off, DeHarsh working: the meters, the peak text, the
// solo chip and the contour patterns of the unheard slots, with the editor's own timers running.
TEST (EditorScreenshot, MetersSoloAndContoursWhileTimersRun)
{
    PinnedPalette pinned (PaletteChoice::light);
    const auto& palette = lightPalette;

    CorvantaProcessor processor;
    processor.slotSolo[2].store (true);
    setParameter (processor, "slot5_enabled", 0.0f);
    processor.slots[2]->grDb.store (9.0f);
    processor.slots[0]->grDb.store (9.0f);   // unheard: never shown

    CorvantaEditor editor (processor);
    pumpMessagesFor (600);
    processor.deharshMeter[0].store (4.0f);
    processor.deharshMeter[1].store (9.0f);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor.deharshMeter[1].load() == 0.0f; }, 1000));

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    juce::PNGImageFormat png;
    auto file = testOutputFolder().getChildFile ("editor-920x560-meters-light.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (png.writeImageToStream (image, out));

    // Slot 3's meter column (panel x 75 + 220 + 87, from y 134) is filled about halfway with accent.
    const juce::Rectangle<int> meter3 (382, 134, 3, 222);
    const auto accentRows = countNear (image, meter3, palette.accent, 3) / 3;
    EXPECT_NEAR (accentRows, 111, 3);

    // Its peak text box (panel 350, 61, 45, 13) carries accent ink; slot 1's does not.
    const juce::Rectangle<int> peak3 (350, 61, 45, 13), peak1 (130, 61, 45, 13);
    EXPECT_LT (countNear (image, peak3, palette.background, 1), 45 * 13 - 10);
    EXPECT_EQ (countNear (image, peak1, palette.background, 1), 45 * 13);

    // The Solo chip of slot 3 (panel 355, 100, 40, 18) is a filled accent chip.
    EXPECT_TRUE (near (image.getPixelAt (358, 103), palette.accent, 2));
    EXPECT_TRUE (near (image.getPixelAt (138, 103), palette.background, 2));

    // Unheard slots draw contour rings beside their fader, heard ones leave it plain.
    const juce::Rectangle<int> besideFader1 (90, 200, 20, 100), besideFader3 (310, 200, 20, 100);
    EXPECT_LT (countNear (image, besideFader1, palette.background, 1), 2000 - 100);
    EXPECT_EQ (countNear (image, besideFader3, palette.background, 1), 2000);

    // Both DeHarsh arcs show around the DEHARSH knob (panel 830, 483, 34, 34).
    EXPECT_GT (countNear (image, { 830, 483, 34, 34 }, palette.accent, 60), 10);
}

namespace
{
// A box whose text is centred in it, in the coordinates of the component drawn (logical pixels).
struct CentredText
{
    const char* what;
    juce::Rectangle<int> box;
};

// The text's ink, inside the box less 2 pixels all round (clear of outlines and column separators), is
// centred in the box within 1 pixel of the picture, in both directions.
void expectCentred (const juce::Image& image, float scale, const CentredText& text)
{
    SCOPED_TRACE (text.what);
    const auto box = text.box.toFloat() * scale;
    const auto inset = (int) std::ceil (2.0f * scale);
    const auto inside = box.getSmallestIntegerContainer().reduced (inset);
    const auto fill = image.getPixelAt (inside.getX(), inside.getY());
    const auto ink = textInk (image, inside, fill);
    ASSERT_FALSE (ink.isEmpty());

    EXPECT_NEAR ((float) (ink.getX() + ink.getRight()) * 0.5f, box.getCentreX(), 1.0f) << ink.toString();
    EXPECT_NEAR ((float) (ink.getY() + ink.getBottom()) * 0.5f, box.getCentreY(), 1.0f) << ink.toString();
}

const juce::Rectangle<int> struckOnChipOfSlot6 { 635, 100, 46, 18 };
} // namespace

// Slot 6 switched off: its On chip is struck through.
TEST (TextCentring, EditorTextsSitInTheMiddleOfTheirBoxesAtEverySize)
{
    SKIP_WITHOUT_EMBEDDED_UI_FAMILY();

    // The knob row at panel x 18 gives each of its eight columns an eighth of 884 pixels.
    auto knobColumn = [] (int i, int y, int h)
    {
        const auto x0 = juce::roundToInt ((float) i * 110.5f), x1 = juce::roundToInt ((float) (i + 1) * 110.5f);
        return juce::Rectangle<int> (18 + x0, y, x1 - x0, h);
    };

    const CentredText texts[] = {
        { "On chip of slot 1",         { 85, 100, 46, 18 } },
        { "Solo chip of slot 1",       { 135, 100, 40, 18 } },
        { "struck On chip of slot 6",  struckOnChipOfSlot6 },
        { "blend value of slot 1",     { 75, 368, 110, 14 } },
        { "BLEND caption of slot 1",   { 75, 383, 110, 11 } },
        { "trim value of slot 4",      { 405, 439, 110, 14 } },
        { "TRIM caption of slot 4",    { 405, 454, 110, 11 } },
        { "PRE value",                 { 18, 368, 57, 14 } },
        { "DB caption of OUT",         { 845, 383, 57, 11 } },
        { "PRE HPF knob value",        knobColumn (0, 520, 14) },
        { "PRE HPF caption",           knobColumn (0, 535, 11) },
        { "ATK knob value",            knobColumn (2, 520, 14) },
        { "DEHARSH knob value",        knobColumn (7, 520, 14) },
        { "DEHARSH caption",           knobColumn (7, 535, 11) },
    };

    struct Size { int w, h; float scale; };
    for (const auto& size : { Size { 920, 560, 1.0f }, Size { 1610, 980, 1.75f } })
    {
        for (auto choice : { PaletteChoice::light, PaletteChoice::dark })
        {
            SCOPED_TRACE (juce::String (size.w) + (choice == PaletteChoice::dark ? " dark" : " light"));
            PinnedPalette pinned (choice);
            CorvantaProcessor processor;
            setParameter (processor, "slot5_enabled", 0.0f);
            CorvantaEditor editor (processor);
            editor.setSize (size.w, size.h);
            const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

            for (const auto& text : texts)
                expectCentred (image, size.scale, text);
        }
    }
}

// The strike of an off chip runs through the middle of its letters, not through their upper part.
TEST (TextCentring, OffChipStrikePassesThroughTheMiddleOfItsLetters)
{
    SKIP_WITHOUT_EMBEDDED_UI_FAMILY();

    PinnedPalette pinned (PaletteChoice::light);

    struct Size { int w, h; float scale; };
    for (const auto& size : { Size { 920, 560, 1.0f }, Size { 1610, 980, 1.75f } })
    {
        SCOPED_TRACE (size.w);
        CorvantaProcessor processor;
        setParameter (processor, "slot5_enabled", 0.0f);
        CorvantaEditor editor (processor);
        editor.setSize (size.w, size.h);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        const auto inside = (struckOnChipOfSlot6.toFloat() * size.scale).getSmallestIntegerContainer()
                                .reduced ((int) std::ceil (2.0f * size.scale));
        const auto fill = image.getPixelAt (inside.getX(), inside.getY());
        const auto letters = textInk (image, inside, fill);
        ASSERT_FALSE (letters.isEmpty());

        // The strike's rows are the ones inked without a gap across the letters' whole width.
        int first = -1, last = -1;
        for (int y = letters.getY(); y < letters.getBottom(); ++y)
        {
            bool solid = true;
            for (int x = letters.getX() + 1; x < letters.getRight() - 1 && solid; ++x)
                solid = ! near (image.getPixelAt (x, y), fill, 8);
            if (solid)
            {
                first = first < 0 ? y : first;
                last = y;
            }
        }
        ASSERT_GE (first, 0) << "no strike across " << letters.toString();

        const auto strikeCentre = (float) (first + last + 1) * 0.5f;
        const auto lettersCentre = (float) (letters.getY() + letters.getBottom()) * 0.5f;
        EXPECT_NEAR (strikeCentre, lettersCentre, 0.75f * size.scale) << letters.toString() << " strike " << first << ".." << last;
    }
}

// The about dialog's buttons, idle and while a check runs, drawn as they are and scaled.
TEST (TextCentring, AboutDialogButtonLabelsSitInTheMiddleOfTheirButtons)
{
    PinnedPalette pinned (PaletteChoice::light);

    struct NoUpdateCheck
    {
        decltype (AboutDialog::startUpdateCheck) saved = AboutDialog::startUpdateCheck;
        NoUpdateCheck() { AboutDialog::startUpdateCheck = [] (UpdateChecker::Callback) {}; }
        ~NoUpdateCheck() { AboutDialog::startUpdateCheck = saved; }
    } noUpdateCheck;

    const CentredText buttons[] = {
        { "Check for Updates", { 20, 94, 340, 28 } },
        { "Website",           { 20, 218, 80, 26 } },
        { "Instagram",         { 106, 218, 80, 26 } },
        { "YouTube",           { 192, 218, 80, 26 } },
        { "Donate",            { 278, 218, 80, 26 } },
    };

    AboutDialog dialog;
    dialog.setSize (380, 300);

    for (const auto checking : { false, true })
    {
        SCOPED_TRACE (checking ? "checking" : "idle");
        if (checking)
            dialog.checkForUpdates();

        for (const auto scale : { 1.0f, 1.75f })
        {
            SCOPED_TRACE (scale);
            const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, scale);
            for (const auto& button : buttons)
                expectCentred (image, scale, button);
        }
    }
}
