#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The description JUCE's VST3 hosting reads from the built bundle.
juce::PluginDescription hostedPluginDescription();

// A fresh instance of the built bundle, prepared (activated) at the given rate and block size unless
// asked not to; null if it fails. A prepared instance has had its latency report delivered.
std::unique_ptr<juce::AudioPluginInstance> loadHostedPlugin (double sampleRate, int blockSize, bool prepare = true);

// Runs the message loop for a while, so the plug-in's asynchronous notifications reach the host side.
void pumpMessages (int milliseconds);
