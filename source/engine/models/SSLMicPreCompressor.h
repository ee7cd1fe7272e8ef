#pragma once

#include "engine/models/CompressorBase.h"

// Slot 4: the colour stage without gain reduction - band limiting, a fixed tanh drive, saturation,
// DC removal and a 3 kHz lift. grDb stays 0.
class SSLMicPreCompressor final : public CompressorBase
{
public:
    juce::String getDisplayName() const override { return "CNSLPRE"; }
    void prepare (double newSampleRate, int maximumBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    void setTimeScaling (float, float) override {}
    float getMakeupDb() const override { return 0.21f; }

    Biquad highPass[2];
    Biquad lowPass[2];
    Biquad peakEq[2];
    float saturation = 0.0f;
    compressor::DcBlocker dcBlocker;
};
