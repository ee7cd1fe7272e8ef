// The slot column: who is heard, meter smoothing and peak hold, what it repaints, the contour pattern
// and its value texts.
#include "EditorTestSupport.h"

#include "editor/ChannelStrip.h"
#include "editor/CorvantaLNF.h"
#include "editor/Fonts.h"

#include <algorithm>
#include <cmath>

using namespace editortest;

namespace
{
// Checks a ChannelStrip by playing both sides of it: a test writes solo flags, parameters or a
// slot's grDb into a CorvantaProcessor, steps the strip by calling timerCallback() by hand, then
// reads its getters, its repaint log or the pixels it paints. Smoothing and decay advance per
// call, so the number of ticks is part of each meter expectation. After a change of solo,
// enablement or gain reduction, a tick has to come before dimming, meter or picture checks, while
// isActive() and the value texts are read directly. Pixel tests pin the light palette and compare
// against fixed coordinates in a 110 by 418 strip.
const juce::String minus = juce::String::charToString (0x2212);

// Holds a strip at the one size that the pixel coordinates in these tests are measured for. The
// processor is kept by reference, so it must be declared before the Strip and outlive it.
struct Strip
{
    CorvantaProcessor& processor;
    ChannelStrip strip;

    Strip (CorvantaProcessor& p, int slot) : processor (p), strip (p, slot) { strip.setBounds (0, 0, 110, 418); }

    // The three accessors rely on the order in which the strip adds its children: 1 is Solo, 2
    // blend, 3 trim. Reordering them makes the cast yield null, and the dereference then fails
    // before any expectation can report it.
    juce::Slider& blendSlider() { return *dynamic_cast<juce::Slider*> (strip.getChildComponent (2)); }
    juce::Slider& trimSlider() { return *dynamic_cast<juce::Slider*> (strip.getChildComponent (3)); }
    juce::Button& soloButton() { return *dynamic_cast<juce::Button*> (strip.getChildComponent (1)); }

    // scale > 1 gives thin text strokes whole pixels of full coverage, so their colour can be read.
    juce::Image picture (int scale = 1)
    {
        auto image = filledImage (110 * scale, 418 * scale, currentPalette().background);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) scale));
        // Calling paint() directly draws the strip's own content without its children, so sliders
        // and the Solo button never cover the pixels being checked.
        strip.paint (g);
        return image;
    }
};

void clearSolos (CorvantaProcessor& processor)
{
    for (auto& solo : processor.slotSolo)
        solo.store (false);
}
} // namespace

TEST (ChannelStrip, ActiveFromOnAndSolo)
{
    CorvantaProcessor processor;
    Strip s (processor, 2);
    ASSERT_NE (s.strip.getChildComponent (2), nullptr);

    // The expected column follows one rule: a slot is heard when it is on and either soloed itself
    // or no slot is soloed. Solo does not override off, hence "off, soloed" is inactive.
    struct Row { const char* name; bool on, ownSolo, otherSolo, active; };
    const Row rows[] = {
        { "on, no solo",              true,  false, false, true },
        { "on, other soloed",         true,  false, true,  false },
        { "on, soloed",               true,  true,  false, true },
        { "on, soloed with another",  true,  true,  true,  true },
        { "off, no solo",             false, false, false, false },
        { "off, soloed",              false, true,  false, false },
        { "off, other soloed",        false, false, true,  false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The processor and strip are shared by all rows, so each row rewrites the enable flag and
        // both solos instead of inheriting the previous state.
        clearSolos (processor);
        setParameter (processor, "slot2_enabled", row.on ? 1.0f : 0.0f);
        processor.slotSolo[2].store (row.ownSolo);
        processor.slotSolo[5].store (row.otherSolo);

        EXPECT_EQ (s.strip.isActive(), row.active);

        // One timer pass carries it to the dimming of both sliders.
        s.strip.timerCallback();
        // A missing property also converts to false, so for an active row this cannot tell "never
        // set" from "set to false".
        EXPECT_EQ (static_cast<bool> (s.blendSlider().getProperties()["dim"]), ! row.active);
        EXPECT_EQ (static_cast<bool> (s.trimSlider().getProperties()["dim"]), ! row.active);
    }
    clearSolos (processor);
}

TEST (ChannelStrip, ConstructionDimsAnInactiveSlotAtOnceAndSoloWritesTheProcessor)
{
    CorvantaProcessor processor;
    // The solo on slot 1 must be stored before slot 4's strip is built: the test is about what the
    // constructor does, and no timer tick follows.
    processor.slotSolo[1].store (true);
    Strip s (processor, 4);

    // Checked separately from the value, to show that the constructor really wrote the property.
    EXPECT_TRUE (s.blendSlider().getProperties().contains ("dim"));
    EXPECT_TRUE (static_cast<bool> (s.blendSlider().getProperties()["dim"]));
    EXPECT_FALSE (s.soloButton().getToggleState());

    // The synchronous notification runs the button's handler before the call returns, so the
    // processor can be read on the next line.
    s.soloButton().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (processor.slotSolo[4].load());
    s.soloButton().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (processor.slotSolo[4].load());

    // A new strip reads its Solo toggle from the processor.
    processor.slotSolo[3].store (true);
    Strip soloed (processor, 3);
    EXPECT_TRUE (soloed.soloButton().getToggleState());
}

TEST (ChannelStrip, MeterSmoothingPeakHoldAndDecay)
{
    CorvantaProcessor processor;
    Strip s (processor, 0);
    auto& grDb = processor.slots[0]->grDb;

    // A steady 6 dB: the peak holds 6 from the first tick, the bar approaches it by 0.35 a tick.
    grDb.store (6.0f);
    for (int n = 1; n <= 20; ++n)
    {
        SCOPED_TRACE (n);
        s.strip.timerCallback();
        // After n ticks the remaining gap is 6 * 0.65^n: the first tick shows 2.1 dB, the second
        // 3.465 dB.
        EXPECT_NEAR (s.strip.getDisplayedGainReduction(), 6.0f * (1.0f - std::pow (0.65f, (float) n)), 2.0e-5f);
        EXPECT_FLOAT_EQ (s.strip.getPeakGainReduction(), 6.0f);
    }

    // Falling to 0: the bar shrinks by 0.65 and the peak by 0.94 a tick, each snapping to exactly 0.
    grDb.store (0.0f);
    bool displaySnapped = false, peakSnapped = false;
    // 200 ticks leave ample room: from 6 dB the bar drops under 0.02 after about 14 ticks and the
    // peak under 0.05 after about 78.
    for (int n = 0; n < 200; ++n)
    {
        // Expectations come from the values read just before the tick, so rounding errors do not
        // build up over the loop.
        const auto d0 = s.strip.getDisplayedGainReduction();
        const auto p0 = s.strip.getPeakGainReduction();
        s.strip.timerCallback();
        const auto d = s.strip.getDisplayedGainReduction();
        const auto p = s.strip.getPeakGainReduction();

        // The snap is decided on the decayed value, not the old one: 0.03 would become 0.0195,
        // which is under 0.02, so the bar goes straight to 0.
        if (d0 * 0.65f >= 0.02f) EXPECT_NEAR (d, d0 * 0.65f, 1.0e-5f);
        else { EXPECT_EQ (d, 0.0f); displaySnapped = true; }

        if (p0 * 0.94f >= 0.05f) EXPECT_NEAR (p, p0 * 0.94f, 1.0e-5f);
        else { EXPECT_EQ (p, 0.0f); peakSnapped = true; }
    }
    EXPECT_TRUE (displaySnapped);
    EXPECT_TRUE (peakSnapped);

    // An unheard slot reads 0 whatever its model reports.
    grDb.store (9.0f);
    setParameter (processor, "slot0_enabled", 0.0f);
    // Both readings start at 0 here. If the slot were still metered, five ticks at 9 dB would lift
    // the bar to about 7.96 and the peak to 9, so zero shows the reading is gated.
    for (int n = 0; n < 5; ++n)
        s.strip.timerCallback();
    EXPECT_EQ (s.strip.getDisplayedGainReduction(), 0.0f);
    EXPECT_EQ (s.strip.getPeakGainReduction(), 0.0f);
}

TEST (ChannelStrip, RepaintsOnlyWhatMoved)
{
    CorvantaProcessor processor;
    Strip s (processor, 1);
    RepaintLog log;
    log.attachTo (s.strip);

    const juce::Rectangle<int> meterArea (87, 82, 3, 222), peakTextArea (55, 9, 45, 13);
    auto& grDb = processor.slots[1]->grDb;

    struct Step { const char* name; float gr; bool meter, peak; };
    // The order matters. The first tick moves the bar from 0 to 2.1 and the peak to 6; the second
    // moves the bar to 3.465 while the peak text stays the same.
    const Step steps[] = {
        { "rise to 6 dB",          6.0f,  true,  true },
        { "bar still moving",      6.0f,  true,  false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        log.clear();
        grDb.store (step.gr);
        s.strip.timerCallback();

        // The vectors are compared element by element, so this also fixes the repaint order: meter
        // first, then peak text.
        std::vector<juce::Rectangle<int>> expected;
        if (step.meter) expected.push_back (meterArea);
        if (step.peak) expected.push_back (peakTextArea);
        EXPECT_EQ (log.areas, expected);
        EXPECT_EQ (log.wholeRepaints, 0);
    }

    // Once settled nothing is repainted.
    for (int n = 0; n < 60; ++n)
        s.strip.timerCallback();
    log.clear();
    s.strip.timerCallback();
    EXPECT_TRUE (log.areas.empty());
    EXPECT_EQ (log.wholeRepaints, 0);

    // Falling to 3 dB: the bar settles quickly while the held peak still sinks, so later ticks repaint
    // the peak text box alone, and only when its tenth-rounded value changes.
    grDb.store (3.0f);
    // The peak needs 12 ticks to sink from 6 to below 3, since 6 * 0.94^11 is still 3.04. The
    // ticks counted here must fall within that short stretch.
    int peakOnlyTicks = 0;
    for (int n = 0; n < 80; ++n)
    {
        log.clear();
        const auto p0 = s.strip.getPeakGainReduction();
        s.strip.timerCallback();
        // Mirrors a readout with one decimal: 6.0 to 5.64 goes from 60 to 56 tenths and needs a
        // repaint, while a move within the same tenth does not.
        const auto peakMoved = juce::roundToInt (p0 * 10.0f) != juce::roundToInt (s.strip.getPeakGainReduction() * 10.0f);

        EXPECT_EQ (log.wholeRepaints, 0);
        for (const auto& area : log.areas)
            EXPECT_TRUE (area == meterArea || area == peakTextArea);
        EXPECT_EQ (std::count (log.areas.begin(), log.areas.end(), peakTextArea), peakMoved ? 1 : 0);
        if (log.areas == std::vector<juce::Rectangle<int>> { peakTextArea })
            ++peakOnlyTicks;
    }
    EXPECT_GT (peakOnlyTicks, 5);

    // Soloing another slot makes this one unheard, which changes the look of the entire strip, so
    // one full repaint is expected in place of the small areas.
    processor.slotSolo[6].store (true);
    log.clear();
    s.strip.timerCallback();
    EXPECT_EQ (log.wholeRepaints, 1);
    clearSolos (processor);
}

TEST (ChannelStrip, ContourPatternIsFixedPerSlotAndDiffersBetweenSlots)
{
    PinnedPalette light (PaletteChoice::light);
    CorvantaProcessor processor;
    for (int slot = 0; slot < 3; ++slot)
        setParameter (processor, "slot" + juce::String (slot) + "_enabled", 0.0f);

    Strip first (processor, 0), second (processor, 1);
    first.strip.timerCallback();
    second.strip.timerCallback();
    const juce::Rectangle<int> blendArea (10, 76, 90, 234);

    const auto before = first.picture();
    // Resizing away and back gives the strip a chance to rebuild its pattern. The result must
    // match the first picture exactly, so the pattern may not depend on how often it was built.
    first.strip.setBounds (0, 0, 200, 300);
    first.strip.setBounds (0, 0, 110, 418);
    first.strip.setBounds (0, 0, 110, 418);
    EXPECT_TRUE (samePixels (before, first.picture(), blendArea));
    EXPECT_FALSE (samePixels (before, second.picture(), blendArea));

    // The pattern shows inside the blend area only, and no meter is drawn.
    int inked = 0;
    for (int y = blendArea.getY(); y < blendArea.getBottom(); ++y)
        for (int x = blendArea.getX(); x < blendArea.getRight(); ++x)
            inked += near (before.getPixelAt (x, y), lightPalette.background) ? 0 : 1;
    // The area has 90 * 234 = 21060 pixels, so this asks for a little over 2% of them to differ
    // from the background.
    EXPECT_GT (inked, 500);
    for (int x = 0; x < 110; ++x)
    {
        EXPECT_TRUE (near (before.getPixelAt (x, 74), lightPalette.background)) << x;
        EXPECT_TRUE (near (before.getPixelAt (x, blendArea.getBottom() + 1), lightPalette.background)) << x;
    }
    EXPECT_FALSE (near (before.getPixelAt (88, 200), lightPalette.line.withAlpha (1.0f), 0));
}

TEST (ChannelStrip, MeterBarLengthFollowsTheDisplayedReduction)
{
    PinnedPalette light (PaletteChoice::light);
    CorvantaProcessor processor;
    Strip s (processor, 3);
    auto& grDb = processor.slots[3]->grDb;

    // The column runs from y 82 over 222 rows at x 87..89; it hangs from the top.
    const auto accent = lightPalette.accent;
    // Well beyond the 18 dB that fills the column, to show that the bar stops at its last row, y
    // 303.
    grDb.store (40.0f);
    for (int n = 0; n < 40; ++n)
        s.strip.timerCallback();
    auto full = s.picture();
    EXPECT_TRUE (near (full.getPixelAt (87, 82), accent));
    EXPECT_TRUE (near (full.getPixelAt (89, 303), accent));
    EXPECT_FALSE (near (full.getPixelAt (88, 304), accent));

    // Half the scale: 9 dB fills 111 rows.
    grDb.store (9.0f);
    for (int n = 0; n < 200; ++n)
        s.strip.timerCallback();
    // An assertion, because the row checks below mean nothing unless the bar has settled. 111 rows
    // from y 82 end at y 192; rows 191 and 194 leave a margin around that edge.
    ASSERT_NEAR (s.strip.getDisplayedGainReduction(), 9.0f, 1.0e-3f);
    auto half = s.picture();
    EXPECT_TRUE (near (half.getPixelAt (87, 191), accent));
    EXPECT_FALSE (near (half.getPixelAt (87, 194), accent));
}

TEST (ChannelStrip, ValueTexts)
{
    CorvantaProcessor processor;
    Strip s (processor, 5);

    struct Row { float blend, trim; juce::String blendText, trimText; };
    // The second row covers a small negative trim that rounds to zero and must lose its sign.
    // Positive values carry a plus, and negative ones use the U+2212 minus instead of a hyphen.
    const Row rows[] = {
        { 1.0f, 0.0f,   "100%", "0.0 dB" },
        { 0.0f, -0.04f, "0%",   "0.0 dB" },
        { 0.5f, 3.0f,   "50%",  "+3.0 dB" },
        { 0.25f, -3.0f, "25%",  minus + "3.0 dB" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.blendText);
        setParameter (processor, "slot5_blend", row.blend);
        setParameter (processor, "slot5_trim", row.trim);
        EXPECT_EQ (s.strip.blendValueText(), row.blendText);
        EXPECT_EQ (s.strip.trimValueText(), row.trimText);
    }
}

TEST (ChannelStrip, SlotNumberIsTwoDigits)
{
    PinnedPalette light (PaletteChoice::light);
    CorvantaProcessor processor;
    const juce::Rectangle<int> numberBox (10, 9, 30, 13);

    struct Row { int slot; const char* text; };
    // Slot indices count from 0 and the painted number from 1, padded with a zero.
    const Row rows[] = { { 0, "01" }, { 3, "04" }, { 6, "07" } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        Strip s (processor, row.slot);

        auto expected = filledImage (110, 418, lightPalette.background);
        {
            // The inner scope ends the Graphics object, and with it the drawing, before the image
            // is compared.
            juce::Graphics g (expected);
            g.setColour (lightPalette.textMuted);
            g.setFont (uiFont (10.5f, "Regular"));
            g.drawText (row.text, numberBox, juce::Justification::centredLeft, true);
        }
        EXPECT_TRUE (samePixels (s.picture(), expected, numberBox));
    }
}

TEST (ChannelStrip, AnUnheardStripMutesItsNameAndValueTexts)
{
    PinnedPalette light (PaletteChoice::light);
    CorvantaProcessor processor;
    Strip s (processor, 2);
    setParameter (processor, "slot2_blend", 1.0f);
    setParameter (processor, "slot2_trim", -3.0f);

    // The darkest pixel of each text: ink or, antialiased, lighter; never darker than its colour.
    auto darkest = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int least = 255;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                least = juce::jmin (least, (int) image.getPixelAt (x, y).getRed());
        return least;
    };

    struct Box { const char* what; juce::Rectangle<int> area; };
    const Box boxes[] = {
        { "model name",  { 10, 23, 100, 20 } },
        { "blend value", { 0, 316, 110, 14 } },
        { "trim value",  { 0, 387, 110, 14 } },
    };

    const auto muted = (int) lightPalette.textMuted.getRed();

    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on ? "heard" : "unheard");
        setParameter (processor, "slot2_enabled", on ? 1.0f : 0.0f);
        s.strip.timerCallback();
        const auto image = s.picture (2);

        for (const auto& box : boxes)
        {
            SCOPED_TRACE (box.what);
            // Boxes are given in strip coordinates, so they are doubled to match the picture taken
            // at scale 2.
            const auto seen = darkest (image, box.area * 2);
            if (on)
            {
                EXPECT_LT (seen, muted - 30);
            }
            else
            {
                // The lower bound shows that nothing is inked darker than the muted colour; the
                // upper one shows that some text was drawn at all, as an empty box would give only
                // the lighter background.
                EXPECT_GE (seen, muted - 2);
                EXPECT_LE (seen, muted + 12);
            }
        }
    }
}

TEST (ChannelStrip, MeterDrawsABarOnlyAboveTheSmallestFill)
{
    PinnedPalette light (PaletteChoice::light);
    const auto accent = lightPalette.accent;
    const auto track = lightPalette.background.overlaidWith (lightPalette.line);

    // The column is x 87..89 from y 82 over 222 rows; the track is its middle pixel column.
    struct Row { const char* name; float gr; int barRows; };
    // Bar rows are dB / 18 * 222, limited to 222: 0.3 dB gives 3.7, so about 4. At 0.09 dB the
    // formula would still give 1.1 rows, so an empty column comes from a cut-off, not from
    // rounding.
    const Row rows[] = {
        { "0.08 dB: track only",      0.08f, 0 },
        { "0.09 dB held: track only", 0.09f, 0 },   // the smoothed value settles a hair below 0.09
        { "0.3 dB: a short bar",      0.3f,  4 },
        { "18 dB: the whole column",  18.0f, 222 },
        { "30 dB: still the column",  30.0f, 222 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A fresh processor and strip for every row, so smoothing starts from 0 and no peak is
        // left over from a larger reading.
        CorvantaProcessor processor;
        Strip s (processor, 4);
        processor.slots[4]->grDb.store (row.gr);
        for (int n = 0; n < 200; ++n)
            s.strip.timerCallback();

        const auto image = s.picture();
        int accentRows = 0;
        // Counts in the side column x 87, where the track is not drawn.
        for (int y = 82; y < 304; ++y)
            accentRows += near (image.getPixelAt (87, y), accent, 40) ? 1 : 0;
        EXPECT_NEAR (accentRows, row.barRows, 1);

        // The count above tolerates one row either way, so a single stray row would pass it. These
        // pixels rule that out at the top, where the bar would begin.
        if (row.barRows == 0)
        {
            EXPECT_TRUE (near (image.getPixelAt (88, 150), track, 2));
            for (const int x : { 87, 89 })
            {
                EXPECT_TRUE (near (image.getPixelAt (x, 82), lightPalette.background, 0)) << x;   // not even a sliver
            }
        }
        EXPECT_TRUE (near (image.getPixelAt (87, 305), lightPalette.background, 0));
    }
}

TEST (ChannelStrip, ControlChangesRepaintTheWholeStrip)
{
    CorvantaProcessor processor;
    Strip s (processor, 6);
    RepaintLog log;
    log.attachTo (s.strip);

    struct Row { const char* id; float value; };
    // The last two rows change values set by the first two, so they are real changes and not
    // repeats of the current value.
    const Row rows[] = { { "slot6_blend", 0.4f }, { "slot6_trim", 2.5f }, { "slot6_blend", 1.0f }, { "slot6_trim", 0.0f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " " + juce::String (row.value));
        log.clear();
        setParameter (processor, row.id, row.value);
        // No timer tick is run: the parameter change itself must trigger the repaint. More than
        // one is accepted.
        EXPECT_GE (log.wholeRepaints, 1);
    }
}
