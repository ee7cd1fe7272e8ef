// The host test program's main: the tests, or with --render DIR the fixed renders that a build for the
// other platform compares with its own.
#include "host/CrossPlatformRender.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    if (argc == 3 && juce::String (argv[1]) == "--render")
        return writeRenders (juce::File (juce::String::fromUTF8 (argv[2]))) ? 0 : 1;
    return RUN_ALL_TESTS();
}
