#pragma once

#include "engine/models/CompressorBase.h"

// Slot 0: feed-forward, fast and slow peak envelopes, 3.5:1 soft knee and a slow memory of past
// reduction that holds part of it after loud passages.
class LA4Compressor final : public CompressorBase
{
public:
    juce::String getDisplayName() const override { return "SILKY"; }
    void prepare (double newSampleRate, int maximumBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    void setTimeScaling (float attackMultiplier, float releaseMultiplier) override;
    float getMakeupDb() const override { return 4.47f; }

    float fastAttackCoef = 0.0f;
    float fastReleaseCoef = 0.0f;
    float slowAttackCoef = 0.0f;
    float slowReleaseCoef = 0.0f;
    float gainCoef = 0.0f;
    float memoryRiseCoef = 0.0f;
    float memoryFallCoef = 0.0f;
    float fastEnvelope = 0.0f;
    float slowEnvelope = 0.0f;
    float gain = 1.0f;
    float grMemory = 0.0f;
    float saturation = 0.0f;
    compressor::DcBlocker dcBlocker;
    Biquad highShelfEq[2];
    Biquad peakEq[2];

    // Static curve of the gain computer: dB of gain (<= 0) for a detector level `over` dB above threshold.
    static float gainComputerDb (float over) noexcept;
};
