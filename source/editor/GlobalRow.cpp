/*
 * Lays out eight equal cells, each with a rotary slider bound to a parameter and its value and
 * caption painted below. Slider changes repaint the row, which reads the values afresh.
 * Separately, a timer collects the meter readings from the processor, smooths them into
 * meterDisplay and repaints just the DEHARSH knob, where they appear as arcs on top of the slider.
 */
#include "editor/GlobalRow.h"

#include "editor/Drawing.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "engine/CorvantaProcessor.h"

#include <cmath>

namespace
{
struct KnobSpec
{
    const char* parameterID;
    const char* caption;
    KnobFormat format;
};

// Table order is the order on screen from left to right, and deharshKnob indexes into it, so
// moving the last row means changing that constant too.
constexpr KnobSpec knobTable[GlobalRow::numKnobs] = {
    { ParamIds::preHpf,      "PRE HPF",  KnobFormat::frequency },
    { ParamIds::preLpf,      "PRE LPF",  KnobFormat::frequency },
    { ParamIds::attackMult,  "ATK",      KnobFormat::multiplier },
    { ParamIds::releaseMult, "REL",      KnobFormat::multiplier },
    { ParamIds::postHpf,     "POST HPF", KnobFormat::frequency },
    { ParamIds::postLpf,     "POST LPF", KnobFormat::frequency },
    { ParamIds::mix,         "MIX",      KnobFormat::percent },
    { ParamIds::deharsh,     "DEHARSH",  KnobFormat::percent },
};

constexpr int deharshKnob = 7;
// Start and travel of the rotary range set in setupRotaryKnob; they must agree for an arc to line
// up with the knob's own sweep.
constexpr float arcStartAngle = 3.926991f;
constexpr float knobTravel = 4.7123895f;
} // namespace

GlobalRow::GlobalRow (CorvantaProcessor& p)
    : processor (p)
{
    for (int i = 0; i < numKnobs; ++i)
    {
        auto& knob = knobs[i];
        knob.label = knobTable[i].caption;
        knob.format = knobTable[i].format;
        setupRotaryKnob (knob.slider);
        // The whole row is repainted because the value text lies outside the slider's bounds.
        knob.slider.onValueChange = [this] { repaint(); };

        if (auto* parameter = processor.valueTreeState.getParameter (knobTable[i].parameterID))
        {
            // getDefaultValue is normalised, while the slider works in the parameter's own units,
            // hence the conversion. The clamp keeps its input within 0 to 1.
            const auto normalisedDefault = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());
            knob.slider.setDoubleClickReturnValue (true, static_cast<double> (parameter->convertFrom0to1 (normalisedDefault)));
            // The attachment refers to the slider, so Knob declares it after the slider and it is
            // destroyed first. If the parameter is not found, the knob is still shown but controls
            // nothing.
            knob.attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, knob.slider);
        }

        addAndMakeVisible (knob.slider);
    }

    startTimer (33);
}

GlobalRow::~GlobalRow()
{
    stopTimer();
}

juce::String GlobalRow::valueText (int index) const
{
    const auto& knob = knobs[index];
    const auto v = knob.slider.getValue();

    switch (knob.format)
    {
        case KnobFormat::frequency:
        {
            // High-pass knobs (starting below 100 Hz) are off at their bottom end, low-pass knobs at their top.
            const auto minimum = knob.slider.getMinimum();
            // The margins let a knob read Off without sitting exactly on its end: with a minimum
            // of 20, anything up to 20.5 counts.
            const auto off = minimum < 100.0 ? v <= minimum + 0.5 : v >= knob.slider.getMaximum() - 5.0;
            return off ? juce::String ("Off") : formatFrequency (static_cast<float> (v));
        }
        case KnobFormat::percent:    return formatPercent (v);
        case KnobFormat::multiplier: return formatMultiplier (v);
    }

    return {};
}

void GlobalRow::resized()
{
    // An eighth of the width, tied to numKnobs being 8. At width 884 a cell is 110.5 wide and the
    // first 34 pixel knob starts at 55 - 17 = 38.
    const auto a = static_cast<float> (getWidth()) * 0.125f;

    for (int i = 0; i < numKnobs; ++i)
        knobs[i].slider.setBounds (juce::roundToInt ((static_cast<float> (i) + 0.5f) * a) - 17, 11, 34, 34);
}

void GlobalRow::paint (juce::Graphics& g)
{
    const auto& palette = currentPalette();
    const auto a = static_cast<float> (getWidth()) * 0.125f;
    const auto h = getHeight();

    for (int i = 0; i < numKnobs; ++i)
    {
        // Both edges are rounded from the same formula, so one cell ends exactly where the next
        // begins, even when the cell width is fractional.
        const auto x0 = juce::roundToInt (static_cast<float> (i) * a);
        const auto x1 = juce::roundToInt (static_cast<float> (i + 1) * a);

        if (i > 0)
        {
            g.setColour (palette.line);
            g.fillRect (x0, 0, 1, h);
        }

        drawValueText (g, valueText (i), { x0, 48, x1 - x0, 14 }, false);
        drawSmallCaps (g, knobs[i].label, { x0, 63, x1 - x0, 11 });
    }
}

// Runs after the children have painted, so the arcs lie above the slider. With a 34 pixel knob rr
// is 16, giving an outer arc of radius 12 for band 1 and a fainter inner one of radius 8 for band
// 0. A reading of 6 sweeps half the travel.
void GlobalRow::paintOverChildren (juce::Graphics& g)
{
    const auto bounds = knobs[deharshKnob].slider.getBounds().toFloat();
    const auto cx = bounds.getX() + bounds.getWidth() * 0.5f;
    const auto cy = bounds.getY() + bounds.getHeight() * 0.5f;
    const auto rr = (juce::jmin (bounds.getWidth(), bounds.getHeight()) - 2.0f) * 0.5f;
    const auto accent = currentPalette().accent;

    struct Arc { float value, radius, alpha; };
    const Arc arcs[] = { { meterDisplay[1], rr - 4.0f, 1.0f }, { meterDisplay[0], rr - 8.0f, 0.6f } };

    for (const auto& arc : arcs)
    {
        // Needed because of the minimum arc length below: a band at rest would otherwise still
        // show a stub.
        if (arc.value <= 0.0f)
            continue;

        // 12 dB sweeps the knob's whole travel; the shortest visible arc is 0.06 radians.
        const auto sweep = juce::jlimit (0.0f, 1.0f, arc.value / 12.0f) * knobTravel;
        const auto end = juce::jmax (sweep, 0.06f) + arcStartAngle;

        juce::Path path;
        path.addCentredArc (cx, cy, arc.radius, arc.radius, 0.0f, arcStartAngle, end, true);
        g.setColour (accent.withAlpha (arc.alpha));
        g.strokePath (path, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
}

void GlobalRow::timerCallback()
{
    bool changed = false;

    for (int j = 0; j < 2; ++j)
    {
        // Reading and resetting in one step means a value stored between the two cannot be lost.
        const auto v = processor.deharshMeter[(size_t) j].exchange (0.0f);
        const auto old = meterDisplay[j];
        // Rises at once and falls by a fifth of the gap per tick: from 10 with no new reading it
        // shows 8, then 6.4.
        auto next = v > old ? v : old + (v - old) * 0.2f;

        // Ends the decay, which would otherwise only creep towards zero. Stored values are thus 0
        // or at least 0.02, so the final drop always passes the change test below.
        if (next < 0.02f)
            next = 0.0f;

        meterDisplay[j] = next;
        changed = changed || std::abs (next - old) > 0.005f;
    }

    if (changed)
        repaint (knobs[deharshKnob].slider.getBounds());
}
