// The same renders through this build's corvanta.vst3 and through the other platform's build, written
// by that build's host test program with --render. The C libraries differ in the last bits of tanhf,
// log10f and powf, so the two agree in level, not in bits, except where no model runs.
#include "host/CrossPlatformRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
struct Difference
{
    double rmsBelowSignalDb = 0.0;  // level of the difference below the signal's, in dB
    double worstWindowDb = 0.0;     // largest level gap between the two in any 50 ms window, in dB
    double largestSample = 0.0;     // largest difference of one sample
};

double levelDb (double sumOfSquares, size_t count)
{
    return 10.0 * std::log10 (sumOfSquares / (double) juce::jmax ((size_t) 1, count) + 1.0e-20);
}

Difference compare (const std::vector<float>& ours, const std::vector<float>& theirs, double rate, int channels)
{
    Difference d;
    double signal = 0.0, error = 0.0;
    for (size_t i = 0; i < ours.size(); ++i)
    {
        const double e = (double) ours[i] - (double) theirs[i];
        signal += (double) ours[i] * ours[i];
        error += e * e;
        d.largestSample = juce::jmax (d.largestSample, std::abs (e));
    }
    d.rmsBelowSignalDb = levelDb (signal, ours.size()) - levelDb (error, ours.size());

    const size_t window = (size_t) std::lround (0.05 * rate) * (size_t) channels; // interleaved
    for (size_t start = 0; start + window <= ours.size(); start += window)
    {
        double a = 0.0, b = 0.0;
        for (size_t i = start; i < start + window; ++i)
        {
            a += (double) ours[i] * ours[i];
            b += (double) theirs[i] * theirs[i];
        }
        d.worstWindowDb = juce::jmax (d.worstWindowDb, std::abs (levelDb (a, window) - levelDb (b, window)));
    }
    return d;
}
} // namespace

TEST (CrossPlatform, OtherBuildSoundsTheSame)
{
    const char* dirName = std::getenv ("CORVANTA_OTHER_RENDERS");
    if (dirName == nullptr)
        GTEST_SKIP() << "CORVANTA_OTHER_RENDERS names no folder of the other platform's renders";
    const juce::File dir (juce::String::fromUTF8 (dirName));

    Difference worst { 1.0e9, 0.0, 0.0 };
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

        if (c.everySlotOff)
        {
            EXPECT_EQ (std::memcmp (ours.data(), theirs.data(), data.getSize()), 0) << "not bit-identical";
            continue;
        }

        const auto d = compare (ours, theirs, c.rate, c.channels);
        std::cout << c.name << ": difference " << d.rmsBelowSignalDb << " dB below the signal, 50 ms windows within "
                  << d.worstWindowDb << " dB, largest sample difference " << d.largestSample << std::endl;
        EXPECT_GE (d.rmsBelowSignalDb, 55.0);
        EXPECT_LE (d.worstWindowDb, 0.1);
        EXPECT_LE (d.largestSample, 5.0e-3);
        worst = { juce::jmin (worst.rmsBelowSignalDb, d.rmsBelowSignalDb), juce::jmax (worst.worstWindowDb, d.worstWindowDb),
                  juce::jmax (worst.largestSample, d.largestSample) };
    }
    std::cout << "worst: difference " << worst.rmsBelowSignalDb << " dB below the signal, 50 ms windows within "
              << worst.worstWindowDb << " dB, largest sample difference " << worst.largestSample << std::endl;
}
