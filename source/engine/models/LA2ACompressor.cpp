/*
 * Turns an audio block down by feedback compression worked out in decibels. Each sub-block is
 * measured as a held peak level and run through the static curve and two cascaded followers; only
 * then is the audio multiplied, thinned in the bass, saturated and equalised. The loop subtracts
 * its own last reduction from the measured input level, so no output sample has to be fed back.
 * Reductions and filter states carry over between blocks, and prepare has to run before process.
 */
#include "engine/models/LA2ACompressor.h"

using namespace compressor;

void LA2ACompressor::setTimeScaling (float attackMultiplier, float releaseMultiplier)
{
    attackCoef = attackTimeConstantCoef (sampleRate, 43.05f * attackMultiplier, 0.8f);
    releaseCoef = timeConstantCoef (sampleRate, 60.0f * releaseMultiplier);
    slowRiseCoef = timeConstantCoef (sampleRate, 1500.0f * releaseMultiplier);
    slowFallCoef = timeConstantCoef (sampleRate, 3000.0f * releaseMultiplier);
}

void LA2ACompressor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // This must follow the sampleRate assignment. It also puts both multipliers back to 1, so a
    // scaling chosen earlier has to be applied again after prepare.
    setTimeScaling (1.0f, 1.0f);
    peakDecay = timeConstantCoef (newSampleRate, 15.0f);
    saturation = 0.07f;
    dcBlocker.prepare (newSampleRate);

    for (int c = 0; c < 2; ++c)
    {
        designLowShelf (lowShelfEq[c], newSampleRate, 100.0, 1.0, 0.7071);
        designHighShelf (highShelfEq[c], newSampleRate, 13000.0, -1.5, 0.7071);
    }

    for (auto& lp : bassLowPass)
        designOnePoleLowPass (lp, newSampleRate, 120.0);

    reset();
}

void LA2ACompressor::reset()
{
    gain = 1.0f;
    fastGr = 0.0f;
    slowGr = 0.0f;
    grState = 0.0f;
    envelope = 0.0f;
    dcBlocker.clear();
    clearPair (lowShelfEq);
    clearPair (highShelfEq);
    clearPair (bassLowPass);
    storeGainReduction (0.0f);
}

float LA2ACompressor::gainCurveDb (float over) noexcept
{
    if (2.0f * over <= -4.0f)
        return 0.0f;

    // The slope grows from 2 at the threshold toward 3.5 far above it; at and below the threshold it is
    // exactly 2, as exp(-0) = 1.
    const float s = over <= 0.0f ? 2.0f : 2.0f + 1.5f * (1.0f - std::exp (-over / 10.0f));

    // Knee of 4 dB centred on the threshold: over = 0 gives 2 * 2 * 2 / 8 = 1 dB. At over = 2 it
    // gives 16 * s / 8 = 2 * s, the same as the straight line below, so the curve has no step.
    if (2.0f * over < 4.0f)
        return (over + 2.0f) * s * (over + 2.0f) * 0.125f;

    return over * s;
}

void LA2ACompressor::process (juce::AudioBuffer<float>& buffer)
{
    BlockMaximum reduction;

    forEachSubBlock (buffer, [&] (float* first, float* second, int length, auto channels)
    {
        constexpr bool stereo = decltype (channels)::value;
        float work[subBlockSize];

        peakHoldLevelsDb (first, second, length, channels, envelope, peakDecay, work);

        {
            float fast = fastGr, slow = slowGr, applied = grState;
            const float attack = attackCoef, release = releaseCoef, rise = slowRiseCoef, fall = slowFallCoef;

            for (int i = 0; i < length; ++i)
            {
                // Feedback: the detector sees the level after the previous sample's reduction.
                const float target = gainCurveDb (work[i] - applied + 25.11f);
                fast = follow (fast, target, attack, release);
                slow = follow (slow, fast, rise, fall);

                // Half of the slow stage acts as a floor: with slow at 8 dB and fast fallen to 1
                // dB, 4 dB stay applied. In a steady state fast is the larger and wins.
                const float held = 0.5f * slow;
                applied = held > fast ? held : fast;
                reduction.take (applied);
                work[i] = applied;
            }

            fastGr = fast;
            slowGr = slow;
            grState = applied;
        }

        for (int i = 0; i < length; ++i)
            work[i] = reductionToGain (work[i]);

        gain = work[length - 1];

        // Louder bass is pulled down more; silence leaves w = 0.
        {
            Biquad bass0 = bassLowPass[0], bass1;
            if constexpr (stereo)
                bass1 = bassLowPass[1];

            for (int i = 0; i < length; ++i)
            {
                // second is read and written in mono too, so it needs memory of its own: were it
                // the same as first, the last line of the loop would overwrite the bass-reduced
                // sample with y1.
                const float y0 = work[i] * first[i];
                const float y1 = work[i] * second[i];

                const float l0 = bass0.processSample (y0);
                float l1 = 0.0f;
                if constexpr (stereo)
                    l1 = bass1.processSample (y1);

                const float m = linkedPeak (l0, l1, channels);
                // w rises from 0 toward 1: m = 0.5 gives 0.4125 / 1.4125 = 0.29 and m = 1 gives
                // 0.62. Both channels share it, which keeps the stereo balance of the bass.
                const float w = (1.65f * m * m) / (1.65f * m * m + 1.0f);
                first[i] = y0 - w * l0;
                second[i] = y1 - w * l1;
            }

            bassLowPass[0] = bass0;
            if constexpr (stereo)
                bassLowPass[1] = bass1;
        }

        runChannels (first, second, length, channels, [&] (auto ch, float* x, int n)
        {
            auto dc = dcBlocker.channel (ch);
            Biquad low = lowShelfEq[ch], high = highShelfEq[ch];
            const float k = saturation;

            for (int i = 0; i < n; ++i)
                x[i] = high.processSample (low.processSample (dc.process (saturate (x[i], k))));

            dcBlocker.store (ch, dc);
            lowShelfEq[ch] = low;
            highShelfEq[ch] = high;
        });
    });

    storeGainReduction (reduction.value);
}
