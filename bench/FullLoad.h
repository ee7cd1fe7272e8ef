// The work both engine benchmarks measure: the whole engine through processBlock with all seven slots
// on and DeHarsh at 0.5, stereo, fed ten seconds of music-like input.
#pragma once

#include "engine/CorvantaProcessor.h"

#include <cmath>
#include <random>

namespace fullload
{
inline void setParam (CorvantaProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// Sets the processor up for the measured work and prepares it for the host rate and block size.
inline void prepare (CorvantaProcessor& p, double rate, int block)
{
    setParam (p, ParamIds::deharsh, 0.5f);
    for (int t = 0; t < numSlots; ++t)
        setParam (p, slotParamId (t, ParamIds::enabledSuffix), 1.0f);
    p.prepareToPlay (rate, block);
}

// Ten seconds of a bass line, chords, bright partials and noise bursts under a beat envelope.
inline juce::AudioBuffer<float> musicLike (double rate)
{
    const int n = (int) (10.0 * rate);
    juce::AudioBuffer<float> out (2, n);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double twoPi = 6.283185307179586476925286766559;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double env = std::exp (-std::fmod (t * 2.0, 1.0) * 6.0);
        const double bass = 0.35 * std::sin (twoPi * (55.0 + 27.5 * std::floor (std::fmod (t, 4.0))) * t);
        const double chord = 0.12 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 329.6 * t));
        const double bright = 0.05 * std::sin (twoPi * 3100.0 * t) + 0.04 * std::sin (twoPi * 7200.0 * t);
        const float hiss = noise (rng) * (float) (0.15 * env);
        out.setSample (0, i, (float) (env * bass + chord + bright) + hiss);
        out.setSample (1, i, (float) (env * bass + 0.9 * chord - bright) + 0.8f * hiss);
    }

    return out;
}

// Plays the source round and round through the processor, one host block at a time.
class Player
{
public:
    Player (const juce::AudioBuffer<float>& sourceToUse, int blockSize)
        : source (sourceToUse), block (blockSize), work (2, blockSize) {}

    float processNextBlock (CorvantaProcessor& p)
    {
        if (pos + block > source.getNumSamples())
            pos = 0;
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, source, c, pos, block);
        p.processBlock (work, midi);
        pos += block;
        return work.getReadPointer (0)[block - 1];
    }

private:
    const juce::AudioBuffer<float>& source;
    const int block;
    juce::AudioBuffer<float> work;
    juce::MidiBuffer midi;
    int pos = 0;
};
} // namespace fullload
