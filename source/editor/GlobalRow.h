#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class CorvantaProcessor;

// How a knob's value is written under it.
enum class KnobFormat
{
    frequency,
    percent,
    multiplier
};

// The eight global knobs below the slot columns, with the two DeHarsh band meters drawn as arcs around
// the DEHARSH knob.
class GlobalRow : public juce::Component,
                  public juce::Timer
{
public:
    explicit GlobalRow (CorvantaProcessor& processor);
    ~GlobalRow() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int numKnobs = 8;

    // The text under knob index, from its current value.
    juce::String valueText (int index) const;
    float getMeterDisplay (int band) const noexcept { return meterDisplay[band]; }

private:
    struct Knob
    {
        juce::Slider slider { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
        juce::String label;
        KnobFormat format = KnobFormat::percent;
        std::unique_ptr<juce::SliderParameterAttachment> attachment;
    };

    CorvantaProcessor& processor;
    float meterDisplay[2] = { 0.0f, 0.0f };
    Knob knobs[numKnobs];

    JUCE_DECLARE_NON_COPYABLE (GlobalRow)
};
