/*
 * Prepares and restarts the loudness matching state and applies its last stage, the make-up for
 * level lost when slots are summed. prepare has to come first, as it sets the coefficients, while
 * seed gives the powers and gains their starting values. compensateSum works on a chunk whose
 * slots are already measured and summed, since it reads their K-weighted samples and applied
 * gains.
 */
#include "engine/LoudnessMatch.h"

#include "engine/CorvantaProcessor.h"
#include "engine/dsp/TimeConstant.h"

void KWeightingFilter::prepare (double sampleRate) noexcept
{
    designHighShelf (shelfStage, sampleRate, 1682.0, 4.0, 0.7071);
    designHighPass (highPassStage, sampleRate, 38.1, 0.5);
    clearState();
}

void LoudnessMatchState::prepare (double sampleRate) noexcept
{
    for (auto& k : inputKWeight)
        k.prepare (sampleRate);

    for (auto& s : slotLoudness)
    {
        s.kWeightLeft.prepare (sampleRate);
        s.kWeightRight.prepare (sampleRate);
    }

    // These are the fraction of the remaining distance covered per sample, so smaller is slower.
    // The detector speeds up once fast power exceeds 1.5 times slow power; at twice, the boost is
    // 20 * 0.5 + 1 = 11.
    slowPowerCoef = onePoleIncrement (3.0, sampleRate);
    fastPowerCoef = onePoleIncrement (0.7, sampleRate);
    speedDecayCoef = onePoleIncrement (0.3, sampleRate);
    gainSmoothCoef = onePoleIncrement (0.03, sampleRate);
}

// Powers and gains stay, so matching resumes from the levels it has already learned.
void LoudnessMatchState::clearFilters() noexcept
{
    for (auto& k : inputKWeight)
        k.clearState();

    for (auto& s : slotLoudness)
    {
        s.kWeightLeft.clearState();
        s.kWeightRight.clearState();
    }
}

void LoudnessMatchState::seed (float powerFloor, const float (&makeupGains)[numSlots]) noexcept
{
    detectorSpeed = 1.0f;
    // Equal fast and slow powers give a ratio of 1, below the 1.5 that would trigger a speed-up.
    adaptivePower = fastPower = slowPower = powerFloor;

    std::fill (std::begin (slotCovariance), std::end (slotCovariance), 0.0f);
    sumGain = sumGainTarget = 1.0f;

    // With the powers seeded this way the target formula gives back the make-up gain.
    for (int t = 0; t < numSlots; ++t)
    {
        const float g = makeupGains[t];
        auto& s = slotLoudness[t];
        s.targetGain = s.smoothedGain = g;
        // For g = 2 the slot power is a quarter of the input power, and sqrt (1 / 0.25) is 2
        // again.
        s.slotPower = adaptivePower / (g * g);
    }
}

void LoudnessMatchState::compensateSum (float* const* channels, int numChannels, int numSamples,
                                        const float* const* kWeighted, const float* const* appliedGain,
                                        const float* matchCoef) noexcept
{
    // Worked on in locals so that the stores into the channels cannot alias the running state.
    float cov[numPairs];
    std::copy (std::begin (slotCovariance), std::end (slotCovariance), cov);
    float gain = sumGain;
    float target = sumGainTarget;
    const float smoothing = gainSmoothCoef;
    const int counter = sampleCounter;

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = matchCoef[i];

        if (m > 0.0f)
        {
            float l[numSlots], r[numSlots];

            for (int j = 0; j < numSlots; ++j)
            {
                l[j] = kWeighted[2 * j][i];
                r[j] = kWeighted[2 * j + 1][i];
            }

            // Counts in the same order as pairIndex: row 0 fills 0 to 6, and row 1 starts at 7.
            int index = 0;

            for (int j = 0; j < numSlots; ++j)
                for (int k = j; k < numSlots; ++k, ++index)
                    cov[index] += (l[j] * l[k] + r[j] * r[k] - cov[index]) * m;
        }

        if (onUpdateGrid (counter, i))
        {
            // The sum of the weighted slot levels over the level of the weighted sum: 1 for identical
            // slots, sqrt(n) for n uncorrelated equal ones.
            float c[numSlots];

            for (int j = 0; j < numSlots; ++j)
                c[j] = appliedGain[j][i];

            float num = 0.0f;
            float diagonal = 0.0f;

            for (int j = 0; j < numSlots; ++j)
            {
                const float v = cov[pairIndex (j, j)];
                num += c[j] * std::sqrt (std::max (v, 0.0f));
                diagonal += c[j] * c[j] * v;
            }

            // Only the upper triangle is stored, so each pair counts twice. Two slots of unit gain
            // and power give 2 / sqrt (4) = 1 when identical and 2 / sqrt (2) = 1.41 when
            // uncorrelated.
            float offDiagonal = 0.0f;

            for (int j = 0; j < numSlots; ++j)
                for (int k = j + 1; k < numSlots; ++k)
                    offDiagonal += 2.0f * c[j] * c[k] * cov[pairIndex (j, k)];

            const float den2 = diagonal + offDiagonal;

            // Silence or cancelling slots can bring den2 to zero or, by rounding, below; the
            // previous target is then kept. The clamp never attenuates, and three equal
            // uncorrelated slots (1.73) are held to 1.6.
            if (den2 > 1.0e-12f)
                target = std::clamp (num / std::sqrt (den2), 1.0f, 1.6f);
        }

        // Smoothed at every sample because the target moves only on the 16-sample grid and would
        // otherwise step.
        gain += (target - gain) * smoothing;

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= gain;
    }

    std::copy (cov, cov + numPairs, slotCovariance);
    sumGain = gain;
    sumGainTarget = target;
}

void CorvantaProcessor::initLoudnessMatch() noexcept
{
    // The floor scales with the bus width, as the detector sums one power per channel.
    const float floor = 3.0e-8f * (float) juce::jlimit (1, 2, getTotalNumInputChannels());
    float gains[LoudnessMatchState::numSlots];

    for (size_t t = 0; t < (size_t) LoudnessMatchState::numSlots; ++t)
        gains[t] = juce::Decibels::decibelsToGain (slots[t]->getMakeupDb());

    // Either floor, 3e-8 or 6e-8, lies below the 1e-7 that measureSlotLoudness requires, so the
    // make-up gains hold until real input raises the power.
    loudnessMatch.seed (floor, gains);
}
