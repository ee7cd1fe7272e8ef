#pragma once

#include "engine/models/CompressorBase.h"

// Slot 1: feed-forward RMS, 4:1 hard knee, fast linear gain smoothing and a tanh drive that grows with
// the reduction.
class VSC3Compressor final : public CompressorBase
{
public:
    juce::String getDisplayName() const override { return "VCA"; }
    void prepare (double newSampleRate, int maximumBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    void setTimeScaling (float attackMultiplier, float releaseMultiplier) override;
    float getMakeupDb() const override { return 5.5f; }

    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float rmsCoef = 0.0f;
    float meanSquare = 0.0f;
    float gain = 1.0f;
    Biquad peakEq[2];

    // Static curve: dB of gain (<= 0) for a detector level `over` dB above threshold.
    static float gainComputerDb (float over) noexcept { return over < 0.0f ? 0.0f : -0.75f * over; }
};
