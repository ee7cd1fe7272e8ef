#pragma once

#include "engine/models/CompressorBase.h"

// Slot 5: feedback compressor with a programme-dependent soft knee, a fast and a slow reduction stage,
// and a bass reduction that grows with the bass level.
class LA2ACompressor final : public CompressorBase
{
public:
    juce::String getDisplayName() const override { return "OPT"; }
    void prepare (double newSampleRate, int maximumBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    void setTimeScaling (float attackMultiplier, float releaseMultiplier) override;
    float getMakeupDb() const override { return 4.86f; }

    // Static curve: dB of reduction (>= 0) for a fed-back level `over` dB above threshold.
    static float gainCurveDb (float over) noexcept;

    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float slowRiseCoef = 0.0f;
    float slowFallCoef = 0.0f;
    float envelope = 0.0f;
    float peakDecay = 0.0f;
    float fastGr = 0.0f;
    float slowGr = 0.0f;
    float grState = 0.0f;
    float gain = 1.0f;
    float saturation = 0.0f;
    compressor::DcBlocker dcBlocker;
    Biquad lowShelfEq[2];
    Biquad highShelfEq[2];
    Biquad bassLowPass[2];
};
