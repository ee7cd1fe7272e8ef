#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ChannelStrip.h"
#include "editor/GlobalRow.h"
#include "editor/RailFader.h"

#include <array>
#include <functional>
#include <memory>

class CorvantaProcessor;

// The editor's whole content, laid out once in a fixed 920 x 560 space that the editor scales: header,
// heavy rules, column separators, the seven slot columns, the PRE and OUT faders and the knob row.
class RootPanel : public juce::Component
{
public:
    // Called on a click on the maker credit.
    std::function<void()> onTitleClicked;

    explicit RootPanel (CorvantaProcessor& processor);
    ~RootPanel() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Where the version text and the maker credit start, and the credit's clickable box, for texts of
    // the given widths: the version ends at x 902, the credit 12 pixels before it.
    struct HeaderPlacement
    {
        float versionX = 0.0f;
        float creditX = 0.0f;
        juce::Rectangle<int> creditHitArea;
    };
    static HeaderPlacement placeHeader (float versionWidth, float creditWidth);

    juce::Rectangle<int> getTitleHitArea() const noexcept { return titleHitArea; }

private:
    std::array<std::unique_ptr<ChannelStrip>, 7> strips;
    std::unique_ptr<RailFader> preFader;
    std::unique_ptr<RailFader> outFader;
    std::unique_ptr<GlobalRow> globalRow;
    juce::Rectangle<int> titleHitArea;
    int stripTop = 0;
    int stripBottom = 0;

    JUCE_DECLARE_NON_COPYABLE (RootPanel)
};
