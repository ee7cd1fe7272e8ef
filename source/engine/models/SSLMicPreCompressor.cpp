/*
 * Colours the sound in three passes over each sub-block: band limiting per channel, one drive gain
 * per sample taken from both channels, then drive, saturation, DC removal and a peak filter per
 * channel. Only the filter and DC blocker states carry over between blocks.
 */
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
    forEachSubBlock (buffer, [&] (float* first, float* second, int length, auto channels)
    {
        float drive[subBlockSize];

        runChannels (first, second, length, channels, [&] (auto ch, float* x, int n)
        {
            Biquad high = highPass[ch], low = lowPass[ch];

            for (int i = 0; i < n; ++i)
                x[i] = low.processSample (high.processSample (x[i]));

            highPass[ch] = high;
            lowPass[ch] = low;
        });

        // Both channels must be filtered before this, which is why the per-channel work is split
        // in two. The shared gain keeps the level ratio between the channels as they enter the
        // saturation.
        for (int i = 0; i < length; ++i)
            drive[i] = driveGain (linkedPeak (first[i], second[i], channels), 3.0f);

        runChannels (first, second, length, channels, [&] (auto ch, float* x, int n)
        {
            auto dc = dcBlocker.channel (ch);
            Biquad peak = peakEq[ch];
            const float k = saturation;

            for (int i = 0; i < n; ++i)
                x[i] = peak.processSample (dc.process (saturate (drive[i] * x[i], k)));

            dcBlocker.store (ch, dc);
            peakEq[ch] = peak;
        });
    });
}
