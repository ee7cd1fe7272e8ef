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

        for (int i = 0; i < length; ++i)
        {
            const float p = linkedPeak (first[i], second[i], channels);
            fastEnvelope = follow (fastEnvelope, p, fastAttackCoef, fastReleaseCoef);
            slowEnvelope = follow (slowEnvelope, p, slowAttackCoef, slowReleaseCoef);
            work[i] = 0.6f * fastEnvelope + 0.4f * slowEnvelope;
        }

        for (int i = 0; i < length; ++i)
            work[i] = dbToGain (gainComputerDb (levelToDb (work[i]) + 24.85f));

        for (int i = 0; i < length; ++i)
        {
            gain = work[i] * (1.0f - gainCoef) + gainCoef * gain;
            work[i] = gain;
        }

        for (int i = 0; i < length; ++i)
            work[i] = gainToReduction (work[i]);

        for (int i = 0; i < length; ++i)
        {
            const float gr = work[i];
            grMemory = follow (grMemory, gr, memoryRiseCoef, memoryFallCoef);

            // The memory holds part of the reduction in place; the smoothed gain itself is never applied.
            const float held = 0.4f * grMemory;
            const float eff = held > gr ? held : gr;
            reduction.take (eff);
            saturation = 0.09f + 0.006f * eff;
            amount[i] = saturation;
            work[i] = eff;
        }

        for (int i = 0; i < length; ++i)
            work[i] = reductionToGain (work[i]);

        runChannels (first, second, length, channels, [&] (auto ch, int i, float x)
        {
            float y = saturate (work[i] * x, amount[i]);
            y = dcBlocker.process (ch, y);
            y = peakEq[ch].processSample (y);
            return highShelfEq[ch].processSample (y);
        });
    });

    storeGainReduction (reduction.value);
}
