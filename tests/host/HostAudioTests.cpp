// Audio through the built corvanta.vst3, as a DAW would send it: the output is finite, the reported latency
// is the delay an impulse sees, and the bypassed output is the input delayed by that latency.
#include "host/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int mixParameterIndex = 29; // host order: 21 slot parameters, then the ten globals

std::unique_ptr<juce::AudioPluginInstance> loadWithMix (double rate, int blockSize, float mix)
{
    auto plugin = loadHostedPlugin (rate, blockSize, false);
    if (plugin == nullptr)
        return nullptr;
    // Set before activation, so the mix does not ramp from its default.
    plugin->getParameters()[mixParameterIndex]->setValueNotifyingHost (mix);
    plugin->prepareToPlay (rate, blockSize);
    pumpMessages (100);
    return plugin;
}
} // namespace

TEST (HostAudio, ProcessedAudioIsFiniteAndAudible)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = loadWithMix (rate, 512, 1.0f);
        ASSERT_NE (plugin, nullptr);
        const auto in = musicLike ((int) rate, rate);
        const auto out = processInBlocks (*plugin, in, 512);
        float peak = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << "channel " << c << " sample " << i;
                peak = std::max (peak, std::abs (out.getSample (c, i)));
            }
        EXPECT_GT (peak, 0.05f);
        EXPECT_LT (peak, 4.0f);
    }
}

// With the mix fully dry an impulse comes back exactly latency samples later, unchanged.
TEST (HostAudio, ReportedLatencyIsTheDelayOfTheDryPath)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = loadWithMix (rate, 256, 0.0f);
        ASSERT_NE (plugin, nullptr);
        const int latency = plugin->getLatencySamples();

        juce::AudioBuffer<float> impulse (2, 1024);
        impulse.clear();
        impulse.setSample (0, 10, 1.0f);
        impulse.setSample (1, 10, -0.5f);
        const auto out = processInBlocks (*plugin, impulse, 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), i == 10 + latency ? (c == 0 ? 1.0f : -0.5f) : 0.0f)
                    << "channel " << c << " sample " << i << ", latency " << latency;
    }
}

// Through the wrapper's bypass switch the output is the input delayed by the reported latency.
TEST (HostAudio, BypassedOutputIsTheInputDelayedByTheLatency)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = loadWithMix (rate, 256, 1.0f);
        ASSERT_NE (plugin, nullptr);
        auto* bypass = plugin->getBypassParameter();
        ASSERT_NE (bypass, nullptr);
        bypass->setValueNotifyingHost (1.0f);
        const int latency = plugin->getLatencySamples();

        const auto in = musicLike (4096, rate);
        const auto out = processInBlocks (*plugin, in, 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_EQ (out.getSample (c, i), i < latency ? 0.0f : in.getSample (c, i - latency))
                    << "channel " << c << " sample " << i << ", latency " << latency;
    }
}
