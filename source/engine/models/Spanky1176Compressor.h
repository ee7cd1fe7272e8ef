#pragma once

#include "engine/models/CompressorBase.h"

// Slot 6: fast feedback compressor with a steep 0.5 dB-knee curve, then a drive and saturation that
// grow with the reduction.
class Spanky1176Compressor final : public CompressorBase
{
public:
    juce::String getDisplayName() const override { return "SPANK"; }
    void prepare (double newSampleRate, int maximumBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    void setTimeScaling (float attackMultiplier, float releaseMultiplier) override;
    float getMakeupDb() const override { return 6.08f; }

    // Static curve: dB of reduction (>= 0) for a fed-back level `over` dB above threshold.
    static float gainCurveDb (float over) noexcept;

    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float envelope = 0.0f;
    float peakDecay = 0.0f;
    float grState = 0.0f;
    float gain = 1.0f;
    float saturation = 0.0f;
    compressor::DcBlocker dcBlocker;
    Biquad peakEq[2];
};
