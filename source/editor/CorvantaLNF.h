#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Fonts.h"

#include <memory>

// Flat, square-cornered buttons and sliders. Components steer it through the properties "solo", "rail",
// "ticks" and "dim", read again at every draw; colours come from the current palette at every draw.
class CorvantaLNF : public juce::LookAndFeel_V4
{
public:
    CorvantaLNF();
    ~CorvantaLNF() override;

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle style, juce::Slider& slider) override;
    int getSliderThumbRadius (juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

private:
    // Never read while drawing: holding it keeps the shared title typeface alive.
    std::shared_ptr<EmbeddedFonts> fonts;

    JUCE_DECLARE_NON_COPYABLE (CorvantaLNF)
};
