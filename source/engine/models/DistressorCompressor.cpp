/*
 * Compresses each sub-block in passes that reuse one work array, which holds first the envelope,
 * then the target gain, then the smoothed gain. Detection uses a high-passed copy of the input,
 * and both channels share one gain. Drive, saturation, DC removal and a peak filter then colour
 * the result. prepare must run before process, since it sets the coefficients.
 */
#include "engine/models/DistressorCompressor.h"

using namespace compressor;

void DistressorCompressor::setTimeScaling (float attackMultiplier, float releaseMultiplier)
{
    // The attack is 0.05 ms at multiplier 1, a coefficient of about 0.66 at 48 kHz. A multiplier
    // of 0.1 gives 0.005 ms, which is treated as instant.
    attackCoef = attackTimeConstantCoef (sampleRate, 0.05f * attackMultiplier);
    releaseCoef = timeConstantCoef (sampleRate, 80.0f * releaseMultiplier);
    gainCoef = timeConstantCoef (sampleRate, 0.5f * releaseMultiplier);
}

void DistressorCompressor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // Needs the new sampleRate set above. It also returns both multipliers to 1, so other values
    // must be set again after prepare.
    setTimeScaling (1.0f, 1.0f);

    for (auto& hp : sidechainHighPass)
        designOnePoleHighPass (hp, newSampleRate, 100.0);

    saturation = 0.18f;
    dcBlocker.prepare (newSampleRate);

    for (auto& eq : peakEq)
        designPeak (eq, newSampleRate, 2300.0, 0.8, 0.9);

    reset();
}

void DistressorCompressor::reset()
{
    envelope = 0.0f;
    gain = 1.0f;
    clearPair (sidechainHighPass);
    clearPair (peakEq);
    dcBlocker.clear();
    storeGainReduction (0.0f);
}

void DistressorCompressor::process (juce::AudioBuffer<float>& buffer)
{
    BlockMaximum reduction;

    forEachSubBlock (buffer, [&] (float* first, float* second, int length, auto channels)
    {
        float work[subBlockSize];

        {
            Biquad side0 = sidechainHighPass[0], side1;
            if constexpr (decltype (channels)::value)
                side1 = sidechainHighPass[1];
            float env = envelope;
            const float attack = attackCoef, release = releaseCoef;

            for (int i = 0; i < length; ++i)
            {
                // The side chain only listens; its output never reaches the signal.
                const float d0 = side0.processSample (first[i]);
                // Copying d0 makes the stereo peak below equal the first channel's level in mono.
                float d1 = d0;
                if constexpr (decltype (channels)::value)
                    d1 = side1.processSample (second[i]);

                const float p = stereoPeak (d0, d1);
                env = follow (env, p, attack, release);
                work[i] = env;
            }

            envelope = env;
            sidechainHighPass[0] = side0;
            if constexpr (decltype (channels)::value)
                sidechainHighPass[1] = side1;
        }

        // The threshold is -25.13 dB. An envelope at -15.13 dB is 10 dB over, giving -9.5 dB or a
        // gain of about 0.335; the remaining 0.05 dB per dB is the 20:1 ratio.
        for (int i = 0; i < length; ++i)
            work[i] = dbToGain (gainComputerDb (levelToDb (work[i]) + 25.13f));

        smoothGains (work, length, gain, gainCoef);

        for (int i = 0; i < length; ++i)
        {
            // Metering reads the smoothed gain, before the drive stage lowers peaks further.
            reduction.take (gainToReduction (work[i]));

            const float y0 = work[i] * first[i];
            const float y1 = work[i] * second[i];
            // A linked peak of 0.4 gives tanh (1) / 1, about 0.76, applied to both channels so
            // their balance holds.
            const float g = driveGain (linkedPeak (y0, y1, channels), 2.5f);
            first[i] = g * y0;
            second[i] = g * y1;
        }

        runChannels (first, second, length, channels, [&] (auto ch, float* x, int n)
        {
            auto dc = dcBlocker.channel (ch);
            Biquad peak = peakEq[ch];
            const float k = saturation;

            // The saturation term is never negative for positive k and so adds an offset, which is
            // why the DC blocker follows it.
            for (int i = 0; i < n; ++i)
                x[i] = peak.processSample (dc.process (saturate (x[i], k)));

            dcBlocker.store (ch, dc);
            peakEq[ch] = peak;
        });
    });

    storeGainReduction (reduction.value);
}
