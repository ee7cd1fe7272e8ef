#pragma once

#include "engine/models/CompressorBase.h"

// Slot 2: feed-forward through a 100 Hz side-chain high-pass, very fast peak envelope, 20:1 hard knee,
// then a hard fixed drive and saturation.
class DistressorCompressor final : public CompressorBase
{
public:
    juce::String getDisplayName() const override { return "MISTRESS"; }
    void prepare (double newSampleRate, int maximumBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    void setTimeScaling (float attackMultiplier, float releaseMultiplier) override;
    float getMakeupDb() const override { return 6.5f; }

    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float gainCoef = 0.0f;
    float envelope = 0.0f;
    float gain = 1.0f;
    Biquad sidechainHighPass[2];
    float saturation = 0.0f;
    compressor::DcBlocker dcBlocker;
    Biquad peakEq[2];

    // Static curve: dB of gain (<= 0) for an envelope `over` dB above threshold.
    static float gainComputerDb (float over) noexcept { return over < 0.0f ? 0.0f : -0.95f * over; }
};
