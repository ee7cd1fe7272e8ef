/*
 * Draws the editor's buttons, toggles and sliders in place of JUCE's stock look. Colours come from
 * currentPalette() on each call, so a repaint is enough to follow a theme change. Variations
 * travel as named properties on the component: ChannelStrip sets "solo" on its Solo button and
 * "dim" on its sliders, and the drawing methods read them back with defaults for components that
 * lack them.
 */
#include "editor/CorvantaLNF.h"

#include "editor/Drawing.h"
#include "editor/Palette.h"

#include <cmath>

namespace
{
// These names must match the strings used where the properties are set; a mismatch silently gives
// the default.
const juce::Identifier soloProperty ("solo");
const juce::Identifier railProperty ("rail");
const juce::Identifier ticksProperty ("ticks");
const juce::Identifier dimProperty ("dim");

bool boolProperty (const juce::Component& component, const juce::Identifier& name)
{
    return static_cast<bool> (component.getProperties().getWithDefault (name, false));
}
} // namespace

CorvantaLNF::CorvantaLNF()
    : fonts (EmbeddedFonts::getShared())
{
}

CorvantaLNF::~CorvantaLNF() = default;

void CorvantaLNF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto& palette = currentPalette();
    const auto bounds = button.getLocalBounds().toFloat();

    // Hover and press look the same; the colour JUCE passes in is ignored in favour of the
    // palette.
    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        g.setColour (palette.line);
        g.fillRect (bounds);
    }

    g.setColour (button.isEnabled() ? palette.text : palette.lineStrong);
    g.drawRect (bounds, 1.0f);
}

void CorvantaLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto& palette = currentPalette();
    g.setColour (button.isEnabled() ? palette.text : palette.textMuted);
    g.setFont (uiFont (11.5f, "Medium"));
    g.drawText (button.getButtonText(), button.getLocalBounds().toFloat(), juce::Justification::centred, true);
}

void CorvantaLNF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto solo = boolProperty (button, soloProperty);
    const auto on = button.getToggleState();

    // A solo toggle switches between outline and accent, other toggles between off and solid ink.
    const auto type = solo ? (on ? ChipType::solidAccent : ChipType::outlineInk)
                           : (on ? ChipType::solidInk : ChipType::off);

    drawChip (g, button.getLocalBounds().toFloat(), button.getButtonText(), type);
}

void CorvantaLNF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto& palette = currentPalette();
    const auto rail = boolProperty (slider, railProperty);
    const auto dim = boolProperty (slider, dimProperty);
    // The count must not be 1, because the tick spacing divides by n - 1.
    const auto n = static_cast<int> (slider.getProperties().getWithDefault (ticksProperty, 5));

    const auto cx = std::round (static_cast<float> (x) + static_cast<float> (width) * 0.5f);
    const auto top = static_cast<float> (y) + 6.0f;
    const auto bottom = static_cast<float> (y + height) - 6.0f;

    g.setColour (dim ? palette.lineStrong : palette.text);
    g.fillRect (juce::Rectangle<float> (cx - 0.5f, top, 1.0f, bottom - top));

    g.setColour (palette.lineStrong);

    for (int i = 0; i < n; ++i)
    {
        // Spreads the ticks from end to end: with y = 0 and a height of 200 the track runs from 6
        // to 194, and five ticks fall at 6, 53, 100, 147 and 194.
        const auto ty = std::round (static_cast<float> (i) * (bottom - top) / static_cast<float> (n - 1) + top);
        // On a rail the middle tick is 20 px wide instead of 12; for five ticks that is i = 2.
        const auto half = (rail && i == n / 2) ? 10.0f : 6.0f;
        g.fillRect (juce::Rectangle<float> (cx - half, ty - 0.5f, 2.0f * half, 1.0f));
    }

    // The thumb stays on the track, even where the travel runs past its ends.
    const auto thumbWidth = rail ? 26.0f : 34.0f;
    const auto c = std::round (juce::jlimit (top, bottom, sliderPos));
    g.setColour (dim ? palette.textMuted : palette.text);
    // Reaches 5 px either side of c, so at the track's ends the thumb still lies 1 px inside the
    // given area.
    g.fillRect (juce::Rectangle<float> (cx - thumbWidth / 2.0f, c - 5.0f, thumbWidth, 10.0f));
}

// JUCE's default layout shortens a vertical slider's travel by this much at both ends.
// drawLinearSlider insets its track by 6 px more, so the position it receives can lie beyond the
// track.
int CorvantaLNF::getSliderThumbRadius (juce::Slider&)
{
    return 6;
}

void CorvantaLNF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                    float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                    juce::Slider& slider)
{
    const auto& palette = currentPalette();
    // The 2 px taken off keep the outline inside the bounds: a 30 px square gives a 28 px circle.
    const auto d = static_cast<float> (juce::jmin (width, height) - 2);
    const auto cx = static_cast<float> (x) + static_cast<float> (width) / 2.0f;
    const auto cy = static_cast<float> (y) + static_cast<float> (height) / 2.0f;

    g.setColour (boolProperty (slider, dimProperty) ? palette.textMuted : palette.text);
    g.drawEllipse (cx - d / 2.0f, cy - d / 2.0f, d, d, 1.0f);

    // JUCE's angles: 0 points straight up and they grow clockwise.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    // Stops the pointer 3 px short of the circle, so a 28 px circle gets an 11 px pointer.
    const auto length = d / 2.0f - 3.0f;
    // Screen y grows downwards, hence the minus before the cosine: angle 0 ends straight above the
    // centre, and a quarter turn ends to its right.
    g.drawLine (cx, cy, cx + std::sin (angle) * length, cy - std::cos (angle) * length, 2.0f);
}
