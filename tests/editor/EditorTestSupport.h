#pragma once

// Shared pieces of the editor tests: a processor to build panels on, parameter setting, synthetic
// mouse events, a repaint recorder and pixel comparisons.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/Palette.h"
#include "engine/CorvantaProcessor.h"

#include <cstdlib>
#include <vector>

namespace editortest
{
inline void setParameter (CorvantaProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE (parameter, nullptr) << id;
    // Callers give the value in the parameter's own units, such as 120 for 120 Hz; the host-facing
    // setter wants 0 to 1.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float parameterValue (CorvantaProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    // An unknown id yields a number far outside normal ranges, so a comparison fails instead of a
    // null being read.
    return parameter == nullptr ? -1.0e9f : parameter->convertFrom0to1 (parameter->getValue());
}

inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    // Press position and time equal the event's own and the drag flag is false, so this reads as a
    // click in place.
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, clicks, false };
}

// Stands in for a component's cached image so that every repaint request of the component lands here
// instead of reaching a window.
struct RepaintRecorder : public juce::CachedComponentImage
{
    // References into the RepaintLog: it must stay where it is while the component can still ask
    // for repaints.
    std::vector<juce::Rectangle<int>>& areas;
    int& wholeRepaints;

    RepaintRecorder (std::vector<juce::Rectangle<int>>& a, int& whole) : areas (a), wholeRepaints (whole) {}

    void paint (juce::Graphics&) override {}
    // Returning false tells JUCE to stop here and not pass the request on to the parent or the
    // window.
    bool invalidateAll() override { ++wholeRepaints; return false; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return false; }
    void releaseResources() override {}
};

struct RepaintLog
{
    std::vector<juce::Rectangle<int>> areas;
    int wholeRepaints = 0;

    void attachTo (juce::Component& component)
    {
        // JUCE drops repaint requests of invisible components, so nothing would be recorded
        // without this.
        component.setVisible (true);
        // The component owns the recorder. Installing it triggers a whole repaint, so tests that
        // count those call clear() first.
        component.setCachedComponentImage (new RepaintRecorder (areas, wholeRepaints));
    }

    void clear() { areas.clear(); wholeRepaints = 0; }
};

struct PinnedPalette
{
    explicit PinnedPalette (PaletteChoice choice) { setPaletteChoiceForTesting (choice); }
    // Goes back to followSystem, not to the earlier choice, so pins must not be nested.
    ~PinnedPalette() { setPaletteChoiceForTesting (PaletteChoice::followSystem); }
};

inline bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    // Alpha is not compared.
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

inline juce::Image filledImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (colour);
    return image;
}

inline bool samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The columns and rows inside area that hold ink other than background, as a rectangle (empty when none).
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background,
                                       int tolerance = 8)
{
    int left = area.getRight(), right = area.getX() - 1, top = area.getBottom(), bottom = area.getY() - 1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! near (image.getPixelAt (x, y), background, tolerance))
            {
                left = juce::jmin (left, x); right = juce::jmax (right, x);
                top = juce::jmin (top, y); bottom = juce::jmax (bottom, y);
            }
    return right < left ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}

inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background)
{
    return inkBounds (image, image.getBounds(), background);
}

// The ink of one line of text inside area: all its columns, and its rows from the top of the tallest
// letter down to the baseline. Rows below the baseline that hold only descenders (g, p) reach across
// less than half the text's width and are left out, so the box is the one the eye centres.
inline juce::Rectangle<int> textInk (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    const auto all = inkBounds (image, area, background);
    if (all.isEmpty())
        return {};

    auto bottom = all.getY();
    for (int y = all.getY(); y < all.getBottom(); ++y)
    {
        const auto row = inkBounds (image, { all.getX(), y, all.getWidth(), 1 }, background);
        if (row.getWidth() * 2 >= all.getWidth())
            bottom = y + 1;
    }
    return all.withBottom (bottom);
}

template <typename ComponentType>
std::vector<ComponentType*> descendantsOfType (juce::Component& root)
{
    std::vector<ComponentType*> found;
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            found.push_back (typed);
        // Searches below matches too; the root itself is not a candidate.
        for (auto* deeper : descendantsOfType<ComponentType> (*child))
            found.push_back (deeper);
    }
    return found;
}

// Where tests leave pictures: the build's test-output folder under ctest, else the working directory.
inline juce::File testOutputFolder()
{
    const auto* env = std::getenv ("CORVANTA_TEST_OUTPUT");
    auto folder = env != nullptr ? juce::File (env) : juce::File::getCurrentWorkingDirectory().getChildFile ("test-output");
    folder.createDirectory();
    return folder;
}
} // namespace editortest

// The embedded interface family is used everywhere but on Windows, which has its own "Segoe UI".
#if JUCE_WINDOWS
constexpr bool embeddedUiFamily = false;
#else
constexpr bool embeddedUiFamily = true;
#endif

// For tests of the embedded family's faces and metrics. Under Wine, where the Windows suite runs,
// "Segoe UI" is absent too and its stand-in has metrics of its own.
#define SKIP_WITHOUT_EMBEDDED_UI_FAMILY() \
    if (! embeddedUiFamily) GTEST_SKIP() << "Windows builds draw interface text in the system's Segoe UI"
