#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/dsp/Biquad.h"
#include "engine/dsp/TimeConstant.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <type_traits>

// The interface the processor drives all seven models through. Everything a model keeps is a plain
// member; process() runs on the audio thread and never allocates or locks.
class CompressorBase
{
public:
    virtual ~CompressorBase() = default;

    virtual juce::String getDisplayName() const = 0;
    virtual void prepare (double sampleRate, int maximumBlockSize) = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
    virtual void reset() = 0;
    virtual void setTimeScaling (float attackMultiplier, float releaseMultiplier) = 0;
    virtual float getMakeupDb() const = 0;

    double sampleRate = 44100.0;

    // Largest gain reduction of the last block in dB; the editor's meter reads it from the message thread.
    std::atomic<float> grDb { 0.0f };

protected:
    void storeGainReduction (float db) noexcept { grDb.store (db, std::memory_order_relaxed); }
};

// Building blocks shared by the models. All per-sample arithmetic is single precision and written in
// the exact order the models' output is checked against, so none of these may be "simplified".
namespace compressor
{
constexpr double twoPi = 6.283185307179586476925286766559;

inline float levelToDb (float level) noexcept { return 20.0f * std::log10 (std::max (level, 1.0e-30f)); }

// pow (10, 0) is exactly 1, so skipping the call for 0 dB changes no result; below the threshold it saves
// most of the gain computer's cost.
inline float dbToGain (float db) noexcept { return db == 0.0f ? 1.0f : std::pow (10.0f, db * 0.05f); }

// Gain reduction is positive dB; the applied gain is the inverse.
inline float reductionToGain (float grDb) noexcept { return grDb == 0.0f ? 1.0f : std::pow (10.0f, -grDb * 0.05f); }

inline float gainToReduction (float gain) noexcept { return -20.0f * std::log10 (std::max (gain, 1.0e-30f)); }

// v follows x; c is the weight kept from the previous state.
inline float onePole (float state, float input, float coef) noexcept { return (1.0f - coef) * input + coef * state; }

// One-pole follower that uses the attack coefficient while the input is above the state.
inline float follow (float state, float input, float attackCoef, float releaseCoef) noexcept
{
    return onePole (state, input, input > state ? attackCoef : releaseCoef);
}

// Instant rise, exponential fall, for the feedback models' detectors.
inline float peakHold (float envelope, float peakDecay, float peak) noexcept
{
    return std::max (peakDecay * envelope, peak);
}

// Level of a feedback model's detector over its threshold, after the previous sample's reduction.
inline float feedbackOver (float envelope, float grState, float thresholdOffsetDb) noexcept
{
    return levelToDb (envelope) - grState + thresholdOffsetDb;
}

inline float stereoPeak (float x0, float x1) noexcept { return std::max (std::abs (x0), std::abs (x1)); }

using Mono = std::false_type;
using Stereo = std::true_type;

// The stereo peak of a frame; with one channel only the first is seen.
template <typename Channels>
inline float linkedPeak (float x0, float x1, Channels) noexcept
{
    if constexpr (Channels::value)
        return stereoPeak (x0, x1);
    else
        return std::abs (x0);
}

// Gain factor of the stereo-linked tanh drive for a linked peak: small signals pass at unity, a peak A
// leaves at tanh(A * drive) / drive.
inline float driveGain (float peak, float drive) noexcept
{
    const float p = peak * drive;
    return p < 1.0e-6f ? 1.0f : std::tanh (p) / p;
}

// Even-order term added to the signal rather than a clip.
inline float saturate (float y, float k) noexcept { return y + (k * y * y) / (y * y + 1.0f); }

inline float dcBlockerCoef (double sampleRate) noexcept
{
    return static_cast<float> (std::exp (-twoPi * 3.0 / sampleRate));
}

// 3 Hz high-pass, one state pair per channel.
struct DcBlocker
{
    float dcCoef = 0.0f;
    float dcPrevIn[2] {};
    float dcPrevOut[2] {};

    void prepare (double sampleRate) noexcept
    {
        dcCoef = dcBlockerCoef (sampleRate);
        clear();
    }

    void clear() noexcept
    {
        dcPrevIn[0] = dcPrevIn[1] = 0.0f;
        dcPrevOut[0] = dcPrevOut[1] = 0.0f;
    }

    float process (int channel, float in) noexcept
    {
        const float out = dcCoef * dcPrevOut[channel] + (in - dcPrevIn[channel]);
        dcPrevIn[channel] = in;
        dcPrevOut[channel] = out;
        return out;
    }
};

// Running maximum of a block's per-sample gain reduction; starts at 0, so an empty block reports 0.
struct BlockMaximum
{
    float value = 0.0f;

    void take (float x) noexcept { value = std::max (value, x); }
};

// The per-sample frame loop every model shares: frame (s0, s1, channels) is called once per sample with
// references into channel 0 and, with two channels, channel 1. `channels` is Mono or Stereo, so the
// frame can skip the second channel's stages at compile time; in mono s1 refers to a scratch value and
// the second channel's states are never touched.
template <typename Frame>
void processFrames (juce::AudioBuffer<float>& buffer, Frame&& frame) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    float* first = buffer.getWritePointer (0);

    if (numChannels > 1)
    {
        float* second = buffer.getWritePointer (1);

        for (int i = 0; i < numSamples; ++i)
            frame (first[i], second[i], Stereo {});
    }
    else
    {
        float unused = 0.0f;

        for (int i = 0; i < numSamples; ++i)
            frame (first[i], unused, Mono {});
    }
}

// Clears both channels of a per-channel filter pair.
inline void clearPair (Biquad (&pair)[2]) noexcept
{
    pair[0].clearState();
    pair[1].clearState();
}
} // namespace compressor
