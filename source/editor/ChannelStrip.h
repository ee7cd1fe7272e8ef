#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class CorvantaProcessor;

// The editor column of one compressor slot: On and Solo toggles, blend fader with its gain-reduction
// meter, trim knob and value texts. An unheard slot dims its controls and shows a contour pattern.
class ChannelStrip : public juce::Component,
                     public juce::Timer
{
public:
    ChannelStrip (CorvantaProcessor& processor, int slotIndex);
    ~ChannelStrip() override;

    // On, and either nothing soloed or this slot soloed.
    bool isActive() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    float getDisplayedGainReduction() const noexcept { return grDisplay; }
    float getPeakGainReduction() const noexcept { return grPeak; }
    juce::String blendValueText() const;
    juce::String trimValueText() const;

private:
    void buildContourPattern();

    CorvantaProcessor& processor;
    const int slotIndex;
    bool active = true;
    float grDisplay = 0.0f;
    float grPeak = 0.0f;

    juce::ToggleButton onButton { "On" };
    juce::ToggleButton soloButton { "Solo" };
    juce::Slider blendSlider;
    juce::Slider trimSlider;

    juce::Rectangle<int> blendArea;
    juce::Rectangle<int> meterArea;
    juce::Rectangle<int> peakTextArea;
    juce::Path contourRings;
    juce::Path accentRings;

    // Declared after the controls, so they are destroyed first.
    std::unique_ptr<juce::SliderParameterAttachment> blendAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> trimAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> enabledAttachment;

    JUCE_DECLARE_NON_COPYABLE (ChannelStrip)
};
