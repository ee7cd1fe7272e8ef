#include "engine/models/VSC3Compressor.h"

using namespace compressor;

void VSC3Compressor::computeTimeConstants (float attackMultiplier, float releaseMultiplier) noexcept
{
    attackCoef = attackTimeConstantCoef (sampleRate, 0.1f * attackMultiplier);
    releaseCoef = timeConstantCoef (sampleRate, 100.0f * releaseMultiplier);
    // Weight of the newest sample; an instant window gives 1.
    rmsCoef = 1.0f - attackTimeConstantCoef (sampleRate, 10.0f * attackMultiplier);
}

void VSC3Compressor::setTimeScaling (float attackMultiplier, float releaseMultiplier)
{
    computeTimeConstants (attackMultiplier, releaseMultiplier);
}

void VSC3Compressor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    computeTimeConstants (1.0f, 1.0f);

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

    processFrames (buffer, [&] (float& s0, float& s1, auto channels)
    {
        constexpr bool stereo = decltype (channels)::value;

        float q = s0 * s0;
        if constexpr (stereo)
            q = std::max (q, s1 * s1);

        meanSquare = (1.0f - rmsCoef) * meanSquare + rmsCoef * q;
        const float rms = std::sqrt (std::max (meanSquare, 1.0e-30f));
        const float over = levelToDb (rms) + 28.3f;
        const float target = dbToGain (gainComputerDb (over));

        // A gain that has to fall attacks; one that rises or stays releases.
        const float c = gain > target ? attackCoef : releaseCoef;
        gain = onePole (gain, target, c);
        const float gr = gainToReduction (gain);
        reduction.take (gr);

        const float y0 = gain * s0;
        const float y1 = gain * s1;
        const float g = driveGain (linkedPeak (y0, y1, channels), 0.6f + 0.12f * gr);

        s0 = peakEq[0].processSample (g * y0);

        if constexpr (stereo)
            s1 = peakEq[1].processSample (g * y1);
    });

    storeGainReduction (reduction.value);
}
