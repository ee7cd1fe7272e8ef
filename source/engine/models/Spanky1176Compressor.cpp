#include "engine/models/Spanky1176Compressor.h"

using namespace compressor;

void Spanky1176Compressor::setTimeScaling (float attackMultiplier, float releaseMultiplier)
{
    attackCoef = attackTimeConstantCoef (sampleRate, 2.91f * attackMultiplier, 0.925f);
    releaseCoef = timeConstantCoef (sampleRate, 60.0f * releaseMultiplier);
}

void Spanky1176Compressor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    setTimeScaling (1.0f, 1.0f);
    peakDecay = timeConstantCoef (newSampleRate, 15.0f);
    saturation = 0.06f;
    dcBlocker.prepare (newSampleRate);

    for (auto& eq : peakEq)
        designPeak (eq, newSampleRate, 3000.0, 1.5, 0.6);

    reset();
}

void Spanky1176Compressor::reset()
{
    gain = 1.0f;
    grState = 0.0f;
    envelope = 0.0f;
    dcBlocker.clear();
    clearPair (peakEq);
    storeGainReduction (0.0f);
}

float Spanky1176Compressor::gainCurveDb (float over) noexcept
{
    if (2.0f * over <= -0.5f)
        return 0.0f;

    if (2.0f * over < 0.5f)
        return (over + 0.25f) * 11.0f * (over + 0.25f);

    return over * 11.0f;
}

void Spanky1176Compressor::process (juce::AudioBuffer<float>& buffer)
{
    BlockMaximum reduction;

    forEachSubBlock (buffer, [&] (float* first, float* second, int length, auto channels)
    {
        float work[subBlockSize], amount[subBlockSize];

        for (int i = 0; i < length; ++i)
        {
            envelope = peakHold (envelope, peakDecay, linkedPeak (first[i], second[i], channels));
            work[i] = levelToDb (envelope);
        }

        for (int i = 0; i < length; ++i)
        {
            // Feedback: the detector sees the level after the previous sample's reduction.
            const float target = gainCurveDb (work[i] - grState + 25.07f);
            grState = follow (grState, target, attackCoef, releaseCoef);
            reduction.take (grState);
            work[i] = grState;
        }

        for (int i = 0; i < length; ++i)
        {
            const float gr = work[i];
            gain = reductionToGain (gr);
            const float y0 = gain * first[i];
            const float y1 = gain * second[i];
            const float g = driveGain (linkedPeak (y0, y1, channels), 1.5f + 0.2f * gr);
            saturation = 0.06f + 0.01f * gr;
            amount[i] = saturation;
            first[i] = g * y0;
            second[i] = g * y1;
        }

        runChannels (first, second, length, channels, [&] (auto ch, int i, float y)
        {
            y = saturate (y, amount[i]);
            y = dcBlocker.process (ch, y);
            return peakEq[ch].processSample (y);
        });
    });

    storeGainReduction (reduction.value);
}
