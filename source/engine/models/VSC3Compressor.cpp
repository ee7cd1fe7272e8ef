/*
 * Compresses from the input's RMS level: a running mean square gives a level, the hard-knee curve
 * a gain, and the gain is smoothed before it reaches the audio. The reduced samples then get a
 * drive that depends on their own peak and on the reduction, and a peak filter follows. Mean
 * square, gain and filter states carry over from one sub-block to the next.
 */
#include "engine/models/VSC3Compressor.h"

using namespace compressor;

// The attack multiplier also sets the length of the RMS window, so a longer attack makes the
// detector slower as well.
void VSC3Compressor::setTimeScaling (float attackMultiplier, float releaseMultiplier)
{
    attackCoef = attackTimeConstantCoef (sampleRate, 0.1f * attackMultiplier);
    releaseCoef = timeConstantCoef (sampleRate, 100.0f * releaseMultiplier);
    // Weight of the newest sample; an instant window gives 1.
    rmsCoef = 1.0f - attackTimeConstantCoef (sampleRate, 10.0f * attackMultiplier);
}

void VSC3Compressor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    setTimeScaling (1.0f, 1.0f);

    for (auto& eq : peakEq)
        designPeak (eq, newSampleRate, 4200.0, 0.7, 2.0);

    reset();
}

void VSC3Compressor::reset()
{
    meanSquare = 0.0f;
    gain = 1.0f;
    clearPair (peakEq);
    storeGainReduction (0.0f);
}

void VSC3Compressor::process (juce::AudioBuffer<float>& buffer)
{
    BlockMaximum reduction;

    forEachSubBlock (buffer, [&] (float* first, float* second, int length, auto channels)
    {
        float work[subBlockSize], gr[subBlockSize];

        {
            float ms = meanSquare;
            const float weight = rmsCoef;

            for (int i = 0; i < length; ++i)
            {
                // The louder channel is picked per sample on the squares, so both channels get one
                // gain.
                float q = first[i] * first[i];
                if constexpr (decltype (channels)::value)
                    q = std::max (q, second[i] * second[i]);

                ms = (1.0f - weight) * ms + weight * q;
                work[i] = ms;
            }

            meanSquare = ms;
        }

        for (int i = 0; i < length; ++i)
        {
            // The floor keeps silence away from the logarithm: 1.0e-30 is a level of -300 dB, far
            // below the threshold of -28.3 dB, so the gain is 1.
            const float rms = std::sqrt (std::max (work[i], 1.0e-30f));
            work[i] = dbToGain (gainComputerDb (levelToDb (rms) + 28.3f));
        }

        {
            float g = gain;
            const float attack = attackCoef, release = releaseCoef;

            for (int i = 0; i < length; ++i)
            {
                // A gain that has to fall attacks; one that rises or stays releases.
                const float target = work[i];
                g = onePole (g, target, g > target ? attack : release);
                work[i] = g;
            }

            gain = g;
        }

        for (int i = 0; i < length; ++i)
        {
            // Taken before the drive, so the stored reduction leaves the drive's own gain out.
            gr[i] = gainToReduction (work[i]);
            reduction.take (gr[i]);
        }

        for (int i = 0; i < length; ++i)
        {
            const float y0 = work[i] * first[i];
            const float y1 = work[i] * second[i];
            const float g = driveGain (linkedPeak (y0, y1, channels), 0.6f + 0.12f * gr[i]);
            first[i] = g * y0;
            second[i] = g * y1;
        }

        runChannels (first, second, length, channels, [&] (auto ch, float* x, int n)
        {
            Biquad peak = peakEq[ch];

            for (int i = 0; i < n; ++i)
                x[i] = peak.processSample (x[i]);

            peakEq[ch] = peak;
        });
    });

    storeGainReduction (reduction.value);
}
