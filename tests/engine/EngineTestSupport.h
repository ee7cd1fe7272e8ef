#pragma once

// Shared helpers for the tests that drive the whole processor.
#include "engine/CorvantaProcessor.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace enginetest
{
// Sets a parameter by its plain value, as the host or the editor would.
inline void setParam (CorvantaProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.valueTreeState.getParameter (id);
    jassert (param != nullptr);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

inline void setSlot (CorvantaProcessor& p, int slot, bool enabled, float blend = 1.0f)
{
    setParam (p, slotParamId (slot, ParamIds::enabledSuffix), enabled ? 1.0f : 0.0f);
    setParam (p, slotParamId (slot, ParamIds::blendSuffix), blend);
}

// A music-like stereo signal: a bass line, chords, bright partials and noise bursts under a beat envelope.
inline std::vector<std::vector<float>> musicLike (int numSamples, double rate, unsigned seed = 1)
{
    std::vector<std::vector<float>> out (2, std::vector<float> ((size_t) numSamples));
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double twoPi = 6.283185307179586476925286766559;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        const double beat = std::fmod (t * 2.0, 1.0);
        const double env = std::exp (-beat * 6.0);
        const double bass = 0.35 * std::sin (twoPi * (55.0 + 27.5 * std::floor (std::fmod (t, 4.0))) * t);
        const double chord = 0.12 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 329.6 * t));
        const double bright = 0.05 * std::sin (twoPi * 3100.0 * t) + 0.04 * std::sin (twoPi * 7200.0 * t);
        const float n = noise (rng) * (float) (0.15 * env);
        out[0][(size_t) i] = (float) (env * bass + chord + bright) + n;
        out[1][(size_t) i] = (float) (env * bass + 0.9 * chord - bright) + 0.8f * n + 0.05f * noise (rng);
    }

    return out;
}

// Runs the signal through processBlock in host blocks of `blockSize`; returns the output.
inline std::vector<std::vector<float>> runBlocks (CorvantaProcessor& p, const std::vector<std::vector<float>>& in,
                                                  int blockSize, bool bypassed = false)
{
    const int channels = (int) in.size();
    const int total = (int) in[0].size();
    std::vector<std::vector<float>> out = in;
    juce::MidiBuffer midi;

    for (int start = 0; start < total; start += blockSize)
    {
        const int len = std::min (blockSize, total - start);
        float* ptrs[8];
        for (int c = 0; c < channels; ++c)
            ptrs[c] = out[(size_t) c].data() + start;
        juce::AudioBuffer<float> view (ptrs, channels, len);
        if (bypassed)
            p.processBlockBypassed (view, midi);
        else
            p.processBlock (view, midi);
    }

    return out;
}

inline bool allFinite (const std::vector<float>& v)
{
    for (float x : v)
        if (! std::isfinite (x))
            return false;
    return true;
}
} // namespace enginetest
