/*
 * Scans the bundle at CORVANTA_VST3_BUNDLE, creates an instance from the first description found
 * and optionally activates it. Failures are recorded in the running test and also returned as an
 * empty description or null, so callers must still check the pointer.
 */
#include "host/PluginHost.h"

#include <gtest/gtest.h>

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
    // Returned by value, because found deletes its descriptions on leaving scope.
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
