#pragma once

#include "engine/dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The shape of the BS.1770 pre-filter (high shelf, then high-pass), with the coefficients these two
// cookbook designs give.
struct KWeightingFilter
{
    Biquad shelfStage;
    Biquad highPassStage;

    void prepare (double sampleRate) noexcept;

    void clearState() noexcept
    {
        shelfStage.clearState();
        highPassStage.clearState();
    }

    inline float processSample (float x) noexcept { return highPassStage.processSample (shelfStage.processSample (x)); }
};

struct SlotLoudness
{
    KWeightingFilter kWeightLeft;
    KWeightingFilter kWeightRight;
    float slotPower = 0.0f;
    float targetGain = 1.0f;
    float smoothedGain = 1.0f;
};

// The input detector's working set. Block processing copies it out of the state for a chunk and back, so
// that it lives in registers rather than behind the audio pointers.
struct InputDetector
{
    KWeightingFilter kWeight[2];
    float adaptivePower, fastPower, slowPower, detectorSpeed;
    float slowPowerCoef, fastPowerCoef, speedDecayCoef;

    // One pre-processed sample. Writes the loudness reference and the smoothing coefficient of this
    // sample (0 while the input is silent, which holds everything).
    inline void process (float left, float right, bool hasRight, float& inputPower, float& matchCoef) noexcept
    {
        const float kL = kWeight[0].processSample (left);
        float w = kL * kL;

        if (hasRight)
        {
            const float kR = kWeight[1].processSample (right);
            w += kR * kR;
        }

        float m = 0.0f;

        if (w > 1.0e-9f)
        {
            fastPower += (w - fastPower) * fastPowerCoef;
            slowPower += (w - slowPower) * slowPowerCoef;
            const float r = fastPower / std::max (slowPower, 1.0e-20f) - 1.5f;
            const float boost = r > 0.0f ? std::min (20.0f * r + 1.0f, 40.0f) : 1.0f;
            detectorSpeed = std::max (detectorSpeed + (1.0f - detectorSpeed) * speedDecayCoef, boost);
            m = std::min (slowPowerCoef * detectorSpeed, 0.01f);
            adaptivePower += (w - adaptivePower) * m;
        }

        inputPower = adaptivePower;
        matchCoef = m;
    }
};

// Measures one output sample of a slot's model and returns the slot's match gain for that sample.
// kLeft and kRight receive the K-weighted samples (kRight 0 in mono).
inline float measureSlotLoudness (SlotLoudness& s, float gainSmoothCoef, float left, float right, bool hasRight,
                                  float inputPower, float matchCoef, bool onGrid, float& kLeft, float& kRight) noexcept
{
    kLeft = s.kWeightLeft.processSample (left);
    kRight = 0.0f;
    float p = kLeft * kLeft;

    if (hasRight)
    {
        kRight = s.kWeightRight.processSample (right);
        p += kRight * kRight;
    }

    s.slotPower += (p - s.slotPower) * matchCoef;

    if (onGrid && inputPower > 1.0e-7f)
        s.targetGain = std::clamp (std::sqrt (inputPower / std::max (s.slotPower, 1.0e-20f)), 0.25f, 15.85f);

    s.smoothedGain += (s.targetGain - s.smoothedGain) * gainSmoothCoef;
    return s.smoothedGain;
}

// Matches each slot's K-weighted loudness to the pre-processed input's, then makes up the loudness that
// summing partly decorrelated slots loses. Runs at the internal rate inside the channel chain.
struct LoudnessMatchState
{
    static constexpr int numSlots = 7;
    static constexpr int numPairs = numSlots * (numSlots + 1) / 2;

    KWeightingFilter inputKWeight[2];
    float adaptivePower = 0.0f;
    float fastPower = 0.0f;
    float slowPower = 0.0f;
    float detectorSpeed = 1.0f;
    float slotCovariance[numPairs] {}; // upper triangle with the diagonal, row by row
    float sumGain = 1.0f;
    float sumGainTarget = 1.0f;
    SlotLoudness slotLoudness[numSlots];
    float slowPowerCoef = 0.0f;
    float fastPowerCoef = 0.0f;
    float speedDecayCoef = 0.0f;
    float gainSmoothCoef = 0.0f;
    int sampleCounter = 0;

    // Designs all sixteen K-weighting filters, clears them and computes the one-pole coefficients.
    void prepare (double sampleRate) noexcept;

    // Clears the K-weighting filter states and nothing else.
    void clearFilters() noexcept;

    // Starts matching again: powers at the floor, no speed-up, no covariance, unit sum gain and each
    // slot's gain at its model's make-up gain (linear, > 0).
    void seed (float powerFloor, const float (&makeupGains)[numSlots]) noexcept;

    // Whether sample i of a chunk that starts at `counter` (sampleCounter at the chunk's start) lies on
    // the 16-sample update grid; the same samples for every pass and slot of the chunk.
    static bool onUpdateGrid (int counter, int i) noexcept { return (counter + i) % 16 == 0; }

    InputDetector detector() const noexcept
    {
        return { { inputKWeight[0], inputKWeight[1] }, adaptivePower, fastPower, slowPower, detectorSpeed,
                 slowPowerCoef, fastPowerCoef, speedDecayCoef };
    }

    void storeDetector (const InputDetector& d) noexcept
    {
        inputKWeight[0] = d.kWeight[0];
        inputKWeight[1] = d.kWeight[1];
        adaptivePower = d.adaptivePower;
        fastPower = d.fastPower;
        slowPower = d.slowPower;
        detectorSpeed = d.detectorSpeed;
    }

    // The detector for one sample, in place (block processing uses a local InputDetector instead).
    void detectInput (float left, float right, bool hasRight, float& inputPower, float& matchCoef) noexcept
    {
        auto d = detector();
        d.process (left, right, hasRight, inputPower, matchCoef);
        storeDetector (d);
    }

    float measureSlot (int slot, float left, float right, bool hasRight, float inputPower, float matchCoef, bool onGrid,
                       float& kLeft, float& kRight) noexcept
    {
        return measureSlotLoudness (slotLoudness[slot], gainSmoothCoef, left, right, hasRight, inputPower, matchCoef,
                                    onGrid, kLeft, kRight);
    }

    // Sum compensation over a chunk of the summed slots. kWeighted holds 14 channel pointers (slot t
    // left at 2t, right at 2t + 1), appliedGain 7, each slot's gain at each sample.
    void compensateSum (float* const* channels, int numChannels, int numSamples, const float* const* kWeighted,
                        const float* const* appliedGain, const float* matchCoef) noexcept;

    static constexpr int pairIndex (int j, int k) noexcept { return j * numSlots - j * (j - 1) / 2 + (k - j); }
};
