/*
 * Loads the built VST3 bundle through JUCE's own hosting code and drives it as a host would.
 * Loading scans the bundle for a description, creates an instance from it and, if asked, prepares
 * it and runs the message loop. Failures are recorded as gtest failures and come back as an empty
 * description or null, so callers must check the pointer before processing.
 */
#include "host/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

juce::PluginDescription hostedPluginDescription()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, CORVANTA_VST3_BUNDLE);
    if (found.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << CORVANTA_VST3_BUNDLE;
        return {};
    }
    // Returns a copy, because the array deletes its descriptions when it goes out of scope.
    return *found.getFirst();
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

std::unique_ptr<juce::AudioPluginInstance> loadHostedPlugin (double sampleRate, int blockSize, bool prepare)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (hostedPluginDescription(), sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << "could not load the plug-in: " << error;
        return nullptr;
    }
    if (prepare)
    {
        // The plug-in learns its latency when activated and tells the host through an asynchronous restart.
        instance->prepareToPlay (sampleRate, blockSize);
        pumpMessages (100);
    }
    return instance;
}

juce::AudioBuffer<float> musicLike (int numSamples, double rate)
{
    juce::AudioBuffer<float> b (2, numSamples);
    // The fixed seed makes the noise the same on every call, so runs can be compared.
    juce::Random random (42);
    const double twoPi = 6.283185307179586476925286766559;
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        // The phase wraps every half second, so the thump restarts at 1 and decays to exp(-6),
        // about 0.0025; at 48000 Hz that is every 24000 samples.
        const double env = std::exp (-std::fmod (t * 2.0, 1.0) * 6.0);
        const double tone = 0.3 * env * std::sin (twoPi * 60.0 * t) + 0.1 * std::sin (twoPi * 440.0 * t)
                          + 0.05 * std::sin (twoPi * 5000.0 * t);
        b.setSample (0, i, (float) tone + 0.05f * (random.nextFloat() - 0.5f));
        b.setSample (1, i, (float) (0.8 * tone) + 0.05f * (random.nextFloat() - 0.5f));
    }
    return b;
}

juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                          int blockSize)
{
    // Holds the input at first and is overwritten block by block, each stretch being read before
    // it is replaced.
    juce::AudioBuffer<float> out (input);
    juce::MidiBuffer midi;
    const int channels = input.getNumChannels();
    juce::AudioBuffer<float> block (channels, blockSize);
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 512 run as 512, then 488.
        // blockSize must be positive for the loop to advance.
        const int len = juce::jmin (blockSize, out.getNumSamples() - start);
        block.setSize (channels, len, false, false, true);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, out, c, start, len);
        plugin.processBlock (block, midi);
        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, start, block, c, 0, len);
    }
    return out;
}
