#pragma once

#include "engine/models/CompressorBase.h"

#include <cstdint>

// Slot 3: feedback compressor whose attack and release follow a slowly moving programme state, from a
// 300 ms release on light material to 25 s under sustained compression.
class Fairchild670Compressor final : public CompressorBase
{
public:
    juce::String getDisplayName() const override { return "F*670*D"; }
    void prepare (double newSampleRate, int maximumBlockSize) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    void setTimeScaling (float attackMultiplier, float releaseMultiplier) override;
    float getMakeupDb() const override { return 5.28f; }

    // Recomputes attackCoef and releaseCoef from programState and the stored multipliers; process()
    // runs it every 64 samples.
    void refreshTimeConstants() noexcept;

    // Static curve: dB of reduction (>= 0) for a fed-back level `over` dB above threshold.
    static float gainCurveDb (float over) noexcept;

    static constexpr float releaseTimesMs[6] { 300.0f, 800.0f, 2000.0f, 5000.0f, 10000.0f, 25000.0f };
    static constexpr float attackTimesMs[6] { 0.2f, 0.2f, 0.4f, 0.4f, 0.4f, 0.4f };
    static constexpr std::uint32_t refreshInterval = 64;

    float attackMult = 1.0f;
    float releaseMult = 1.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float envelope = 0.0f;
    float peakDecay = 0.0f;
    float gain = 1.0f;
    float grState = 0.0f;
    float programState = 0.0f;
    float programRiseCoef = 0.0f;
    float programFallCoef = 0.0f;
    std::uint32_t refreshCounter = 0;
    Biquad highPass[2];
    Biquad highShelfEq[2];
    Biquad peakEq[2];
    float saturation = 0.0f;
    compressor::DcBlocker dcBlocker;
};
