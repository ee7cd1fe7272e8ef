#include "editor/CorvantaEditor.h"

#include "editor/AboutDialog.h"
#include "editor/Palette.h"
#include "engine/CorvantaProcessor.h"

#include <cmath>

namespace
{
constexpr int designWidth = 920;
constexpr int designHeight = 560;
} // namespace

// Defined here rather than with the processor, so the engine's sources never include the editor's.
juce::AudioProcessorEditor* CorvantaProcessor::createEditor()
{
    return new CorvantaEditor (*this);
}

CorvantaEditor::CorvantaEditor (CorvantaProcessor& p)
    : juce::AudioProcessorEditor (p),
      rootPanel (p)
{
    setLookAndFeel (&lnf);
    addAndMakeVisible (rootPanel);

    rootPanel.onTitleClicked = [] { showAboutDialog(); };

    juce::Desktop::getInstance().addDarkModeSettingListener (this);

    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio (920.0 / 560.0);
    getConstrainer()->setSizeLimits (690, 420, 1610, 980);
    setSize (designWidth, designHeight);
}

CorvantaEditor::~CorvantaEditor()
{
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
    setLookAndFeel (nullptr);
}

void CorvantaEditor::paint (juce::Graphics& g)
{
    g.fillAll (currentPalette().background);
}

void CorvantaEditor::resized()
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    const auto s = juce::jmin (h / 560.0f, w / 920.0f);

    rootPanel.setTransform ({});
    rootPanel.setBounds (0, 0, designWidth, designHeight);

    // The panel fills the tighter axis and is centred on the other; offsets may be half pixels.
    const auto tx = (w - std::round (920.0f * s)) * 0.5f;
    const auto ty = (h - std::round (560.0f * s)) * 0.5f;
    rootPanel.setTransform (juce::AffineTransform::scale (s).translated (tx, ty));
}

void CorvantaEditor::darkModeSettingChanged()
{
    repaint();
}
