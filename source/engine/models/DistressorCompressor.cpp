#include "engine/models/DistressorCompressor.h"

using namespace compressor;

void DistressorCompressor::setTimeScaling (float attackMultiplier, float releaseMultiplier)
{
    attackCoef = attackTimeConstantCoef (sampleRate, 0.05f * attackMultiplier);
    releaseCoef = timeConstantCoef (sampleRate, 80.0f * releaseMultiplier);
    gainCoef = timeConstantCoef (sampleRate, 0.5f * releaseMultiplier);
}

void DistressorCompressor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    setTimeScaling (1.0f, 1.0f);

    // One-pole high-pass in biquad form: y = c * (x - x1 + y1).
    const double c = std::exp (-twoPi * 100.0 / newSampleRate);

    for (auto& hp : sidechainHighPass)
    {
        hp.b0 = static_cast<float> (c);
        hp.b1 = static_cast<float> (-c);
        hp.b2 = 0.0f;
        hp.a1 = static_cast<float> (-c);
        hp.a2 = 0.0f;
    }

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

    processFrames (buffer, [&] (float& s0, float& s1, auto channels)
    {
        constexpr bool stereo = decltype (channels)::value;

        // The side chain only listens; its output never reaches the signal.
        const float d0 = sidechainHighPass[0].processSample (s0);
        float d1 = d0;
        if constexpr (stereo)
            d1 = sidechainHighPass[1].processSample (s1);

        const float p = std::max (std::abs (d0), std::abs (d1));
        envelope = follow (envelope, p, attackCoef, releaseCoef);

        const float over = levelToDb (envelope) + 25.13f;
        gain = dbToGain (gainComputerDb (over)) * (1.0f - gainCoef) + gainCoef * gain;
        reduction.take (gainToReduction (gain));

        const float y0 = gain * s0;
        const float y1 = gain * s1;
        const float g = driveGain (linkedPeak (y0, y1, channels), 2.5f);

        const auto channelStage = [&] (int ch, float y)
        {
            y = saturate (g * y, saturation);
            y = dcBlocker.process (ch, y);
            return peakEq[ch].processSample (y);
        };

        s0 = channelStage (0, y0);

        if constexpr (stereo)
            s1 = channelStage (1, y1);
    });

    storeGainReduction (reduction.value);
}
