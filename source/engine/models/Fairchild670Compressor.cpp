/*
 * Runs a feedback compressor whose timing depends on its own recent activity. A peak envelope
 * gives the input level, and subtracting the current reduction closes the loop. The resulting
 * target drives both the reduction and a slow programme state, from which attack and release are
 * periodically recomputed. The reduction then sets gain, drive and saturation before the DC
 * blocker and three filters. Call prepare before process.
 */
#include "engine/models/Fairchild670Compressor.h"

using namespace compressor;

void Fairchild670Compressor::setTimeScaling (float attackMultiplier, float releaseMultiplier)
{
    // Applied at the next refresh, at most 64 samples later.
    attackMult = attackMultiplier;
    releaseMult = releaseMultiplier;
}

void Fairchild670Compressor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // Per-sample steps for the programme state, with time constants of 2 s rising and 4 s falling.
    programRiseCoef = 1.0f - static_cast<float> (std::exp (-1.0 / (2.0 * newSampleRate)));
    programFallCoef = 1.0f - static_cast<float> (std::exp (-1.0 / (4.0 * newSampleRate)));
    peakDecay = timeConstantCoef (newSampleRate, 15.0f);

    for (int c = 0; c < 2; ++c)
    {
        designHighPass (highPass[c], newSampleRate, 18.0, 0.55);
        designHighShelf (highShelfEq[c], newSampleRate, 11000.0, -2.5, 0.7071);
        designPeak (peakEq[c], newSampleRate, 170.0, 1.5, 0.7);
    }

    saturation = 0.01f;
    dcBlocker.prepare (newSampleRate);
    reset();
}

void Fairchild670Compressor::reset()
{
    gain = 1.0f;
    grState = 0.0f;
    programState = 0.0f;
    envelope = 0.0f;
    // Zero makes the first sample processed refresh the time constants, which prepare itself does
    // not compute.
    refreshCounter = 0;
    clearPair (highPass);
    clearPair (highShelfEq);
    clearPair (peakEq);
    dcBlocker.clear();
    storeGainReduction (0.0f);
}

void Fairchild670Compressor::refreshTimeConstants() noexcept
{
    const float u = 5.0f * programState;
    // programState stays within 0 to 1, so u spans 0 to 5. Capping i at 4 keeps i + 1 inside the
    // six-entry tables; at u = 5, f becomes 1 and selects the last entry.
    const int i = std::min (static_cast<int> (u), 4);
    const float f = u - static_cast<float> (i);

    // Release interpolates geometrically between the positions, attack linearly.
    const float logLow = std::log (releaseTimesMs[i]);
    // For programState 0.5, u is 2.5 and the release is sqrt (2000 * 5000), about 3162 ms.
    const float releaseMs = std::exp (logLow + f * (std::log (releaseTimesMs[i + 1]) - logLow));
    const float attackMs = (attackTimesMs[i] + f * (attackTimesMs[i + 1] - attackTimesMs[i])) * 8.48f * attackMult;

    // The 0.94 floor keeps the attack time constant at about 16 samples or more, whatever the
    // multiplier.
    attackCoef = attackTimeConstantCoef (sampleRate, attackMs, 0.94f);
    releaseCoef = timeConstantCoef (sampleRate, releaseMs * releaseMult);
}

float Fairchild670Compressor::gainCurveDb (float over) noexcept
{
    // The knee is soft: 1 dB over asks for about 0.68 dB and 10 dB over for about 51.5 dB, with
    // the slope nearing 14. The loop settles well below such open-loop figures because grState
    // lowers its own input.
    if (over > 0.0f)
        return 14.0f * (over - 10.0f * (1.0f - std::exp (-over / 10.0f)));

    return 0.0f;
}

void Fairchild670Compressor::process (juce::AudioBuffer<float>& buffer)
{
    BlockMaximum reduction;

    forEachSubBlock (buffer, [&] (float* first, float* second, int length, auto channels)
    {
        float work[subBlockSize], amount[subBlockSize];

        peakHoldLevelsDb (first, second, length, channels, envelope, peakDecay, work);

        // The programme-dependent recursion stays in members: the refresh reads programState.
        for (int i = 0; i < length; ++i)
        {
            // The counter runs on across blocks, so refresh timing does not depend on block size.
            // Its wrap at 2^32 is a multiple of 64 and leaves the spacing intact.
            if (refreshCounter % refreshInterval == 0)
                refreshTimeConstants();
            ++refreshCounter;

            // Feedback: the detector sees the level after the previous sample's reduction.
            const float target = gainCurveDb (work[i] - grState + 26.21f);
            grState = follow (grState, target, attackCoef, releaseCoef);
            reduction.take (grState);

            // More than 1 dB of target moves the state towards 1, otherwise towards 0. Held from 0
            // for 2 s it reaches about 0.63.
            if (target > 1.0f)
                programState = programState + (1.0f - programState) * programRiseCoef;
            else
                programState = programState + (0.0f - programState) * programFallCoef;

            work[i] = grState;
        }

        // At 5 dB of reduction the drive is 1.95 and the saturation amount 0.07.
        applyReductionWithDrive (first, second, length, channels, work, 1.05f, 0.18f, 0.01f, 0.012f, amount, gain);

        // length is at least 1 here, because empty blocks never reach this callback.
        saturation = amount[length - 1];

        runChannels (first, second, length, channels, [&] (auto ch, float* x, int n)
        {
            auto dc = dcBlocker.channel (ch);
            Biquad high = highPass[ch], peak = peakEq[ch], shelf = highShelfEq[ch];

            for (int i = 0; i < n; ++i)
                x[i] = shelf.processSample (peak.processSample (high.processSample (dc.process (saturate (x[i], amount[i])))));

            dcBlocker.store (ch, dc);
            highPass[ch] = high;
            peakEq[ch] = peak;
            highShelfEq[ch] = shelf;
        });
    });

    storeGainReduction (reduction.value);
}
