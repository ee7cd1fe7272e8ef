// The root panel: its fixed layout, the header placement and the clickable maker credit.
#include "EditorTestSupport.h"

#include "editor/BuildInfo.h"
#include "editor/ChannelStrip.h"
#include "editor/Drawing.h"
#include "editor/Fonts.h"
#include "editor/GlobalRow.h"
#include "editor/RailFader.h"
#include "editor/RootPanel.h"

using namespace editortest;

namespace
{
struct LaidOutPanel
{
    CorvantaProcessor processor;
    RootPanel panel { processor };
    int clicks = 0;

    LaidOutPanel()
    {
        panel.setBounds (0, 0, 920, 560);
        panel.onTitleClicked = [this] { ++clicks; };
    }

    void paintOnce()
    {
        juce::Image image (juce::Image::RGB, 920, 560, true);
        juce::Graphics g (image);
        panel.paint (g);
    }

    void click (int x, int y, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        panel.mouseDown (mouseEventAt (panel, { (float) x, (float) y }, button));
    }

    juce::MouseCursor cursorAfterMoveTo (int x, int y)
    {
        panel.mouseMove (mouseEventAt (panel, { (float) x, (float) y }, {}));
        return panel.getMouseCursor();
    }
};
} // namespace

TEST (RootPanel, ChildrenTakeTheFixedLayout)
{
    LaidOutPanel p;
    const auto& children = p.panel.getChildren();
    ASSERT_EQ (children.size(), 10);

    // Back to front: strips 0 to 6, PRE, OUT, knob row.
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NE (dynamic_cast<ChannelStrip*> (children[i]), nullptr);
        EXPECT_EQ (children[i]->getBounds(), juce::Rectangle<int> (75 + 110 * i, 52, 110, 418));
    }

    EXPECT_NE (dynamic_cast<RailFader*> (children[7]), nullptr);
    EXPECT_EQ (children[7]->getBounds(), juce::Rectangle<int> (18, 52, 57, 418));
    EXPECT_NE (dynamic_cast<RailFader*> (children[8]), nullptr);
    EXPECT_EQ (children[8]->getBounds(), juce::Rectangle<int> (845, 52, 57, 418));
    EXPECT_NE (dynamic_cast<GlobalRow*> (children[9]), nullptr);
    EXPECT_EQ (children[9]->getBounds(), juce::Rectangle<int> (18, 472, 884, 78));
}

TEST (RootPanel, HeaderPlacementArithmetic)
{
    struct Row { float versionWidth, creditWidth, versionX, creditX; juce::Rectangle<int> hitArea; };
    const Row rows[] = {
        { 60.0f, 70.0f, 842.0f, 760.0f, { 756, 24, 78, 24 } },
        { 60.4f, 70.3f, 841.6f, 759.3f, { 755, 24, 78, 24 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.versionWidth);
        const auto placement = RootPanel::placeHeader (row.versionWidth, row.creditWidth);
        EXPECT_NEAR (placement.versionX, row.versionX, 1.0e-4f);
        EXPECT_NEAR (placement.creditX, row.creditX, 1.0e-4f);
        EXPECT_EQ (placement.creditHitArea, row.hitArea);
    }
}

TEST (RootPanel, OnlyTheCreditBoxReactsAndItsEdgesAreExact)
{
    LaidOutPanel p;

    // Before the first paint the box is empty: nothing reacts anywhere.
    EXPECT_TRUE (p.panel.getTitleHitArea().isEmpty());
    p.click (800, 36);
    p.click (0, 0);
    EXPECT_EQ (p.clicks, 0);
    EXPECT_EQ (p.cursorAfterMoveTo (800, 36), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    p.paintOnce();
    const auto small = uiFont (11.5f, "Regular");
    const auto expected = RootPanel::placeHeader (
        measureTrackedText (small, juce::String (versionText) + " (" + juce::String (buildNumber) + ")", 0.0f),
        measureTrackedText (small, "Tavo Brennick", 0.0f));
    const auto box = p.panel.getTitleHitArea();
    ASSERT_EQ (box, expected.creditHitArea);
    ASSERT_FALSE (box.isEmpty());

    struct Row { const char* where; int x, y; bool inside; };
    const Row rows[] = {
        { "left edge",          box.getX(),          30, true },
        { "top edge",           box.getX() + 5,      24, true },
        { "right edge",         box.getRight(),      30, false },
        { "last column",        box.getRight() - 1,  30, true },
        { "bottom edge (y 48)", box.getX() + 5,      48, false },
        { "last row",           box.getX() + 5,      47, true },
        { "left of the box",    box.getX() - 1,      30, false },
        { "title",              40,                  30, false },
        { "tagline",            300,                 36, false },
        { "version text",       895,                 36, false },
        { "margin",             5,                   300, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.where);
        const auto before = p.clicks;
        p.click (row.x, row.y);
        EXPECT_EQ (p.clicks - before, row.inside ? 1 : 0);
        EXPECT_EQ (p.cursorAfterMoveTo (row.x, row.y),
                   juce::MouseCursor (row.inside ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor));
    }

    // Any button counts; an empty handler does nothing.
    const auto centre = box.getCentre();
    const auto before = p.clicks;
    p.click (centre.x, centre.y, juce::ModifierKeys::rightButtonModifier);
    p.click (centre.x, centre.y, juce::ModifierKeys::middleButtonModifier);
    EXPECT_EQ (p.clicks - before, 2);

    p.panel.onTitleClicked = nullptr;
    p.click (centre.x, centre.y);
    EXPECT_EQ (p.clicks - before, 2);
}
