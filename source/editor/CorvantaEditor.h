#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/CorvantaLNF.h"
#include "editor/RootPanel.h"

class CorvantaProcessor;

// The plug-in window: one RootPanel laid out in a fixed 920 x 560 space, scaled uniformly into the
// window and centred, with background bars where the proportions differ.
class CorvantaEditor : public juce::AudioProcessorEditor,
                       public juce::DarkModeSettingListener
{
public:
    explicit CorvantaEditor (CorvantaProcessor& processorToShow);
    ~CorvantaEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void darkModeSettingChanged() override;

private:
    // Declared first so it outlives every panel that draws through it.
    CorvantaLNF lnf;
    RootPanel rootPanel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvantaEditor)
};
