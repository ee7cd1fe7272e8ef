/*
 * Turns down two upper bands of a signal when they stand out from its own lower mids. prepare
 * designs the filters, sets the smoothing coefficients and clears the running state. For each
 * sample processBlock derives one reference power, lets both bands update their reduction from it
 * and adds each band back with a factor of zero or below. Filter and envelope state carries over
 * from chunk to chunk.
 */
#include "engine/DeHarsh.h"

#include "engine/dsp/TimeConstant.h"

#include <algorithm>
#include <cmath>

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

// 10^(-gr/20) - 1: the factor by which a band's component is added back. pow(10, -0) is exactly 1, so
// skipping it for a band without reduction gives the same 0.
inline float reductionFactor (float grDb) noexcept
{
    return grDb == 0.0f ? 0.0f : std::pow (10.0f, -grDb * 0.05f) - 1.0f;
}
} // namespace

void DeHarshBand::prepare (double sampleRate, double centreHz, double q,
                           float envAttackMs, float envReleaseMs, float grAttackMs, float grReleaseMs) noexcept
{
    for (auto* f : { &signalBandPass[0], &signalBandPass[1], &detectorBandPass[0], &detectorBandPass[1] })
        designBandPass (*f, sampleRate, centreHz, q);

    // followEnvelope multiplies the old state by these, so a value nearer 1 means slower movement.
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

DeHarshProcessor::DeHarshProcessor() noexcept
{
    // The amount interpolates between the two ends of each pair: at 0.5, band A gets a threshold
    // of -6 dB, a ratio of 2.25 and at most 4 dB of reduction.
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

    // Needed for the reference filters, whose old state does not belong to the new coefficients;
    // the bands were already cleared by their own prepare.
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
    // Zeroed ahead of the early return so that a skipped chunk reports no reduction instead of the
    // previous chunk's peak.
    bandPeak[0] = 0.0f;
    bandPeak[1] = 0.0f;

    // Off and settled: the chunk passes bit for bit and nothing advances.
    if (amount <= 0.0f && bandA.grDb == 0.0f && bandB.grDb == 0.0f)
        return;

    const bool hasRight = right != nullptr;

    // Worked on in locals so that the stores into the chunk cannot alias the running state.
    DeHarshBand a = bandA;
    DeHarshBand b = bandB;
    Biquad highPass[2] = { referenceHighPass[0], referenceHighPass[1] };
    Biquad lowPass[2] = { referenceLowPass[0], referenceLowPass[1] };
    const float currentAmount = amount;
    float peakA = 0.0f, peakB = 0.0f;

    // With amount at 0 the loop still runs while a reduction remains: the target is 0, grDb
    // releases and snaps to 0 below 0.0001, and a later chunk can then return early.
    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = left[i];
        const float xR = hasRight ? right[i] : 0.0f;

        const float rL = lowPass[0].processSample (highPass[0].processSample (xL));
        const float rR = hasRight ? lowPass[1].processSample (highPass[1].processSample (xR)) : 0.0f;
        // The louder channel sets the level, and both channels share one reduction per band, which
        // keeps the stereo balance.
        const float referencePower = std::max (rL * rL, rR * rR);

        float aL, aR, bL, bR;
        a.processSample (xL, xR, hasRight, referencePower, currentAmount, aL, aR);
        b.processSample (xL, xR, hasRight, referencePower, currentAmount, bL, bR);

        peakA = std::max (peakA, a.grDb);
        peakB = std::max (peakB, b.grDb);

        // Each band is replaced by itself times its reduction gain; the rest passes unchanged.
        const float gA = reductionFactor (a.grDb);
        const float gB = reductionFactor (b.grDb);

        // Both bands are extracted from the unmodified xL, so neither sees the other's reduction.
        // At 6 dB gA is about -0.5, which removes half of aL.
        left[i] = (gA * aL + xL) + gB * bL;

        if (hasRight)
            right[i] = (gA * aR + xR) + gB * bR;
    }

    bandA = a;
    bandB = b;
    std::copy (highPass, highPass + 2, referenceHighPass);
    std::copy (lowPass, lowPass + 2, referenceLowPass);
    bandPeak[0] = peakA;
    bandPeak[1] = peakB;
}
