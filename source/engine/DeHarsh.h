#pragma once

#include "engine/dsp/Biquad.h"

#include <algorithm>
#include <cmath>

// Power to decibels with a tiny offset so that silence stays finite.
inline float powerToDb (float power) noexcept
{
    return 10.0f * std::log10 (power + 1.0e-20f);
}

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

    // Rising inputs take the attack coefficient, everything else the release one.
    static float followEnvelope (float state, float input, float attackCoef, float releaseCoef) noexcept
    {
        const float c = input > state ? attackCoef : releaseCoef;
        return (1.0f - c) * input + c * state;
    }

    // Advances one sample; returns the band-passed samples and updates grDb.
    inline void processSample (float xL, float xR, bool hasRight, float referencePower, float amount,
                               float& bandLeft, float& bandRight) noexcept
    {
        bandLeft = signalBandPass[0].processSample (xL);
        bandRight = hasRight ? signalBandPass[1].processSample (xR) : 0.0f;

        const float dL = detectorBandPass[0].processSample (bandLeft);
        const float dR = hasRight ? detectorBandPass[1].processSample (bandRight) : 0.0f;

        const float p = std::max (dL * dL, dR * dR);
        bandEnvelope = followEnvelope (bandEnvelope, p, envAttackCoef, envReleaseCoef);
        referenceEnvelope = followEnvelope (referenceEnvelope, referencePower, envAttackCoef, envReleaseCoef);

        float t = 0.0f;

        if (amount > 0.0f)
        {
            const float maxGr = maxGrAtZero + (maxGrAtFull - maxGrAtZero) * amount;
            const float threshold = thresholdAtZero + (thresholdAtFull - thresholdAtZero) * amount;
            const float ratio = ratioAtZero + (ratioAtFull - ratioAtZero) * amount;

            const float over = powerToDb (bandEnvelope) - powerToDb (referenceEnvelope) - threshold;
            const float slope = 1.0f - 1.0f / ratio;

            if (2.0f * over >= kneeDb)
            {
                t = over * slope;
            }
            else if (2.0f * over > -kneeDb)
            {
                const float k = over + kneeDb * 0.5f;
                t = slope * (k * k) / (2.0f * kneeDb);
            }

            t = std::min (t, maxGr);
        }

        grDb = followEnvelope (grDb, t, grAttackCoef, grReleaseCoef);

        if (grDb < 0.0001f)
            grDb = 0.0f;
    }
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
