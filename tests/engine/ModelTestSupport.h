#pragma once

// Helpers shared by the compressor model tests: feeding a model a signal block by block as the channel
// chain does, and reading back its outputs and gain-reduction meter.

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/models/CompressorBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <vector>

namespace modeltest
{
constexpr double rate = 96000.0; // the internal rate at a 48 kHz host

// Sample n of channel ch.
using Signal = std::function<float (std::int64_t n, int ch)>;

inline Signal constant (float value) { return [value] (std::int64_t, int) { return value; }; }

inline Signal silence() { return constant (0.0f); }

// Level in dBFS as a linear amplitude, from double.
inline float amplitude (double dbfs) { return float (std::pow (10.0, dbfs / 20.0)); }

// Square wave of the given amplitude: the peak magnitude is the same on every sample.
inline Signal square (float value, int halfPeriod)
{
    return [value, halfPeriod] (std::int64_t n, int) { return (n / halfPeriod) % 2 == 0 ? value : -value; };
}

// Deterministic music-like test material: decaying tone bursts plus a little noise, different per channel.
inline Signal bursts (float peak = 0.8f)
{
    return [peak] (std::int64_t n, int ch)
    {
        const double t = double (n) / rate;
        const double noteLength = 0.125;
        const double local = std::fmod (t, noteLength);
        const int note = int (t / noteLength);
        const double frequency = 110.0 * std::pow (2.0, double ((note * 5) % 24) / 12.0);
        const double envelope = std::exp (-local * 18.0) * (note % 4 == 3 ? 0.2 : 1.0);
        std::uint32_t h = std::uint32_t (n) * 2654435761u + std::uint32_t (ch) * 40503u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        const double noise = double (h >> 8) / double (1u << 24) - 0.5;
        const double tone = std::sin (2.0 * 3.14159265358979 * frequency * t + ch)
                            + 0.3 * std::sin (2.0 * 3.14159265358979 * 3.01 * frequency * t);
        return float (peak * (envelope * tone * 0.75 + 0.02 * noise));
    };
}

// Feeds a model in blocks as the channel chain does: setTimeScaling before every block, then process.
class Feeder
{
public:
    Feeder (CompressorBase& m, int channels, int blockSize = 480)
        : model (m), buffer (channels, blockSize), block (blockSize)
    {
    }

    float attackMultiplier = 1.0f;
    float releaseMultiplier = 1.0f;
    bool scaleTimes = true;

    // Runs numSamples of the signal; returns the grDb left by the last block.
    float run (std::int64_t numSamples, const Signal& signal)
    {
        while (numSamples > 0)
        {
            const int n = int (std::min<std::int64_t> (numSamples, block));
            processBlock (n, signal);
            numSamples -= n;
        }

        return model.grDb.load();
    }

    float runSeconds (double seconds, const Signal& signal) { return run (std::int64_t (seconds * model.sampleRate), signal); }

    void processBlock (int n, const Signal& signal)
    {
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, signal (position + i, ch));

        if (scaleTimes)
            model.setTimeScaling (attackMultiplier, releaseMultiplier);

        model.process (buffer);
        position += n;
        grDbPerBlock.push_back (model.grDb.load());

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto& out = ch == 0 ? output0 : output1;
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
        }
    }

    float lastOutput (int ch = 0) const { return ch == 0 ? output0.back() : output1.back(); }

    CompressorBase& model;
    juce::AudioBuffer<float> buffer;
    int block;
    std::int64_t position = 0;
    std::vector<float> grDbPerBlock;
    std::vector<float> output0, output1;
};

// Time constant in ms that a one-pole coefficient stands for, and the error in ms that rounding the
// coefficient to float can cause (half an ulp near 1 is 2^-25).
inline double coefficientMs (float coef, double sampleRate) { return -1000.0 / (sampleRate * std::log (double (coef))); }

inline double coefficientQuantisationMs (float coef, double sampleRate)
{
    const double oneMinus = 1.0 - double (coef);
    return coefficientMs (coef, sampleRate) * (std::ldexp (1.0, -24) / oneMinus) + 1.0e-9;
}

// Second-channel states of a model, snapshotted to check that mono processing leaves them alone.
inline void appendState (std::vector<float>& out, const Biquad& f)
{
    out.insert (out.end(), { f.x1, f.x2, f.y1, f.y2 });
}

inline void appendState (std::vector<float>& out, const compressor::DcBlocker& dc)
{
    out.insert (out.end(), { dc.dcPrevIn[1], dc.dcPrevOut[1] });
}
} // namespace modeltest

namespace modeltest
{
// One row of a time-constant table: a coefficient member, its base time and whether the attack or the
// release multiplier scales it.
template <typename Model>
struct TimeRow
{
    const char* name;
    float Model::* coef;
    float baseMs;
    bool attackScaled;
};

template <typename Model, std::size_t N>
void expectTimeConstants (const TimeRow<Model> (&rows)[N], float attackMultiplier, float releaseMultiplier)
{
    Model model;
    model.prepare (rate, 512);
    model.setTimeScaling (attackMultiplier, releaseMultiplier);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const double ms = double (row.baseMs) * (row.attackScaled ? attackMultiplier : releaseMultiplier);
        const float coef = model.*row.coef;
        EXPECT_NEAR (coefficientMs (coef, rate), ms, coefficientQuantisationMs (coef, rate) + 1.0e-6 * ms);
    }
}
} // namespace modeltest
