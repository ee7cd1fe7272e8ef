// The same renders through this build's corvanta.vst3 and through the other platform's build, written
// by that build's host test program with --render. Both builds take their maths from the one library
// built from musl's source with the same flags, so they must agree in every bit on every case.
#include "host/CrossPlatformRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

TEST (CrossPlatform, OtherBuildRendersTheSameBits)
{
    const char* dirName = std::getenv ("CORVANTA_OTHER_RENDERS");
    if (dirName == nullptr)
        GTEST_SKIP() << "CORVANTA_OTHER_RENDERS names no folder of the other platform's renders";
    const juce::File dir (juce::String::fromUTF8 (dirName));

    for (const auto& c : renderCases())
    {
        SCOPED_TRACE (c.name);
        const auto ours = renderCase (c);
        ASSERT_FALSE (ours.empty());

        juce::MemoryBlock data;
        ASSERT_TRUE (dir.getChildFile (juce::String (c.name) + ".f32").loadFileAsData (data));
        ASSERT_EQ (data.getSize(), ours.size() * sizeof (float));
        std::vector<float> theirs (ours.size());
        std::memcpy (theirs.data(), data.getData(), data.getSize());

        // How far apart, to tell a last-bit drift from a broken build when they differ.
        size_t differing = 0, first = ours.size();
        double largest = 0.0;
        for (size_t i = 0; i < ours.size(); ++i)
        {
            if (std::memcmp (&ours[i], &theirs[i], sizeof (float)) == 0)
                continue;
            first = juce::jmin (first, i);
            ++differing;
            largest = juce::jmax (largest, std::abs ((double) ours[i] - (double) theirs[i]));
        }
        EXPECT_EQ (differing, 0u) << "samples differ in " << differing << " of " << ours.size()
                                  << " values, first at interleaved index " << first
                                  << ", by up to " << largest;
    }
}
