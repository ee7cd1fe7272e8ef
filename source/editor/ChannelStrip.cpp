/*
 * Shows and controls one compressor slot. Blend, trim and On are tied to processor parameters by
 * attachments, while Solo is read from and written to the processor's slotSolo flags directly. A
 * timer running about 30 times a second polls those flags and the slot's gain reduction, smooths
 * the reading and repaints just the parts that changed. Painting works from the state the timer
 * cached and from the rectangles and contour paths that resized() prepares, so a layout has to
 * come before the first useful paint.
 */
#include "editor/ChannelStrip.h"

#include "editor/Drawing.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "engine/CorvantaProcessor.h"

#include <cmath>

namespace
{
// The id must name a registered parameter, since the result is dereferenced; the assertion checks
// this in debug builds.
juce::RangedAudioParameter& parameterFor (CorvantaProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}
} // namespace

// The slot number indexes the processor's slots and solo flags without a range check, so the
// caller must pass a valid one.
ChannelStrip::ChannelStrip (CorvantaProcessor& p, int slot)
    : processor (p), slotIndex (slot)
{
    setupLinearVertical (blendSlider);
    blendSlider.setDoubleClickReturnValue (true, 1.0);
    // The strip draws the value text itself, outside the slider's bounds, so a slider change has
    // to repaint the strip too.
    blendSlider.onValueChange = [this] { repaint(); };
    blendAttachment = std::make_unique<juce::SliderParameterAttachment> (parameterFor (processor, slotParamId (slotIndex, ParamIds::blendSuffix)), blendSlider);

    setupRotaryKnob (trimSlider);
    trimSlider.setDoubleClickReturnValue (true, 0.0);
    trimSlider.onValueChange = [this] { repaint(); };
    trimAttachment = std::make_unique<juce::SliderParameterAttachment> (parameterFor (processor, slotParamId (slotIndex, ParamIds::trimSuffix)), trimSlider);

    enabledAttachment = std::make_unique<juce::ButtonParameterAttachment> (parameterFor (processor, slotParamId (slotIndex, ParamIds::enabledSuffix)), onButton);

    // CorvantaLNF reads this property to draw the button in its solo colours.
    soloButton.getProperties().set ("solo", true);
    // Solo has no attachment, so a new strip picks up the processor's current flag here, without a
    // notification that would write it back.
    soloButton.setToggleState (processor.slotSolo[(size_t) slotIndex].load(), juce::dontSendNotification);
    soloButton.onClick = [this] { processor.slotSolo[(size_t) slotIndex].store (soloButton.getToggleState()); };

    addAndMakeVisible (onButton);
    addAndMakeVisible (soloButton);
    addAndMakeVisible (blendSlider);
    addAndMakeVisible (trimSlider);

    // The first pass always sees a change, so it sets "dim" on both sliders.
    active = ! isActive();
    timerCallback();
    startTimer (33);
}

ChannelStrip::~ChannelStrip()
{
    // Stopped before the members that the callback uses are destroyed.
    stopTimer();
}

bool ChannelStrip::isActive() const
{
    if (! onButton.getToggleState())
        return false;

    // A solo on another slot changes this result without any message to this strip, which is why
    // the timer polls it. With slot 0 alone soloed, slot 2 is inactive even when it is on.
    bool anySolo = false;

    for (const auto& solo : processor.slotSolo)
        anySolo = anySolo || solo.load();

    return ! anySolo || processor.slotSolo[(size_t) slotIndex].load();
}

void ChannelStrip::timerCallback()
{
    const auto a = isActive();

    // Repainting the whole strip also redraws the sliders, which pick up the new "dim" value.
    if (a != active)
    {
        active = a;
        blendSlider.getProperties().set ("dim", ! active);
        trimSlider.getProperties().set ("dim", ! active);
        repaint();
    }

    // Relaxed order is enough for a single number used for display. An inactive strip aims at 0,
    // so its readings decay instead of freezing.
    const auto gr = active ? processor.slots[(size_t) slotIndex]->grDb.load (std::memory_order_relaxed) : 0.0f;
    const auto d0 = grDisplay;
    const auto p0 = grPeak;

    // Moves 35% of the remaining distance per tick: a jump from 0 to 6 dB shows 2.1, then 3.465.
    // The cut to zero ends the endless tail, and its step of at least 0.02 is large enough to
    // trigger the meter repaint below.
    grDisplay = d0 + (gr - d0) * 0.35f;
    if (grDisplay < 0.02f)
        grDisplay = 0.0f;

    // Rises at once and falls by 6% of the gap per tick: from 6 dB with no reduction it goes to
    // 5.64, then about 5.30.
    grPeak = gr > p0 ? gr : p0 + (gr - p0) * 0.06f;
    if (grPeak < 0.05f)
        grPeak = 0.0f;

    if (std::abs (grDisplay - d0) > 0.01f)
        repaint (meterArea);

    // The text has one decimal, so it is redrawn when the rounded tenth changes.
    if (juce::roundToInt (grPeak * 10.0f) != juce::roundToInt (p0 * 10.0f))
        repaint (peakTextArea);
}

void ChannelStrip::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    peakTextArea = { w / 2, 9, w / 2 - 10, 13 };
    onButton.setBounds (10, 48, w - 64, 18);
    soloButton.setBounds (w - 50, 48, 40, 18);
    // Leaves 76 px above and 108 px below for the texts, buttons and trim knob.
    blendArea = { 10, 76, w - 20, h - 184 };
    blendSlider.setBounds (blendArea);
    meterArea = { w - 23, blendArea.getY() + 6, 3, blendArea.getHeight() - 12 };
    trimSlider.setBounds ((w - 30) / 2, h - 64, 30, 30);

    // Uses blendArea, so it has to follow the assignment above.
    buildContourPattern();
}

void ChannelStrip::buildContourPattern()
{
    contourRings.clear();
    accentRings.clear();

    constexpr float twoPi = 6.2831855f;
    constexpr int numHarmonics = 6;

    // A fixed seed per slot: the same pattern after every resize, a different one for each slot.
    juce::Random random (slotIndex * 131 + 7);
    float phase[numHarmonics], amp[numHarmonics];

    for (int k = 0; k < numHarmonics; ++k)
    {
        phase[k] = random.nextFloat() * twoPi;
        // Each amplitude is below 0.14, so six harmonics sum to less than 0.84 and the radius
        // factor r stays above 0.16. No ring can fold through the centre.
        amp[k] = random.nextFloat() * 0.09f + 0.05f;
    }

    const auto W = static_cast<float> (blendArea.getWidth());
    const auto H = static_cast<float> (blendArea.getHeight());
    const auto cx = static_cast<float> (blendArea.getX()) + W * 0.5f;
    const auto cy = static_cast<float> (blendArea.getY()) + H * 0.5f;

    for (int e = 1; e <= 13; ++e)
    {
        const auto ef = static_cast<float> (e);
        // Shifts the harmonics a little further on each ring, so neighbouring rings differ
        // gradually in shape.
        const auto U = 0.11f * ef;
        // The outer rings outgrow the area: ring 13 has a mean half-width of 0.572 W. paint()
        // clips them.
        const auto kx = 0.044f * ef;
        const auto ky = 0.04f * ef;
        // Rings 4, 8 and 12 go into the path that is stroked more strongly.
        auto& rings = (e % 4 == 0) ? accentRings : contourRings;

        for (int i = 0; i <= 72; ++i)
        {
            // The last step reaches a full turn, where the whole-number harmonics return to their
            // starting values, so the ring meets itself.
            const auto theta = static_cast<float> (i) / 72.0f * twoPi;
            float sum = 0.0f;

            for (int k = 0; k < numHarmonics; ++k)
                sum += amp[k] * std::sin (static_cast<float> (k + 1) * theta + phase[k] + U);

            const auto r = 1.0f + sum;
            const auto x = cx + std::cos (theta) * (kx * r * W);
            const auto y = cy + std::sin (theta) * (ky * r * H);

            if (i == 0)
                rings.startNewSubPath (x, y);
            else
                rings.lineTo (x, y);
        }

        rings.closeSubPath();
    }
}

juce::String ChannelStrip::blendValueText() const
{
    return formatPercent (blendSlider.getValue());
}

juce::String ChannelStrip::trimValueText() const
{
    return formatDb (static_cast<float> (trimSlider.getValue())) + " dB";
}

void ChannelStrip::paint (juce::Graphics& g)
{
    const auto& palette = currentPalette();
    const auto w = getWidth();
    const auto h = getHeight();

    g.setColour (palette.textMuted);
    g.setFont (uiFont (10.5f, "Regular"));
    g.drawText (juce::String (slotIndex + 1).paddedLeft ('0', 2), juce::Rectangle<int> (10, 9, 30, 13),
                juce::Justification::centredLeft, true);

    // The peak is stored as a positive amount of reduction; the minus sign is added for display.
    if (grPeak >= 0.1f)
    {
        g.setColour (palette.accent);
        g.setFont (uiFont (10.5f, "Medium"));
        g.drawText (minusSign + juce::String (static_cast<double> (grPeak), 1), peakTextArea,
                    juce::Justification::centredRight, true);
    }

    const auto nameFont = titleFont (12.0f);
    const auto ascent = nameFont.getAscent();
    // Centres the text line on y = 32. With an ascent of 9 and a descent of 3 the baseline is 35,
    // and the text spans 26 to 38.
    const auto nameBaseline = 32.0f + (ascent - (nameFont.getHeight() - ascent)) / 2.0f;
    drawTrackedText (g, processor.slots[(size_t) slotIndex]->getDisplayName().toUpperCase(), nameFont,
                     10.0f, nameBaseline, active ? palette.text : palette.textMuted, 0.0f);

    if (active)
    {
        const auto meter = meterArea.toFloat();
        g.setColour (palette.line);
        g.fillRect (juce::Rectangle<float> (meter.getX() + 1.0f, meter.getY(), 1.0f, meter.getHeight()));

        auto fill = grDisplay / 18.0f;

        if (fill >= 0.0f)
        {
            fill = juce::jmin (fill, 1.0f);

            // The bar hangs from the top of the column; 18 dB fills it.
            if (fill > 0.005f)
            {
                g.setColour (palette.accent);
                g.fillRect (juce::Rectangle<float> (meter.getX(), meter.getY(), meter.getWidth(),
                                                    juce::jmax (0.0f, fill * meter.getHeight())));
            }
        }
    }
    else
    {
        // Restores the clip at the end of this block, so the texts below are not cut off.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (blendArea);
        // The cast picks the 0 to 255 overload of withAlpha; the float one expects 0 to 1. 41 is
        // about 16% opacity, and the 102 below is 40%.
        g.setColour (palette.text.withAlpha (static_cast<juce::uint8> (41)));
        g.strokePath (contourRings, juce::PathStrokeType (0.6f));
        g.setColour (palette.text.withAlpha (static_cast<juce::uint8> (102)));
        g.strokePath (accentRings, juce::PathStrokeType (0.6f));
    }

    drawValueText (g, blendValueText(), { 0, h - 102, w, 14 }, ! active);
    drawSmallCaps (g, "BLEND", { 0, h - 87, w, 11 });

    g.setColour (palette.line);
    g.fillRect (10, h - 72, w - 20, 1);

    drawValueText (g, trimValueText(), { 0, h - 31, w, 14 }, ! active);
    drawSmallCaps (g, "TRIM", { 0, h - 16, w, 11 });
}
