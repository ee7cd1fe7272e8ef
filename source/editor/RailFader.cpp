/*
 * Stacks a caption, a vertical slider and a dB readout in one column. The slider is a child bound
 * to a parameter, and each change of its value repaints the component so that the readout follows.
 */
#include "editor/RailFader.h"

#include "editor/Drawing.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "engine/CorvantaProcessor.h"

RailFader::RailFader (CorvantaProcessor& processor, const juce::String& paramID, const juce::String& captionText)
    : caption (captionText)
{
    setupLinearVertical (slider);
    slider.setDoubleClickReturnValue (true, 0.0);
    // These properties are how the look-and-feel learns to draw this slider as a rail with seven
    // ticks.
    slider.getProperties().set ("rail", true);
    slider.getProperties().set ("ticks", 7);
    slider.onValueChange = [this] { repaint(); };

    if (auto* parameter = processor.valueTreeState.getParameter (paramID))
        attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider);
    else
        jassertfalse;

    addAndMakeVisible (slider);
}

RailFader::~RailFader() = default;

juce::String RailFader::valueText() const
{
    return formatDb (static_cast<float> (slider.getValue()));
}

void RailFader::resized()
{
    // Leaves 76 pixels above and 108 below. At height 418 the slider ends at 310, and the texts
    // painted from h - 102 and h - 87 start at 316 and 331.
    slider.setBounds (0, 76, getWidth(), getHeight() - 184);
}

void RailFader::paint (juce::Graphics& g)
{
    const auto& palette = currentPalette();
    const auto w = getWidth();
    const auto h = getHeight();

    const auto font = titleFont (11.0f);
    const auto x = static_cast<float> (w) / 2.0f - measureTrackedText (font, caption, 0.0f) / 2.0f;
    const auto ascent = font.getAscent();
    // The same centring as baselineFor, around a fixed line at y 32.
    const auto baseline = 32.0f + (ascent - (font.getHeight() - ascent)) / 2.0f;
    drawTrackedText (g, caption, font, x, baseline, palette.text, 0.0f);

    drawValueText (g, valueText(), { 0, h - 102, w, 14 }, false);
    drawSmallCaps (g, "DB", { 0, h - 87, w, 11 });
}
