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

// A stereo test signal at `rate`: decaying low thump, steady tones and a little noise.
juce::AudioBuffer<float> musicLike (int numSamples, double rate);

// Runs `input` through the instance in host blocks of `blockSize` (as many channels as the instance's
// layout has); returns the output.
juce::AudioBuffer<float> processInBlocks (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                          int blockSize);
