#include "engine/ChannelChain.h"

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

inline float smoothstep (float t) noexcept { return (3.0f - 2.0f * t) * (t * t); }

// Pole of the one-pole sections, exp(-2 pi f / rate), in double.
inline double poleFor (float frequency, double sampleRate) noexcept
{
    return std::exp (-twoPi * static_cast<double> (frequency) / sampleRate);
}

void writeStages (TwoStageFilter& f, float b0, float b1, float a1, float slopeBlend, float wetAmount) noexcept
{
    for (auto* s : { &f.stage1, &f.stage2 })
    {
        s->b0 = b0;
        s->b1 = b1;
        s->b2 = 0.0f;
        s->a1 = a1;
        s->a2 = 0.0f;
    }

    f.slopeBlend = slopeBlend;
    f.wetAmount = wetAmount;
}
} // namespace

float hpfSlopeBlend (float frequency) noexcept
{
    return 1.0f - std::clamp (std::log (std::max (frequency, 20.0f) / 20.0f) / std::log (25.0f), 0.0f, 1.0f);
}

float hpfWetAmount (float frequency) noexcept
{
    return smoothstep (std::clamp ((frequency - 20.0f) / 10.0f, 0.0f, 1.0f));
}

float lpfSlopeBlend (float frequency) noexcept
{
    return std::clamp (std::log (std::clamp (frequency, 2000.0f, 20000.0f) / 2000.0f) / std::log (10.0f), 0.0f, 1.0f);
}

float lpfWetAmount (float frequency) noexcept
{
    return smoothstep (std::clamp ((20000.0f - frequency) / 3000.0f, 0.0f, 1.0f));
}

void designHighPassPair (TwoStageFilter (&pair)[2], float frequency, double sampleRate) noexcept
{
    // y = p (x - x1 + y1)
    const double p = poleFor (frequency, sampleRate);
    const float slope = hpfSlopeBlend (frequency);
    const float wet = hpfWetAmount (frequency);

    for (auto& f : pair)
        writeStages (f, static_cast<float> (p), static_cast<float> (-p), static_cast<float> (-p), slope, wet);
}

void designLowPassPair (TwoStageFilter (&pair)[2], float frequency, double sampleRate) noexcept
{
    // y = (1 - p) x + p y1
    const double p = poleFor (frequency, sampleRate);
    const float slope = lpfSlopeBlend (frequency);
    const float wet = lpfWetAmount (frequency);

    for (auto& f : pair)
        writeStages (f, static_cast<float> (1.0 - p), 0.0f, static_cast<float> (-p), slope, wet);
}

bool refreshHighPassPair (TwoStageFilter (&pair)[2], float frequency, float& cachedFrequency, double sampleRate) noexcept
{
    if (! (std::abs (frequency - cachedFrequency) > highPassRefreshThreshold))
        return false;

    cachedFrequency = frequency;
    designHighPassPair (pair, frequency, sampleRate);
    return true;
}

bool refreshLowPassPair (TwoStageFilter (&pair)[2], float frequency, float& cachedFrequency, double sampleRate) noexcept
{
    if (! (std::abs (frequency - cachedFrequency) > lowPassRefreshThreshold))
        return false;

    cachedFrequency = frequency;
    designLowPassPair (pair, frequency, sampleRate);
    return true;
}

void LowShelfStage::prepare (double sampleRate) noexcept
{
    for (auto& f : staticShelf)
        designLowShelf (f, sampleRate, 80.0, 2.0, 0.7);

    for (auto& f : bassDetector)
        designLowPass (f, sampleRate, 80.0, 0.7071);

    bassAttackCoef = static_cast<float> (1.0 - std::exp (-1.0 / (0.01 * sampleRate)));
    bassReleaseCoef = static_cast<float> (1.0 - std::exp (-1.0 / (0.15 * sampleRate)));
    shelfSmoothCoef = static_cast<float> (1.0 - std::exp (-1.0 / (0.08 * sampleRate)));
}

void LowShelfStage::reset (double sampleRate) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        staticShelf[c].clearState();
        bassDetector[c].clearState();
        designLowShelf (dynamicShelf[c], sampleRate, 80.0, 0.0, 0.7);
        dynamicShelf[c].clearState();
    }

    bassEnvelope = 0.0f;
    dynamicGainDb = 0.0f;
    appliedGainDb = 0.0f;
}

void LowShelfStage::redesignDynamicShelves (double sampleRate) noexcept
{
    appliedGainDb = dynamicGainDb;

    for (auto& f : dynamicShelf)
        designLowShelf (f, sampleRate, 80.0, static_cast<double> (dynamicGainDb), 0.7);
}

float computeWeightsFromControls (const float (&enabled)[numSlotsInChain], const float (&blend)[numSlotsInChain],
                                  const bool (&solo)[numSlotsInChain], SlotWeights& result) noexcept
{
    bool anySolo = false;

    for (bool s : solo)
        anySolo = anySolo || s;

    float sum = 0.0f;

    for (int t = 0; t < numSlotsInChain; ++t)
    {
        result.active[t] = enabled[t] > 0.5f && (! anySolo || solo[t]);

        if (result.active[t])
            sum += blend[t];
    }

    const bool heard = sum > 1.0e-6f;

    for (int t = 0; t < numSlotsInChain; ++t)
        result.weight[t] = (result.active[t] && heard) ? blend[t] / sum : 0.0f;

    return heard ? 0.0f : 1.0f;
}
