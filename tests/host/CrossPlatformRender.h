#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// Fixed renders through the built corvanta.vst3 that a Linux build and a Windows build must agree on to
// the bit: each case is a signal, a rate, a host block size and parameter settings.
struct RenderCase
{
    const char* name;
    double rate;
    int blockSize;
    int channels; // 1: mono buses, 2: stereo
    int signal; // 0 music-like, 1 drum-like, 2 sine sweep
    std::vector<std::pair<const char*, float>> parameters; // host parameter name, normalised value
};

const std::vector<RenderCase>& renderCases();

// The case's output, channels interleaved; empty if the plug-in could not be loaded.
std::vector<float> renderCase (const RenderCase& c);

// Writes every case as <dir>/<name>.f32 (raw little-endian float, interleaved); false on any failure.
bool writeRenders (const juce::File& dir);
