#pragma once

#include "engine/dsp/Biquad.h"

// Power to decibels with a tiny offset so that silence stays finite.
float powerToDb (float power) noexcept;

// One presence band of the harshness reducer: a band-pass that extracts the band, the same band-pass
// again for its detector, envelopes of band and reference power and the smoothed reduction.
struct DeHarshBand
{
    float thresholdAtZero = 0.0f;
    float thresholdAtFull = 0.0f;
    float ratioAtZero = 1.0f;
    float ratioAtFull = 1.0f;
    float maxGrAtZero = 0.0f;
    float maxGrAtFull = 0.0f;
    float kneeDb = 0.0f;

    Biquad signalBandPass[2];
    Biquad detectorBandPass[2];

    float bandEnvelope = 0.0f;
    float referenceEnvelope = 0.0f;
    float grDb = 0.0f;

    float envAttackCoef = 0.0f, envReleaseCoef = 0.0f;
    float grAttackCoef = 0.0f, grReleaseCoef = 0.0f;

    void prepare (double sampleRate, double centreHz, double q,
                  float envAttackMs, float envReleaseMs, float grAttackMs, float grReleaseMs) noexcept;
    void clear() noexcept;

    // Advances one sample; returns the band-passed samples and updates grDb.
    void processSample (float left, float right, bool hasRight, float referencePower, float amount,
                        float& bandLeft, float& bandRight) noexcept;
};

// Two-band dynamic EQ on the finished output: each band is pulled down when it stands out from the
// 200 Hz to 1.8 kHz reference region of the same signal.
class DeHarshProcessor
{
public:
    DeHarshProcessor() noexcept;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // In place at the prepared rate; right is null for mono. Leaves the chunk's peak reductions in bandPeak.
    void processBlock (float* left, float* right, int numSamples) noexcept;

    float amount = 0.0f;
    float bandPeak[2] { 0.0f, 0.0f };

    DeHarshBand bandA;
    DeHarshBand bandB;

    Biquad referenceHighPass[2];
    Biquad referenceLowPass[2];
};
