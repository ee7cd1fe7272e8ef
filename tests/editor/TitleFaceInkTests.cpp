// The embedded title face as the editor draws it: where the ink of the title and of the captions falls,
// at the default size and scaled. Windows sizes a face by other metrics than Linux does, so the
// Windows suite compares its figures with the ones the Linux build writes.
#include "EditorTestSupport.h"

#include "editor/Drawing.h"
#include "editor/Fonts.h"
#include "editor/RailFader.h"
#include "engine/CorvantaProcessor.h"
#include "engine/Parameters.h"

#include <cmath>
#include <cstdlib>
#include <map>

namespace
{
// One text drawn in the title face, its ink box relative to the pen (or the component) origin and the
// box the font claims (ascent above, descent below the baseline) in which every glyph must fit.
struct InkSample
{
    juce::String key;
    juce::Rectangle<int> ink;
    float baseline, ascent, descent;
};

juce::Rectangle<int> inkBox (const juce::Image& image)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 64)
            {
                left = juce::jmin (left, x); right = juce::jmax (right, x);
                top = juce::jmin (top, y);   bottom = juce::jmax (bottom, y);
            }
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

// The title in the header and the about dialog, the model names, and the fader captions drawn by the
// faders themselves, at the default window size and two others.
std::vector<InkSample> titleFaceSamples()
{
    CorvantaProcessor processor;
    juce::StringArray captions { "PRE", "OUT" };
    for (const auto& slot : processor.slots)
        captions.add (slot->getDisplayName().toUpperCase());

    struct Text { juce::String text; float height, x, baseline; };
    std::vector<Text> texts { { "CORVANTA", 27.0f, 18.0f, 40.0f }, { "CORVANTA", 26.0f, 20.0f, 44.0f } };
    for (const auto& caption : captions)
        texts.push_back ({ caption, 12.0f, 10.0f, 40.0f });

    std::vector<InkSample> samples;
    for (const auto scale : { 1.0f, 1.5f, 2.25f })
    {
        const auto scaled = [scale] (float v) { return v * scale; };
        for (const auto& text : texts)
        {
            juce::Image image (juce::Image::ARGB, juce::roundToInt (scaled (360.0f)), juce::roundToInt (scaled (70.0f)), true);
            const auto font = titleFont (text.height);
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                drawTrackedText (g, text.text, font, text.x, text.baseline, juce::Colours::black, 0.0f);
            }
            samples.push_back ({ text.text + " " + juce::String (text.height) + " x" + juce::String (scale),
                                 inkBox (image), scaled (text.baseline), scaled (font.getAscent()), scaled (font.getDescent()) });
        }

        // The faders place their captions by the face's own ascent and descent.
        for (const auto& caption : captions)
        {
            RailFader fader (processor, ParamIds::preGain, caption);
            fader.setSize (110, 320);
            juce::Image image (juce::Image::ARGB, juce::roundToInt (scaled (110.0f)), juce::roundToInt (scaled (60.0f)), true);
            {
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                fader.paint (g);
            }
            const auto font = titleFont (11.0f);
            const auto baseline = 32.0f + (font.getAscent() - font.getDescent()) / 2.0f;
            samples.push_back ({ "fader " + caption + " x" + juce::String (scale), inkBox (image),
                                 scaled (baseline), scaled (font.getAscent()), scaled (font.getDescent()) });
        }
    }
    return samples;
}

juce::String describe (const juce::Rectangle<int>& r)
{
    return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getRight()) + " " + juce::String (r.getBottom());
}

// The figures file: one "key|left top right bottom" line a sample.
std::map<juce::String, juce::Rectangle<int>> readFigures (const juce::File& file)
{
    std::map<juce::String, juce::Rectangle<int>> figures;
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& line : lines)
    {
        const auto numbers = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf ("|", false, false), " ", "");
        if (numbers.size() == 4)
            figures[line.upToFirstOccurrenceOf ("|", false, false)] = juce::Rectangle<int>::leftTopRightBottom (
                numbers[0].getIntValue(), numbers[1].getIntValue(), numbers[2].getIntValue(), numbers[3].getIntValue());
    }
    return figures;
}
} // namespace

// Every glyph of the title face that the editor draws fits the box the face declares, which on
// Windows is the box GDI clips its glyphs to; the figures go to the test output for the other platform.
TEST (TitleFace, InkStaysInsideTheFaceBoxAndIsWrittenOut)
{
    const auto samples = titleFaceSamples();
    juce::String figures;
    for (const auto& sample : samples)
    {
        SCOPED_TRACE (sample.key);
        ASSERT_FALSE (sample.ink.isEmpty());
        EXPECT_GE (sample.ink.getY(), std::floor (sample.baseline - sample.ascent));
        EXPECT_LE (sample.ink.getBottom(), std::ceil (sample.baseline + sample.descent));
        figures << sample.key << "|" << describe (sample.ink) << "\n";
    }

    const auto file = editortest::testOutputFolder().getChildFile ("title-face-ink.txt");
    ASSERT_TRUE (file.replaceWithText (figures));
}

// Run by the Windows suite with CORVANTA_OTHER_TITLE_INK naming the figures the Linux build wrote.
TEST (CrossPlatform, TitleFaceInkMatchesTheOtherBuild)
{
    const auto* path = std::getenv ("CORVANTA_OTHER_TITLE_INK");
    if (path == nullptr)
        GTEST_SKIP() << "CORVANTA_OTHER_TITLE_INK names no figures of another build";

    const auto other = readFigures (juce::File (juce::String (path)));
    const auto samples = titleFaceSamples();
    ASSERT_EQ (other.size(), samples.size()) << path;

    for (const auto& sample : samples)
    {
        SCOPED_TRACE (sample.key + ": here " + describe (sample.ink));
        const auto found = other.find (sample.key);
        ASSERT_NE (found, other.end());
        const auto& there = found->second;
        SCOPED_TRACE ("there " + describe (there));
        EXPECT_NEAR (sample.ink.getX(), there.getX(), 1);
        EXPECT_NEAR (sample.ink.getY(), there.getY(), 1);
        EXPECT_NEAR (sample.ink.getRight(), there.getRight(), 1);
        EXPECT_NEAR (sample.ink.getBottom(), there.getBottom(), 1);
    }
}
