// The knob row and the rail faders: value texts, column geometry, the DeHarsh arcs and meter, and
// the return of every bound slider to its parameter's default.
#include "EditorTestSupport.h"

#include "editor/CorvantaEditor.h"
#include "editor/GlobalRow.h"
#include "editor/RailFader.h"

#include <cmath>

using namespace editortest;

namespace
{
// Expected texts use the Unicode minus U+2212, so a value text with an ASCII hyphen fails.
const juce::String minus = juce::String::charToString (0x2212);
const juce::String times = juce::String::charToString (0x00D7);

// A row at the fixed width of 884 on which the pixel positions in these tests rest. The processor
// is declared before the row because the row is built from it and has to be destroyed first.
struct Row884
{
    CorvantaProcessor processor;
    GlobalRow row { processor };
    Row884() { row.setBounds (0, 0, 884, 78); }

    // One timer tick after the audio thread left these peaks.
    void tick (float bandA, float bandB)
    {
        processor.deharshMeter[0].store (bandA);
        processor.deharshMeter[1].store (bandB);
        // Called directly, so a tick happens exactly when the test wants one and no message loop
        // has to run.
        row.timerCallback();
    }

    juce::Image arcs()
    {
        // The image starts transparent and only paintOverChildren draws on it, so alpha alone
        // shows where the arcs are; knobs and separators cannot interfere.
        juce::Image image (juce::Image::ARGB, 884, 78, true);
        juce::Graphics g (image);
        row.paintOverChildren (g);
        return image;
    }
};

// Alpha of the arc picture on the circle of the given radius around the DEHARSH knob (centre 829, 28).
int alphaAt (const juce::Image& image, float radius, float angle)
{
    // Angles run clockwise from twelve o'clock, hence sine for x and minus cosine for y: angle 0
    // at radius 12 gives (829, 16). The centre is that of the knob's 34-pixel square at (812, 11).
    const auto x = 829.0f + std::sin (angle) * radius;
    const auto y = 28.0f - std::cos (angle) * radius;
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y)).getAlpha();
}

// Serves as a measure of arc length: a longer arc adds more alpha, and 0 means that nothing was
// drawn.
juce::int64 totalAlpha (const juce::Image& image)
{
    juce::int64 sum = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getAlpha();
    return sum;
}

// 225 degrees clockwise from twelve o'clock, at the lower left. The whole travel used below,
// 4.7123895, is 270 degrees, so a full arc ends at the lower right.
constexpr float startAngle = 3.926991f;
constexpr float pi = 3.14159265f;
} // namespace

TEST (GlobalRow, ValueTexts)
{
    Row884 r;

    struct Row { const char* id; int knob; float value; juce::String text; };
    // Frequencies from 1000 Hz up show at most one decimal in kHz and drop a trailing zero: 2500
    // gives 2.5, while 2040 rounds to 2.0 and shows 2. "Off" belongs to the end value itself, so
    // 19990 still reads 20 kHz although 20000 reads Off.
    const Row rows[] = {
        { "pre_hpf",      0, 20.0f,    "Off" },
        { "pre_hpf",      0, 21.0f,    "21 Hz" },
        { "post_hpf",     4, 500.0f,   "500 Hz" },
        { "pre_lpf",      1, 20000.0f, "Off" },
        { "post_lpf",     5, 19990.0f, "20 kHz" },
        { "pre_lpf",      1, 2500.0f,  "2.5 kHz" },
        { "post_lpf",     5, 2040.0f,  "2 kHz" },
        { "pre_lpf",      1, 2000.0f,  "2 kHz" },
        { "attack_mult",  2, 1.0f,     times + "1.00" },
        { "release_mult", 3, 0.25f,    times + "0.25" },
        { "mix",          6, 1.0f,     "100%" },
        { "deharsh",      7, 0.0f,     "0%" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " at " + juce::String (row.value));
        setParameter (r.processor, row.id, row.value);
        EXPECT_EQ (r.row.valueText (row.knob), row.text);
    }
}

TEST (GlobalRow, ColumnsKnobsAndSeparatorsFor884)
{
    PinnedPalette light (PaletteChoice::light);
    Row884 r;

    // Eight columns of 884 / 8 = 110.5 pixels, each with a 34-pixel knob in its middle, so the
    // left edge is 110.5 * i + 38.25 rounded to the nearest pixel: 38.25 gives 38 and 148.75 gives
    // 149.
    const int knobX[] = { 38, 149, 259, 370, 480, 591, 701, 812 };
    ASSERT_EQ (r.row.getNumChildComponents(), 8);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (r.row.getChildComponent (i)->getBounds(), juce::Rectangle<int> (knobX[i], 11, 34, 34));
    }

    auto image = filledImage (884, 78, lightPalette.background);
    {
        // The inner scope ends the Graphics object before the pixels are read.
        juce::Graphics g (image);
        r.row.paint (g);
    }

    // Separators at the inner column edges only: 110, 221, 332, 442, 552, 663 and 774.
    const auto separator = lightPalette.background.overlaidWith (lightPalette.line);
    // Multiples of 110.5, with halves rounded to the even neighbour: 110.5 becomes 110, but 331.5
    // becomes 332. Rounding halves always up or always down would shift some of these lines by a
    // pixel.
    const int edges[] = { 110, 221, 332, 442, 552, 663, 774 };
    for (int x = 0; x < 884; ++x)
    {
        const auto isEdge = std::find (std::begin (edges), std::end (edges), x) != std::end (edges);
        SCOPED_TRACE (x);
        // Each x is checked, so a stray line between the edges fails as well as a missing one.
        EXPECT_TRUE (near (image.getPixelAt (x, 5), isEdge ? separator : lightPalette.background));
        if (isEdge)
        {
            // The bottom pixel row, which shows that the separator reaches the lower end of the
            // panel.
            EXPECT_TRUE (near (image.getPixelAt (x, 77), separator));
        }
    }
}

TEST (GlobalRow, DeharshArcsSweepWithTheMeter)
{
    PinnedPalette light (PaletteChoice::light);

    // Outer arc (band B) at radius 12, inner arc (band A) at radius 8; both start at the knob's minimum.
    {
        SCOPED_TRACE ("6 dB: half the travel, ending at twelve o'clock");
        Row884 r;
        // 12 dB covers the whole 4.712 radians, so 6 dB sweeps 2.356. Added to the start angle of
        // 3.927 that gives 6.283, a full turn, which is twelve o'clock again.
        r.tick (0.0f, 6.0f);
        const auto image = r.arcs();
        EXPECT_GT (alphaAt (image, 12.0f, startAngle + 0.2f), 200);
        EXPECT_GT (alphaAt (image, 12.0f, 2.0f * pi - 0.25f), 200);
        // The probes keep some distance from the arc's end because its edge is antialiased; 0.3
        // radians at radius 12 is about 3.6 pixels.
        EXPECT_LT (alphaAt (image, 12.0f, 2.0f * pi + 0.3f), 40);
        EXPECT_EQ (alphaAt (image, 8.0f, startAngle + 0.4f), 0);
    }
    {
        SCOPED_TRACE ("12 dB and more: the whole travel");
        Row884 r;
        // Band A is far above 12 dB and must stop at the same end as band B, not run on round the
        // knob.
        r.tick (30.0f, 12.0f);
        const auto image = r.arcs();
        const auto end = startAngle + 4.7123895f;
        EXPECT_GT (alphaAt (image, 12.0f, end - 0.2f), 200);
        EXPECT_LT (alphaAt (image, 12.0f, end + 0.35f), 40);
        // 0.6 * 255 = 153; the tolerance leaves room for antialiasing.
        EXPECT_NEAR (alphaAt (image, 8.0f, end - 0.3f), 153, 12);   // the inner arc at alpha 0.6
        EXPECT_LT (alphaAt (image, 8.0f, end + 0.5f), 40);
    }
    {
        SCOPED_TRACE ("0.02 dB: the 0.06-radian minimum; 0 draws nothing");
        Row884 tiny, atMinimum, longer, none;
        tiny.tick (0.0f, 0.02f);
        // Solves the sweep formula for the level whose arc is exactly 0.06 radians, about 0.153
        // dB. By proportion 0.02 dB would sweep only 0.008 radians, so equal pictures prove that
        // the minimum applies. The 0.3 dB of the next row sweeps 0.118 and must come out longer.
        atMinimum.tick (0.0f, 0.06f / 4.7123895f * 12.0f);
        longer.tick (0.0f, 0.3f);
        none.tick (0.0f, 0.0f);
        // Makes sure that the level was not snapped to 0 before the arc is judged; snapping starts
        // below 0.02.
        ASSERT_FLOAT_EQ (tiny.row.getMeterDisplay (1), 0.02f);

        const auto tinyArc = tiny.arcs();
        EXPECT_GT (totalAlpha (tinyArc), 0);
        EXPECT_TRUE (samePixels (tinyArc, atMinimum.arcs(), { 0, 0, 884, 78 }));
        EXPECT_GT (totalAlpha (longer.arcs()), totalAlpha (tinyArc));
        EXPECT_EQ (totalAlpha (none.arcs()), 0);
    }
}

TEST (GlobalRow, MeterTakesThePeaksAndDecays)
{
    Row884 r;
    RepaintLog log;
    log.attachTo (r.row);
    const juce::Rectangle<int> deharshKnob (812, 11, 34, 34);

    r.tick (3.0f, 5.0f);
    EXPECT_FLOAT_EQ (r.row.getMeterDisplay (0), 3.0f);
    EXPECT_FLOAT_EQ (r.row.getMeterDisplay (1), 5.0f);
    EXPECT_EQ (r.processor.deharshMeter[0].load(), 0.0f);   // taken, so the next peak starts afresh
    EXPECT_EQ (r.processor.deharshMeter[1].load(), 0.0f);
    // Both bands moved, yet there is one request and it covers just the knob. The repaint caused
    // by attaching the log is counted in wholeRepaints and does not show up here.
    EXPECT_EQ (log.areas, std::vector<juce::Rectangle<int>> { deharshKnob });

    // A smaller peak is followed by 0.2 a tick; a larger one is taken at once.
    r.tick (1.0f, 9.0f);
    // 3.0 + 0.2 * (1.0 - 3.0) = 2.6.
    EXPECT_NEAR (r.row.getMeterDisplay (0), 2.6f, 1.0e-5f);
    EXPECT_FLOAT_EQ (r.row.getMeterDisplay (1), 9.0f);

    // With nothing processed the values fall by 0.8 a tick and snap to exactly 0 below 0.02.
    bool snapped = false;
    // From 2.6, band A drops below 0.02 on the 22nd tick, and band B, from 9.0, on the 28th, so
    // 100 ticks bring both to rest. The factor 0.8 is the same following rule with a peak of 0.
    for (int n = 0; n < 100; ++n)
    {
        const auto a0 = r.row.getMeterDisplay (0);
        r.row.timerCallback();
        const auto a = r.row.getMeterDisplay (0);
        if (a0 * 0.8f >= 0.02f) EXPECT_NEAR (a, a0 * 0.8f, 1.0e-5f);
        else { EXPECT_EQ (a, 0.0f); snapped = true; }
    }
    EXPECT_TRUE (snapped);
    EXPECT_EQ (r.row.getMeterDisplay (1), 0.0f);

    // Still at 0: nothing to repaint.
    log.clear();
    r.row.timerCallback();
    EXPECT_TRUE (log.areas.empty());
    EXPECT_EQ (log.wholeRepaints, 0);
}

TEST (RailFader, ValueTextsAndRailProperties)
{
    CorvantaProcessor processor;
    RailFader fader (processor, "pre_gain", "PRE");
    fader.setBounds (0, 0, 57, 418);

    auto* slider = dynamic_cast<juce::Slider*> (fader.getChildComponent (0));
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getBounds(), juce::Rectangle<int> (0, 76, 57, 234));
    EXPECT_TRUE (static_cast<bool> (slider->getProperties()["rail"]));
    EXPECT_EQ (static_cast<int> (slider->getProperties()["ticks"]), 7);

    struct Row { float value; juce::String text; };
    // Positive values carry a plus sign and zero has none; negative zero must not show a minus
    // either.
    const Row rows[] = {
        { 0.0f, "0.0" }, { 6.0f, "+6.0" }, { -18.0f, minus + "18.0" }, { 18.0f, "+18.0" }, { -0.0f, "0.0" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        setParameter (processor, "pre_gain", row.value);
        EXPECT_EQ (fader.valueText(), row.text);
    }
}

TEST (EditorSliders, DoubleClickAndAltClickReturnEveryParameterToItsDefault)
{
    CorvantaProcessor processor;
    CorvantaEditor editor (processor);
    const auto sliders = descendantsOfType<juce::Slider> (editor);
    // 24 in all: the two rail faders, the eight knobs of the row and fourteen sliders elsewhere in
    // the editor. A slider added or removed has to be reflected here.
    ASSERT_EQ (sliders.size(), 7u * 2u + 2u + 8u);

    auto moveEveryParameterOffItsDefault = [&]
    {
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (dynamic_cast<juce::AudioParameterBool*> (ranged) == nullptr)
                    ranged->setValueNotifyingHost (ranged->getDefaultValue() > 0.5f ? 0.2f : 0.8f);
    };

    auto expectAllAtDefault = [&] (const char* how)
    {
        SCOPED_TRACE (how);
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            {
                SCOPED_TRACE (ranged->getParameterID());
                // Covers the bools too, which were never moved. Another ranged parameter without a
                // slider would stay off its default and fail here.
                EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1.0e-6f);
            }
    };

    moveEveryParameterOffItsDefault();
    for (auto* slider : sliders)
        slider->mouseDoubleClick (mouseEventAt (*slider, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    expectAllAtDefault ("double-click");

    // The double-clicks have already restored everything; without moving the values again the
    // alt-click pass would prove nothing.
    moveEveryParameterOffItsDefault();
    const auto altClick = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    for (auto* slider : sliders)
    {
        slider->mouseDown (mouseEventAt (*slider, { 5.0f, 5.0f }, altClick));
        slider->mouseUp (mouseEventAt (*slider, { 5.0f, 5.0f }, altClick));
    }
    expectAllAtDefault ("alt-click");
}

TEST (GlobalRow, TimerRepaintsTheDeharshKnobOnlyWhenABandMovesPastTheThreshold)
{
    Row884 r;
    RepaintLog log;
    log.attachTo (r.row);
    const juce::Rectangle<int> deharshKnob (812, 11, 34, 34);

    // Band A follows a smaller peak by 0.2 of the gap; band B is held where it is.
    struct Step { const char* name; float bandA, bandB; bool repaint; };
    // The steps build on each other, so their order matters. Band A goes from 1.0 to 0.996 with
    // the second step, a move of 0.004, and to 0.9908 with the third, a move of 0.0052; the
    // threshold lies between the two. In the fourth step A moves by less than 0.001, so the
    // repaint comes from band B's rise of 0.01.
    const Step steps[] = {
        { "both rise to 1 dB",            1.0f,  1.0f, true },
        { "A moves 0.004: not enough",    0.98f, 1.0f, false },
        { "A moves 0.0052: repainted",    0.97f, 1.0f, true },
        { "B rises a little",             0.99f, 1.01f, true },
        { "nothing moves",                0.99f, 1.01f, false },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        // Also discards the whole repaint that attaching caused, which would break the zero
        // expected below.
        log.clear();
        r.tick (step.bandA, step.bandB);
        EXPECT_EQ (log.areas, step.repaint ? std::vector<juce::Rectangle<int>> { deharshKnob }
                                           : std::vector<juce::Rectangle<int>> {});
        EXPECT_EQ (log.wholeRepaints, 0);
    }
}

TEST (EditorControls, AKnobOrFaderChangeRepaintsItsWholePanel)
{
    CorvantaProcessor processor;
    GlobalRow row (processor);
    RailFader pre (processor, "pre_gain", "PRE"), out (processor, "output_gain", "OUT");
    RepaintLog rowLog, preLog, outLog;
    rowLog.attachTo (row);
    preLog.attachTo (pre);
    outLog.attachTo (out);

    struct Row { const char* id; float value; RepaintLog* log; };
    const Row rows[] = {
        { "pre_hpf", 120.0f, &rowLog },     { "pre_lpf", 8000.0f, &rowLog },  { "attack_mult", 2.0f, &rowLog },
        { "release_mult", 0.5f, &rowLog },  { "post_hpf", 60.0f, &rowLog },   { "post_lpf", 12000.0f, &rowLog },
        { "mix", 0.3f, &rowLog },           { "deharsh", 0.6f, &rowLog },
        { "pre_gain", 6.0f, &preLog },      { "output_gain", -4.5f, &outLog },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        for (auto* log : { &rowLog, &preLog, &outLog })
            log->clear();
        // The counts are read right after this call and no messages are pumped, so the panel has
        // to request its repaint during the change itself.
        setParameter (processor, row.id, row.value);
        // More than one request is fine for the panel that owns the control, but the other two
        // must stay at exactly 0.
        EXPECT_GE (row.log->wholeRepaints, 1);
        for (auto* log : { &rowLog, &preLog, &outLog })
            if (log != row.log)
            {
                EXPECT_EQ (log->wholeRepaints, 0);
            }
    }
}
