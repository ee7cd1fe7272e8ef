/*
 * Compresses from the input level alone: two peak envelopes are blended, turned into a gain by the
 * static curve and smoothed as a gain. That gain is then turned back into decibels of reduction,
 * where a slow memory may hold it up, and the result sets both the volume and the saturation of
 * each sample. The audio is written last in a sub-block, so the detector sees untouched input.
 * Envelopes, gain, memory and filter states last between blocks until reset clears them.
 */
#include "engine/models/LA4Compressor.h"

using namespace compressor;

void LA4Compressor::setTimeScaling (float attackMultiplier, float releaseMultiplier)
{
    const float a = attackMultiplier;
    const float b = releaseMultiplier;
    fastAttackCoef = attackTimeConstantCoef (sampleRate, 1.0f * a);
    fastReleaseCoef = timeConstantCoef (sampleRate, 40.0f * b);
    slowAttackCoef = attackTimeConstantCoef (sampleRate, 20.0f * a);
    slowReleaseCoef = timeConstantCoef (sampleRate, 500.0f * b);
    gainCoef = timeConstantCoef (sampleRate, 5.0f * b);
    memoryRiseCoef = timeConstantCoef (sampleRate, 800.0f * b);
    memoryFallCoef = timeConstantCoef (sampleRate, 1200.0f * b);
}

void LA4Compressor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    setTimeScaling (1.0f, 1.0f);
    dcBlocker.prepare (newSampleRate);
    saturation = 0.09f;

    for (int c = 0; c < 2; ++c)
    {
        designHighShelf (highShelfEq[c], newSampleRate, 14000.0, -1.5, 0.7071);
        designPeak (peakEq[c], newSampleRate, 250.0, 0.5, 1.2);
    }

    // Runs last and is also a call of its own, so it may clear histories but must leave the
    // coefficients designed above alone.
    reset();
}

void LA4Compressor::reset()
{
    fastEnvelope = 0.0f;
    slowEnvelope = 0.0f;
    grMemory = 0.0f;
    gain = 1.0f;
    dcBlocker.clear();
    clearPair (highShelfEq);
    clearPair (peakEq);
    storeGainReduction (0.0f);
}

float LA4Compressor::gainComputerDb (float over) noexcept
{
    // -0.71428573 is the float nearest 1/3.5 - 1.
    constexpr float slope = -0.71428573f;

    if (2.0f * over < -10.0f)
        return 0.0f;

    // Knee 10 dB wide: over = 0 gives 25 * -0.714 / 20 = -0.89 dB. At over = 5 it gives 100 *
    // slope / 20 = 5 * slope, which meets the straight line.
    if (2.0f * std::abs (over) <= 10.0f)
        return ((over + 5.0f) * slope * (over + 5.0f)) / 20.0f;

    return over * slope;
}

void LA4Compressor::process (juce::AudioBuffer<float>& buffer)
{
    BlockMaximum reduction;

    forEachSubBlock (buffer, [&] (float* first, float* second, int length, auto channels)
    {
        float work[subBlockSize], amount[subBlockSize];

        {
            float fast = fastEnvelope, slow = slowEnvelope;
            const float fastAttack = fastAttackCoef, fastRelease = fastReleaseCoef;
            const float slowAttack = slowAttackCoef, slowRelease = slowReleaseCoef;

            for (int i = 0; i < length; ++i)
            {
                const float p = linkedPeak (first[i], second[i], channels);
                fast = follow (fast, p, fastAttack, fastRelease);
                slow = follow (slow, p, slowAttack, slowRelease);
                // The weights add up to 1, so once both envelopes have settled on a steady level
                // the blend equals it.
                work[i] = 0.6f * fast + 0.4f * slow;
            }

            fastEnvelope = fast;
            slowEnvelope = slow;
        }

        for (int i = 0; i < length; ++i)
            work[i] = dbToGain (gainComputerDb (levelToDb (work[i]) + 24.85f));

        smoothGains (work, length, gain, gainCoef);

        for (int i = 0; i < length; ++i)
            work[i] = gainToReduction (work[i]);

        {
            float memory = grMemory;
            const float rise = memoryRiseCoef, fall = memoryFallCoef;

            for (int i = 0; i < length; ++i)
            {
                const float gr = work[i];
                // The memory follows gr and not eff, so what it holds in place does not feed back
                // into it.
                memory = follow (memory, gr, rise, fall);

                // The memory holds part of the reduction in place; the smoothed gain itself is never applied.
                const float held = 0.4f * memory;
                // With memory at 10 dB and gr down to 2 dB, 4 dB stay applied and amount is 0.09 +
                // 0.024 = 0.114. Under a steady gr the memory settles near it and gr wins.
                const float eff = held > gr ? held : gr;
                reduction.take (eff);
                amount[i] = 0.09f + 0.006f * eff;
                work[i] = eff;
            }

            grMemory = memory;
            saturation = amount[length - 1];
        }

        for (int i = 0; i < length; ++i)
            work[i] = reductionToGain (work[i]);

        runChannels (first, second, length, channels, [&] (auto ch, float* x, int n)
        {
            auto dc = dcBlocker.channel (ch);
            Biquad peak = peakEq[ch], shelf = highShelfEq[ch];

            for (int i = 0; i < n; ++i)
                x[i] = shelf.processSample (peak.processSample (dc.process (saturate (work[i] * x[i], amount[i]))));

            dcBlocker.store (ch, dc);
            peakEq[ch] = peak;
            highShelfEq[ch] = shelf;
        });
    });

    storeGainReduction (reduction.value);
}
