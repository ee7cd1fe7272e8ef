#include "engine/models/SSLMicPreCompressor.h"

using namespace compressor;

void SSLMicPreCompressor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    for (int c = 0; c < 2; ++c)
    {
        designHighPass (highPass[c], newSampleRate, 30.0, 0.65);
        designLowPass (lowPass[c], newSampleRate, 15000.0, 0.7071);
        designPeak (peakEq[c], newSampleRate, 3000.0, 1.5, 1.5);
    }

    saturation = 0.1f;
    dcBlocker.prepare (newSampleRate);
    reset();
}

void SSLMicPreCompressor::reset()
{
    clearPair (highPass);
    clearPair (lowPass);
    clearPair (peakEq);
    dcBlocker.clear();
    storeGainReduction (0.0f);
}

void SSLMicPreCompressor::process (juce::AudioBuffer<float>& buffer)
{
    // No gain reduction, so grDb is never written here.
    processFrames (buffer, [&] (float& s0, float& s1, auto channels)
    {
        constexpr bool stereo = decltype (channels)::value;

        const float z0 = lowPass[0].processSample (highPass[0].processSample (s0));
        float z1 = 0.0f;
        if constexpr (stereo)
            z1 = lowPass[1].processSample (highPass[1].processSample (s1));

        const float g = driveGain (linkedPeak (z0, z1, channels), 3.0f);

        const auto channelStage = [&] (int ch, float z)
        {
            const float y = saturate (g * z, saturation);
            return peakEq[ch].processSample (dcBlocker.process (ch, y));
        };

        s0 = channelStage (0, z0);

        if constexpr (stereo)
            s1 = channelStage (1, z1);
    });
}
