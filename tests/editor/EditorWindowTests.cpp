// The editor window: its size rules, the scaling of the root panel and its look-and-feel.
#include "EditorTestSupport.h"

#include "editor/BuildInfo.h"
#include "editor/CorvantaEditor.h"
#include "editor/CorvantaLNF.h"
#include "editor/Drawing.h"
#include "editor/Fonts.h"
#include "editor/RootPanel.h"

using namespace editortest;

namespace
{
RootPanel* rootPanelOf (CorvantaEditor& editor)
{
    auto panels = descendantsOfType<RootPanel> (editor);
    return panels.size() == 1 ? panels.front() : nullptr;
}
} // namespace

TEST (EditorWindow, StartsAtTheDesignSizeWithItsLimits)
{
    CorvantaProcessor processor;
    CorvantaEditor editor (processor);

    EXPECT_EQ (editor.getWidth(), 920);
    EXPECT_EQ (editor.getHeight(), 560);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_NE (dynamic_cast<CorvantaLNF*> (&editor.getLookAndFeel()), nullptr);

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 690);
    EXPECT_EQ (constrainer->getMinimumHeight(), 420);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1610);
    EXPECT_EQ (constrainer->getMaximumHeight(), 980);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.6428571428571428);

    auto* root = rootPanelOf (editor);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (&root->getLookAndFeel(), &editor.getLookAndFeel());   // inherited by the whole panel tree

    // A corner drag stays within the limits and on the aspect ratio.
    juce::Rectangle<int> bounds (0, 0, 3000, 3000);
    constrainer->checkBounds (bounds, editor.getBounds(), { 0, 0, 10000, 10000 }, false, false, true, true);
    EXPECT_LE (bounds.getWidth(), 1610);
    EXPECT_LE (bounds.getHeight(), 980);
}

TEST (EditorWindow, ScalesAndCentresTheRootPanel)
{
    CorvantaProcessor processor;
    CorvantaEditor editor (processor);
    auto* root = rootPanelOf (editor);
    ASSERT_NE (root, nullptr);

    struct Row { int w, h; float scale, tx, ty; };
    const Row rows[] = {
        { 920, 560, 1.0f, 0.0f, 0.0f },
        { 690, 420, 0.75f, 0.0f, 0.0f },
        { 1610, 980, 1.75f, 0.0f, 0.0f },
        { 1000, 600, 600.0f / 560.0f, 7.0f, 0.0f },
        { 800, 600, 800.0f / 920.0f, 0.0f, 56.5f },
        { 1200, 560, 1.0f, 140.0f, 0.0f },
        { 921, 560, 1.0f, 0.5f, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.w) + " x " + juce::String (row.h));
        editor.setSize (row.w, row.h);

        EXPECT_EQ (root->getBounds(), juce::Rectangle<int> (0, 0, 920, 560));
        const auto t = root->getTransform();
        EXPECT_FLOAT_EQ (t.mat00, row.scale);
        EXPECT_FLOAT_EQ (t.mat11, row.scale);
        EXPECT_FLOAT_EQ (t.mat01, 0.0f);
        EXPECT_FLOAT_EQ (t.mat10, 0.0f);
        EXPECT_FLOAT_EQ (t.mat02, row.tx);
        EXPECT_FLOAT_EQ (t.mat12, row.ty);
    }
}

TEST (EditorWindow, ProcessorCreatesTheEditorAndOutlivesIt)
{
    CorvantaProcessor processor;
    EXPECT_TRUE (processor.hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<CorvantaEditor*> (editor.get()), nullptr);
    EXPECT_EQ (processor.getActiveEditor(), editor.get());
    EXPECT_EQ (editor->getWidth(), 920);
    EXPECT_EQ (editor->getHeight(), 560);

    processor.editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);

    // Closing and reopening builds a new editor each time.
    std::unique_ptr<juce::AudioProcessorEditor> again (processor.createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<CorvantaEditor*> (again.get()), nullptr);
    processor.editorBeingDeleted (again.get());
}

namespace
{
struct InkProbe
{
    const char* what;
    juce::Rectangle<int> area;   // in the 920 x 560 design space
    juce::Colour Palette::* ink;
};

// The extreme pixel of text drawn in one ink over the background: the darkest in the light palette,
// the brightest in the dark one. Antialiasing only ever moves it towards the background.
int extremeRed (const juce::Image& image, juce::Rectangle<int> area, bool dark)
{
    int extreme = dark ? 0 : 255;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto red = (int) image.getPixelAt (x, y).getRed();
            extreme = dark ? juce::jmax (extreme, red) : juce::jmin (extreme, red);
        }
    return extreme;
}
} // namespace

TEST (EditorWindow, DarkModeChangeRepaintsEverythingInTheOtherPalette)
{
    PinnedPalette pinned (PaletteChoice::light);
    CorvantaProcessor processor;
    CorvantaEditor editor (processor);

    // The credit and the version text stand where the panel places them for their measured widths.
    const auto small = uiFont (11.5f, "Regular");
    const auto header = RootPanel::placeHeader (
        measureTrackedText (small, juce::String (versionText) + " (" + juce::String (buildNumber) + ")", 0.0f),
        measureTrackedText (small, "Tavo Brennick", 0.0f));
    const auto versionLeft = (int) std::ceil (header.versionX);
    const auto creditBox = header.creditHitArea.reduced (4, 0).withY (28).withHeight (14);

    // Header inks are told apart by their strongest pixel; the others are solid fills.
    const InkProbe inks[] = {
        { "title",    { 18, 14, 190, 30 },                       &Palette::text },
        { "tagline",  { 210, 28, 60, 14 },                       &Palette::textMuted },
        { "credit",   creditBox,                                 &Palette::textSecondary },
        { "version",  { versionLeft, 28, 902 - versionLeft, 14 }, &Palette::textMuted },
    };
    struct Fill { const char* what; int x, y; juce::Colour Palette::* colour; bool overBackground; };
    const Fill fills[] = {
        { "header background",         400, 20,  &Palette::background, false },
        { "upper heavy rule",          300, 51,  &Palette::text,       false },
        { "separator left of slot 4",  405, 300, &Palette::line,       true },
        { "hairline of slot 1",        100, 398, &Palette::line,       true },
        { "blend thumb of slot 1",     130, 140, &Palette::text,       false },
        { "knob row separator",        128, 480, &Palette::line,       true },
    };

    auto check = [&] (const Palette& palette, bool dark)
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        for (const auto& fill : fills)
        {
            SCOPED_TRACE (fill.what);
            const auto colour = palette.*fill.colour;
            EXPECT_TRUE (near (image.getPixelAt (fill.x, fill.y),
                               fill.overBackground ? palette.background.overlaidWith (colour) : colour, 3));
        }

        // The thin strokes of small text reach full coverage only at twice the size.
        const auto doubled = editor.createComponentSnapshot (editor.getLocalBounds(), true, 2.0f);

        for (const auto& ink : inks)
        {
            SCOPED_TRACE (ink.what);
            const auto expected = (int) (palette.*ink.ink).getRed();
            const auto seen = extremeRed (doubled, ink.area * 2, dark);
            // Never beyond the ink, and within a few levels of it: textSecondary and textMuted lie 23
            // (light) and 33 (dark) levels apart.
            EXPECT_LE (std::abs (seen - expected), 11) << seen << " vs " << expected;
            EXPECT_TRUE (dark ? seen <= expected + 2 : seen >= expected - 2) << seen << " vs " << expected;
        }
    };

    check (lightPalette, false);

    // The same editor, no reopening: one whole repaint, and every panel draws in the new palette.
    setPaletteChoiceForTesting (PaletteChoice::dark);
    RepaintLog log;
    log.attachTo (editor);
    log.clear();   // showing the editor to the recorder repaints it once
    editor.darkModeSettingChanged();
    EXPECT_EQ (log.wholeRepaints, 1);
    EXPECT_TRUE (log.areas.empty());
    editor.setCachedComponentImage (nullptr);

    check (darkPalette, true);
}
