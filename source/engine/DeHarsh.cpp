#include "engine/DeHarsh.h"

#include "engine/dsp/TimeConstant.h"

#include <algorithm>
#include <cmath>

float powerToDb (float power) noexcept
{
    return 10.0f * std::log10 (power + 1.0e-20f);
}

namespace
{
void setBandConstants (DeHarshBand& band, float thresholdAtZero, float thresholdAtFull, float ratioAtZero,
                       float ratioAtFull, float maxGrAtZero, float maxGrAtFull, float kneeDb) noexcept
{
    band.thresholdAtZero = thresholdAtZero;
    band.thresholdAtFull = thresholdAtFull;
    band.ratioAtZero = ratioAtZero;
    band.ratioAtFull = ratioAtFull;
    band.maxGrAtZero = maxGrAtZero;
    band.maxGrAtFull = maxGrAtFull;
    band.kneeDb = kneeDb;
}

// Rising inputs take the attack coefficient, everything else the release one.
inline float follow (float state, float input, float attackCoef, float releaseCoef) noexcept
{
    const float c = input > state ? attackCoef : releaseCoef;
    return (1.0f - c) * input + c * state;
}
} // namespace

void DeHarshBand::prepare (double sampleRate, double centreHz, double q,
                           float envAttackMs, float envReleaseMs, float grAttackMs, float grReleaseMs) noexcept
{
    for (auto* f : { &signalBandPass[0], &signalBandPass[1], &detectorBandPass[0], &detectorBandPass[1] })
        designBandPass (*f, sampleRate, centreHz, q);

    envAttackCoef = timeConstantCoef (sampleRate, envAttackMs);
    envReleaseCoef = timeConstantCoef (sampleRate, envReleaseMs);
    grAttackCoef = timeConstantCoef (sampleRate, grAttackMs);
    grReleaseCoef = timeConstantCoef (sampleRate, grReleaseMs);

    clear();
}

void DeHarshBand::clear() noexcept
{
    for (auto* f : { &signalBandPass[0], &signalBandPass[1], &detectorBandPass[0], &detectorBandPass[1] })
        f->clearState();

    bandEnvelope = 0.0f;
    referenceEnvelope = 0.0f;
    grDb = 0.0f;
}

void DeHarshBand::processSample (float xL, float xR, bool hasRight, float referencePower, float amount,
                                 float& bandLeft, float& bandRight) noexcept
{
    bandLeft = signalBandPass[0].processSample (xL);
    bandRight = hasRight ? signalBandPass[1].processSample (xR) : 0.0f;

    const float dL = detectorBandPass[0].processSample (bandLeft);
    const float dR = hasRight ? detectorBandPass[1].processSample (bandRight) : 0.0f;

    const float p = std::max (dL * dL, dR * dR);
    bandEnvelope = follow (bandEnvelope, p, envAttackCoef, envReleaseCoef);
    referenceEnvelope = follow (referenceEnvelope, referencePower, envAttackCoef, envReleaseCoef);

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

    grDb = follow (grDb, t, grAttackCoef, grReleaseCoef);

    if (grDb < 0.0001f)
        grDb = 0.0f;
}

DeHarshProcessor::DeHarshProcessor() noexcept
{
    setBandConstants (bandA, -3.0f, -9.0f, 1.5f, 3.0f, 2.0f, 6.0f, 6.0f);
    setBandConstants (bandB, -2.0f, -8.0f, 2.0f, 8.0f, 3.0f, 12.0f, 4.0f);
}

void DeHarshProcessor::prepare (double sampleRate) noexcept
{
    bandA.prepare (sampleRate, 3000.0, 1.2, 5.0f, 80.0f, 3.0f, 120.0f);
    bandB.prepare (sampleRate, 7000.0, 1.4, 0.5f, 8.0f, 0.5f, 40.0f);

    for (auto& f : referenceHighPass)
        designHighPass (f, sampleRate, 200.0, 0.7071);

    for (auto& f : referenceLowPass)
        designLowPass (f, sampleRate, 1800.0, 0.7071);

    reset();
}

void DeHarshProcessor::reset() noexcept
{
    bandA.clear();
    bandB.clear();

    for (auto& f : referenceHighPass)
        f.clearState();

    for (auto& f : referenceLowPass)
        f.clearState();
}

void DeHarshProcessor::processBlock (float* left, float* right, int numSamples) noexcept
{
    bandPeak[0] = 0.0f;
    bandPeak[1] = 0.0f;

    // Off and settled: the chunk passes bit for bit and nothing advances.
    if (amount <= 0.0f && bandA.grDb == 0.0f && bandB.grDb == 0.0f)
        return;

    const bool hasRight = right != nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i];
        const float xR = hasRight ? right[i] : 0.0f;

        const float rL = referenceLowPass[0].processSample (referenceHighPass[0].processSample (xL));
        const float rR = hasRight ? referenceLowPass[1].processSample (referenceHighPass[1].processSample (xR)) : 0.0f;
        const float referencePower = std::max (rL * rL, rR * rR);

        float aL, aR, bL, bR;
        bandA.processSample (xL, xR, hasRight, referencePower, amount, aL, aR);
        bandB.processSample (xL, xR, hasRight, referencePower, amount, bL, bR);

        bandPeak[0] = std::max (bandPeak[0], bandA.grDb);
        bandPeak[1] = std::max (bandPeak[1], bandB.grDb);

        // Each band is replaced by itself times its reduction gain; the rest passes unchanged.
        const float gA = std::pow (10.0f, -bandA.grDb * 0.05f) - 1.0f;
        const float gB = std::pow (10.0f, -bandB.grDb * 0.05f) - 1.0f;

        left[i] = (gA * aL + xL) + gB * bL;

        if (hasRight)
            right[i] = (gA * aR + xR) + gB * bR;
    }
}
