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

// Building blocks shared by the models. All per-sample arithmetic is single precision in a fixed order of
// operations; "simplifying" any of it changes the last bits of every model's output.
namespace compressor
{
constexpr double twoPi = 6.283185307179586476925286766559;

inline float levelToDb (float level) noexcept { return 20.0f * std::log10 (std::max (level, 1.0e-30f)); }

// pow (10, 0) is exactly 1, so skipping the call for 0 dB changes no result; below the threshold it saves
// most of the gain computer's cost.
inline float dbToGain (float db) noexcept { return db == 0.0f ? 1.0f : std::pow (10.0f, db * 0.05f); }

// Gain reduction is positive dB; the applied gain is the inverse.
inline float reductionToGain (float reductionDb) noexcept
{
    return reductionDb == 0.0f ? 1.0f : std::pow (10.0f, -reductionDb * 0.05f);
}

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

    // One channel's blocker as a local value, so a loop can keep it in registers.
    struct Channel
    {
        float dcCoef, dcPrevIn, dcPrevOut;

        float process (float in) noexcept
        {
            const float out = dcCoef * dcPrevOut + (in - dcPrevIn);
            dcPrevIn = in;
            dcPrevOut = out;
            return out;
        }
    };

    Channel channel (int ch) const noexcept { return { dcCoef, dcPrevIn[ch], dcPrevOut[ch] }; }

    void store (int ch, const Channel& c) noexcept
    {
        dcPrevIn[ch] = c.dcPrevIn;
        dcPrevOut[ch] = c.dcPrevOut;
    }

    float process (int ch, float in) noexcept
    {
        auto c = channel (ch);
        const float out = c.process (in);
        store (ch, c);
        return out;
    }
};

// The feedback models' detector over a sub-block: the peak-hold envelope of each frame's linked peak,
// stepped sample by sample, then its level in dB, one value per frame.
template <typename Channels>
inline void peakHoldLevelsDb (const float* first, const float* second, int length, Channels channels,
                              float& envelope, float peakDecay, float* levelsDb) noexcept
{
    float env = envelope;

    for (int i = 0; i < length; ++i)
    {
        env = peakHold (env, peakDecay, linkedPeak (first[i], second[i], channels));
        levelsDb[i] = env;
    }

    envelope = env;

    for (int i = 0; i < length; ++i)
        levelsDb[i] = levelToDb (levelsDb[i]);
}

// One-pole smoothing of a sub-block of target gains in place: gains[i] becomes the smoothed gain.
inline void smoothGains (float* gains, int length, float& gain, float coef) noexcept
{
    float g = gain;

    for (int i = 0; i < length; ++i)
    {
        g = gains[i] * (1.0f - coef) + coef * g;
        gains[i] = g;
    }

    gain = g;
}

// Applies each frame's reduction (dB, in reductions) with a stereo-linked drive whose amount grows with
// the reduction, and fills each frame's saturation amount; the models whose tone darkens as they
// compress share it. gain ends as the last frame's linear gain.
template <typename Channels>
inline void applyReductionWithDrive (float* first, float* second, int length, Channels channels,
                                     const float* reductions, float driveBase, float drivePerDb,
                                     float saturationBase, float saturationPerDb, float* amounts,
                                     float& gain) noexcept
{
    float lastGain = gain;

    for (int i = 0; i < length; ++i)
    {
        const float gr = reductions[i];
        const float g = reductionToGain (gr);
        lastGain = g;
        const float y0 = g * first[i];
        const float y1 = g * second[i];
        const float drive = driveGain (linkedPeak (y0, y1, channels), driveBase + drivePerDb * gr);
        amounts[i] = saturationBase + saturationPerDb * gr;
        first[i] = drive * y0;
        second[i] = drive * y1;
    }

    gain = lastGain;
}

// Running maximum of a block's per-sample gain reduction; starts at 0, so an empty block reports 0.
struct BlockMaximum
{
    float value = 0.0f;

    void take (float x) noexcept { value = std::max (value, x); }
};

// Frames per sub-block; the models keep per-frame intermediate values in stack arrays of this size.
constexpr int subBlockSize = 64;

template <int Channel>
using ChannelIndex = std::integral_constant<int, Channel>;

// Cuts a block into sub-blocks of up to subBlockSize frames and calls block (first, second, length,
// channels) for each, with `channels` Mono or Stereo. In mono `second` points at zeroed scratch, so a
// model can write the same code for both cases and the second channel's states are never touched.
//
// Within a sub-block a model runs its per-sample recipe as a few passes over the frames: the recursive
// states step sample by sample exactly as in one loop, and each library call (log10, pow, tanh) that no
// recursion waits on runs in a pass of its own, where consecutive calls overlap in the processor. The
// passes keep the states they step in locals (library calls and writes through the sample pointers
// would otherwise force every member to be reloaded). Every value is computed by the same operations in
// the same order, so the result is the same as one sample-by-sample loop.
template <typename Block>
void forEachSubBlock (juce::AudioBuffer<float>& buffer, Block&& block) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    float* first = buffer.getWritePointer (0);
    float* second = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const int length = std::min (subBlockSize, numSamples - start);

        if (second != nullptr)
        {
            block (first + start, second + start, length, Stereo {});
        }
        else
        {
            float unused[subBlockSize] {};
            block (first + start, unused, length, Mono {});
        }
    }
}

// The per-channel stages of a sub-block: stage (ch, samples, length) runs channel ch's own stages over
// its samples in place, channel 0 first. A stage copies the states it steps into locals for the loop and
// stores them afterwards: the samples are written through a pointer that could alias the model, so
// member states would otherwise be reloaded on every sample.
template <typename Channels, typename Stage>
void runChannels (float* first, float* second, int length, Channels, Stage&& stage) noexcept
{
    stage (ChannelIndex<0> {}, first, length);

    if constexpr (Channels::value)
        stage (ChannelIndex<1> {}, second, length);
}

// Clears both channels of a per-channel filter pair.
inline void clearPair (Biquad (&pair)[2]) noexcept
{
    pair[0].clearState();
    pair[1].clearState();
}
} // namespace compressor
