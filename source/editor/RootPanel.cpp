#include "editor/RootPanel.h"

#include "editor/BuildInfo.h"
#include "editor/Drawing.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "engine/CorvantaProcessor.h"

RootPanel::RootPanel (CorvantaProcessor& processor)
{
    for (int i = 0; i < (int) strips.size(); ++i)
    {
        strips[(size_t) i] = std::make_unique<ChannelStrip> (processor, i);
        addAndMakeVisible (*strips[(size_t) i]);
    }

    preFader = std::make_unique<RailFader> (processor, ParamIds::preGain, "PRE");
    outFader = std::make_unique<RailFader> (processor, ParamIds::outputGain, "OUT");
    globalRow = std::make_unique<GlobalRow> (processor);

    addAndMakeVisible (*preFader);
    addAndMakeVisible (*outFader);
    addAndMakeVisible (*globalRow);
}

RootPanel::~RootPanel() = default;

void RootPanel::resized()
{
    stripTop = 52;
    stripBottom = 470;

    // The columns meet without gaps: this fader covers 18 to 75, seven strips of 110 reach 845,
    // and the other fader ends at 902. Their height of 418 is stripBottom minus stripTop.
    preFader->setBounds (18, 52, 57, 418);

    for (int i = 0; i < (int) strips.size(); ++i)
        strips[(size_t) i]->setBounds (75 + 110 * i, stripTop, 110, 418);

    outFader->setBounds (845, stripTop, 57, 418);
    globalRow->setBounds (18, stripBottom + 2, 884, 78);
}

// Works from right to left. For widths 80 and 60 the version starts at 822 and the credit at 750,
// ending 12 before it; the clickable box is then 68 wide from 746, 4 pixels beyond the text on
// both sides.
RootPanel::HeaderPlacement RootPanel::placeHeader (float versionWidth, float creditWidth)
{
    HeaderPlacement placement;
    placement.versionX = 902.0f - versionWidth;
    placement.creditX = placement.versionX - (creditWidth + 12.0f);
    placement.creditHitArea = { juce::roundToInt (placement.creditX - 4.0f), 24, juce::roundToInt (creditWidth + 8.0f), 24 };
    return placement;
}

void RootPanel::paint (juce::Graphics& g)
{
    const auto& palette = currentPalette();
    g.fillAll (palette.background);

    const juce::String title ("CORVANTA");
    const auto titleFace = titleFont (27.0f);
    drawTrackedText (g, title, titleFace, 18.0f, 40.0f, palette.text, 0.0f);
    const auto titleWidth = measureTrackedText (titleFace, title, 0.0f);

    const auto small = uiFont (11.5f, "Regular");
    drawTrackedText (g, "Parallel multi-compressor", small, 18.0f + titleWidth + 14.0f, 40.0f, palette.textMuted, 0.0f);

    const auto version = juce::String (versionText) + " (" + juce::String (buildNumber) + ")";
    const juce::String credit ("Tavo Brennick");
    const auto placement = placeHeader (measureTrackedText (small, version, 0.0f), measureTrackedText (small, credit, 0.0f));

    drawTrackedText (g, version, small, placement.versionX, 40.0f, palette.textMuted, 0.0f);
    drawTrackedText (g, credit, small, placement.creditX, 40.0f, palette.textSecondary, 0.0f);
    titleHitArea = placement.creditHitArea;

    g.setColour (palette.text);
    g.fillRect (18, 50, 884, 2);
    g.fillRect (18, stripBottom, 884, 2);

    g.setColour (palette.line);
    for (int k = 0; k <= 7; ++k)
        g.fillRect (75 + 110 * k, stripTop, 1, stripBottom - stripTop);
}

void RootPanel::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (titleHitArea.contains (e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                            : juce::MouseCursor::NormalCursor);
}

void RootPanel::mouseDown (const juce::MouseEvent& e)
{
    // The callback is optional, and calling an empty std::function would throw.
    if (titleHitArea.contains (e.getPosition()) && onTitleClicked)
        onTitleClicked();
}
