#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class CorvantaProcessor;

// A captioned vertical gain fader drawn as a rail (seven ticks, narrow thumb) with its value in dB.
class RailFader : public juce::Component
{
public:
    RailFader (CorvantaProcessor& processor, const juce::String& paramID, const juce::String& caption);
    ~RailFader() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The text under the fader: the value in dB, without unit.
    juce::String valueText() const;

private:
    juce::String caption;
    juce::Slider slider;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (RailFader)
};
