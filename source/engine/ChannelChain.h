#pragma once

#include "engine/dsp/Biquad.h"

#include <algorithm>
#include <cmath>

// A pre or post filter of one channel: two equal one-pole sections in series, the second blended in
// by slopeBlend (6 to 12 dB per octave), and the result blended with the unfiltered input by wetAmount.
struct TwoStageFilter
{
    Biquad stage1;
    Biquad stage2;
    float slopeBlend = 1.0f;
    float wetAmount = 1.0f;

    inline float processSample (float x) noexcept
    {
        const float s1 = stage1.processSample (x);
        const float s2 = stage2.processSample (s1);
        return x + wetAmount * ((s1 + slopeBlend * (s2 - s1)) - x);
    }

    void clearState() noexcept
    {
        stage1.clearState();
        stage2.clearState();
    }
};

// Two-pole at 20 Hz moving to one-pole at 500 Hz.
float hpfSlopeBlend (float frequency) noexcept;
// Bypassed at 20 Hz, fully in from 30 Hz.
float hpfWetAmount (float frequency) noexcept;
// One-pole at 2 kHz moving to two-pole at 20 kHz.
float lpfSlopeBlend (float frequency) noexcept;
// Bypassed at 20 kHz, fully in below 17 kHz.
float lpfWetAmount (float frequency) noexcept;

// Writes the one-pole high-pass (or low-pass) for `frequency` into both stages of each channel's filter,
// with its slope and wet blends. Filter memories carry on.
void designHighPassPair (TwoStageFilter (&pair)[2], float frequency, double sampleRate) noexcept;
void designLowPassPair (TwoStageFilter (&pair)[2], float frequency, double sampleRate) noexcept;

// Redesigns a pair only when its parameter has moved strictly more than the threshold from the frequency
// it was last designed for. Returns whether it redesigned.
constexpr float highPassRefreshThreshold = 0.5f;
constexpr float lowPassRefreshThreshold = 10.0f;
bool refreshHighPassPair (TwoStageFilter (&pair)[2], float frequency, float& cachedFrequency, double sampleRate) noexcept;
bool refreshLowPassPair (TwoStageFilter (&pair)[2], float frequency, float& cachedFrequency, double sampleRate) noexcept;

// The chain's last stage: a fixed +2 dB shelf at 80 Hz, then a second 80 Hz shelf that adds up to
// +2.5 dB while the bass (after the fixed shelf) is loud.
struct LowShelfStage
{
    Biquad staticShelf[2];
    Biquad bassDetector[2];
    Biquad dynamicShelf[2];
    float bassEnvelope = 0.0f;
    float dynamicGainDb = 0.0f;
    float appliedGainDb = 0.0f;
    float bassAttackCoef = 0.0f;
    float bassReleaseCoef = 0.0f;
    float shelfSmoothCoef = 0.0f;

    // Designs the fixed shelves and the bass detectors and computes the one-pole coefficients.
    void prepare (double sampleRate) noexcept;

    // Clears every state; the dynamic shelves return to 0 dB.
    void reset (double sampleRate) noexcept;

    // One frame after the output gain, in place. onRedesignGrid marks the samples on which the dynamic
    // shelves may follow the smoothed gain.
    inline void processFrame (float& left, float& right, bool hasRight, bool onRedesignGrid, double sampleRate) noexcept
    {
        float yL = staticShelf[0].processSample (left);
        float yR = hasRight ? staticShelf[1].processSample (right) : 0.0f;

        const float dL = bassDetector[0].processSample (yL);
        const float dR = hasRight ? bassDetector[1].processSample (yR) : dL;
        const float e = std::max (std::abs (dL), std::abs (dR));

        bassEnvelope += (e - bassEnvelope) * (e > bassEnvelope ? bassAttackCoef : bassReleaseCoef);

        const float target = bassEnvelope > 0.04f ? std::min ((bassEnvelope - 0.04f) / 0.04f, 1.0f) * 2.5f : 0.0f;
        dynamicGainDb += (target - dynamicGainDb) * shelfSmoothCoef;

        if (onRedesignGrid && std::abs (dynamicGainDb - appliedGainDb) > 0.01f)
            redesignDynamicShelves (sampleRate);

        left = dynamicShelf[0].processSample (yL);

        if (hasRight)
            right = dynamicShelf[1].processSample (yR);
    }

    // Designed once into a temporary and copied to both channels, so the stage itself never leaves
    // registers while running.
    void redesignDynamicShelves (double sampleRate) noexcept
    {
        appliedGainDb = dynamicGainDb;
        Biquad design;
        designLowShelf (design, sampleRate, 80.0, static_cast<double> (dynamicGainDb), 0.7);

        for (auto& f : dynamicShelf)
            f.copyCoefficients (design);
    }
};

constexpr int numSlotsInChain = 7;

// The slot weights of one chunk: who is heard, and each heard slot's share of the sum.
struct SlotWeights
{
    float weight[numSlotsInChain] {};
    bool active[numSlotsInChain] {};
};

// Normalised weights from the On switches (on above 0.5), the blend amounts and the solo flags; a slot
// is heard when it is on and, while any solo is set, soloed. Returns the dry-pass target: 1 when the
// heard blends sum to no more than 1e-6, else 0.
float computeWeightsFromControls (const float (&enabled)[numSlotsInChain], const float (&blend)[numSlotsInChain],
                                  const bool (&solo)[numSlotsInChain], SlotWeights& result) noexcept;
