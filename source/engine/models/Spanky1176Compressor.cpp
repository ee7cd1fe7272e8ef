/*
 * Compresses by feedback in decibels with a single follower: the held peak level less the last
 * reduction goes through the static curve, and the follower's output is both the next feedback
 * value and the reduction applied. The gain and drive are put on the audio before the saturation,
 * DC blocker and peak filter. prepare has to run before process, as it sets the coefficients.
 */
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

    // Knee of 0.5 dB: over = 0 gives 0.25 * 11 * 0.25 = 0.69 dB, and over = 0.25 gives 2.75 dB,
    // where the straight line starts.
    if (2.0f * over < 0.5f)
        return (over + 0.25f) * 11.0f * (over + 0.25f);

    // Inside the feedback loop this slope settles at 12:1: an input 12 dB over ends with 11 dB of
    // reduction, since the 1 dB left asks for exactly 11.
    return over * 11.0f;
}

void Spanky1176Compressor::process (juce::AudioBuffer<float>& buffer)
{
    BlockMaximum reduction;

    forEachSubBlock (buffer, [&] (float* first, float* second, int length, auto channels)
    {
        float work[subBlockSize], amount[subBlockSize];

        peakHoldLevelsDb (first, second, length, channels, envelope, peakDecay, work);

        {
            float gr = grState;
            const float attack = attackCoef, release = releaseCoef;

            for (int i = 0; i < length; ++i)
            {
                // Feedback: the detector sees the level after the previous sample's reduction.
                const float target = gainCurveDb (work[i] - gr + 25.07f);
                gr = follow (gr, target, attack, release);
                reduction.take (gr);
                work[i] = gr;
            }

            grState = gr;
        }

        applyReductionWithDrive (first, second, length, channels, work, 1.5f, 0.2f, 0.06f, 0.01f, amount, gain);

        saturation = amount[length - 1];

        runChannels (first, second, length, channels, [&] (auto ch, float* x, int n)
        {
            auto dc = dcBlocker.channel (ch);
            Biquad peak = peakEq[ch];

            for (int i = 0; i < n; ++i)
                x[i] = peak.processSample (dc.process (saturate (x[i], amount[i])));

            dcBlocker.store (ch, dc);
            peakEq[ch] = peak;
        });
    });

    storeGainReduction (reduction.value);
}
