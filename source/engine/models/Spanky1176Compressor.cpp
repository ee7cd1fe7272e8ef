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

    processFrames (buffer, [&] (float& s0, float& s1, auto channels)
    {
        envelope = peakHold (envelope, peakDecay, linkedPeak (s0, s1, channels));

        const float target = gainCurveDb (feedbackOver (envelope, grState, 25.07f));
        grState = follow (grState, target, attackCoef, releaseCoef);
        gain = reductionToGain (grState);
        reduction.take (grState);

        const float y0 = gain * s0;
        const float y1 = gain * s1;
        const float g = driveGain (linkedPeak (y0, y1, channels), 1.5f + 0.2f * grState);
        saturation = 0.06f + 0.01f * grState;

        const auto channelStage = [&] (int ch, float y)
        {
            y = saturate (g * y, saturation);
            y = dcBlocker.process (ch, y);
            return peakEq[ch].processSample (y);
        };

        s0 = channelStage (0, y0);

        if constexpr (decltype (channels)::value)
            s1 = channelStage (1, y1);
    });

    storeGainReduction (reduction.value);
}
