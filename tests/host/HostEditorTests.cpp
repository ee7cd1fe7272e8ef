// The plug-in's editor as a host sees it: created through the VST3 view, 920 x 560, resizable within
// its limits and aspect ratio, and destroyed cleanly.
#include "host/PluginHost.h"

#include "editor/MessagePump.h"

#include <gtest/gtest.h>

TEST (HostEditor, OpensAtTheDesignSizeResizesWithinItsLimitsAndCloses)
{
    ignoreXErrorsAsStandaloneAppsDo();

    auto plugin = loadHostedPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 920);
    EXPECT_EQ (editor->getHeight(), 560);

    // The view only takes part in resizing once it is attached to a window.
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (300);

    struct Row { int w, h, expectedW, expectedH; };
    const Row rows[] = {
        { 1150, 700, 1150, 700 },   // on the aspect ratio and within the limits: taken as asked
        { 920, 560, 920, 560 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.w) + " x " + juce::String (row.h));
        editor->setSize (row.w, row.h);
        pumpMessages (100);
        EXPECT_EQ (editor->getWidth(), row.expectedW);
        EXPECT_EQ (editor->getHeight(), row.expectedH);
    }

    // Too large a request is held to the limits.
    editor->setSize (3000, 2000);
    pumpMessages (100);
    EXPECT_LE (editor->getWidth(), 1610);
    EXPECT_LE (editor->getHeight(), 980);
    EXPECT_GE (editor->getWidth(), 690);

    editor->removeFromDesktop();
    editor.reset();
    pumpMessages (100);
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    plugin->releaseResources();
}
