/*
 * Turns one chunk of audio into a weighted, loudness-matched mix, in place. A pre pass applies
 * gain and filters and measures the input, the slot models then run side by side on that same
 * signal and are summed by weight, and a post pass filters, scales and shelves the sum. Controls
 * are read once per chunk, with gains and weights ramped per sample, while a filter pair is
 * redesigned only after a large enough move. State lives in CorvantaProcessor between chunks; its
 * buffers must be sized, and LowShelfStage prepared and then reset, before the first chunk.
 */
#include "engine/ChannelChain.h"

#include "engine/CorvantaProcessor.h"
#include "engine/dsp/TimeConstant.h"

namespace
{
// Expects t within 0 to 1. The slope is zero at both ends, so a wet blend starts and finishes
// without a kink; 0.25 gives 2.5 * 0.0625 = 0.156.
inline float smoothstep (float t) noexcept { return (3.0f - 2.0f * t) * (t * t); }

void writeStages (TwoStageFilter& f, const Biquad& section, float slopeBlend, float wetAmount) noexcept
{
    // Assigning the whole section instead would overwrite the memories of a running filter with
    // those of a fresh design.
    f.stage1.copyCoefficients (section);
    f.stage2.copyCoefficients (section);
    f.slopeBlend = slopeBlend;
    f.wetAmount = wetAmount;
}
} // namespace

float hpfSlopeBlend (float frequency) noexcept
{
    // Position on a log scale, where 25 is 500 / 20. At 100 Hz it is log 5 / log 25 = 0.5, so the
    // blend is 0.5; the max keeps zero and negative frequencies out of the logarithm.
    return 1.0f - std::clamp (std::log (std::max (frequency, 20.0f) / 20.0f) / std::log (25.0f), 0.0f, 1.0f);
}

float hpfWetAmount (float frequency) noexcept
{
    return smoothstep (std::clamp ((frequency - 20.0f) / 10.0f, 0.0f, 1.0f));
}

float lpfSlopeBlend (float frequency) noexcept
{
    // Rises with frequency where the high-pass blend falls, so both filter types are steepest at
    // the open end of their range. At 6325 Hz the ratio is 3.16 and the blend 0.5.
    return std::clamp (std::log (std::clamp (frequency, 2000.0f, 20000.0f) / 2000.0f) / std::log (10.0f), 0.0f, 1.0f);
}

float lpfWetAmount (float frequency) noexcept
{
    return smoothstep (std::clamp ((20000.0f - frequency) / 3000.0f, 0.0f, 1.0f));
}

void designHighPassPair (TwoStageFilter (&pair)[2], float frequency, double sampleRate) noexcept
{
    Biquad section;
    designOnePoleHighPass (section, sampleRate, frequency);
    const float slope = hpfSlopeBlend (frequency);
    const float wet = hpfWetAmount (frequency);

    for (auto& f : pair)
        writeStages (f, section, slope, wet);
}

void designLowPassPair (TwoStageFilter (&pair)[2], float frequency, double sampleRate) noexcept
{
    Biquad section;
    designOnePoleLowPass (section, sampleRate, frequency);
    const float slope = lpfSlopeBlend (frequency);
    const float wet = lpfWetAmount (frequency);

    for (auto& f : pair)
        writeStages (f, section, slope, wet);
}

namespace
{
using PairDesigner = void (*) (TwoStageFilter (&)[2], float, double) noexcept;

// Strictly beyond the threshold only: a low-pass moved by one 10 Hz parameter step keeps its design.
bool refreshPair (TwoStageFilter (&pair)[2], float frequency, float& cachedFrequency, double sampleRate,
                  float threshold, PairDesigner design) noexcept
{
    // The negated comparison also returns here for a NaN frequency, which therefore keeps the
    // present design.
    if (! (std::abs (frequency - cachedFrequency) > threshold))
        return false;

    // Holds the frequency designed for, not the last one seen, so slow moves add up: a high-pass
    // going from 100 Hz in 0.2 Hz steps is redesigned at 100.6.
    cachedFrequency = frequency;
    design (pair, frequency, sampleRate);
    return true;
}
} // namespace

bool refreshHighPassPair (TwoStageFilter (&pair)[2], float frequency, float& cachedFrequency, double sampleRate) noexcept
{
    return refreshPair (pair, frequency, cachedFrequency, sampleRate, highPassRefreshThreshold, designHighPassPair);
}

bool refreshLowPassPair (TwoStageFilter (&pair)[2], float frequency, float& cachedFrequency, double sampleRate) noexcept
{
    return refreshPair (pair, frequency, cachedFrequency, sampleRate, lowPassRefreshThreshold, designLowPassPair);
}

void LowShelfStage::prepare (double sampleRate) noexcept
{
    // The dynamic shelves get no design here; reset gives them one, so it has to follow.
    for (auto& f : staticShelf)
        designLowShelf (f, sampleRate, 80.0, 2.0, 0.7);

    for (auto& f : bassDetector)
        designLowPass (f, sampleRate, 80.0, 0.7071);

    bassAttackCoef = onePoleIncrement (0.01, sampleRate);
    bassReleaseCoef = onePoleIncrement (0.15, sampleRate);
    shelfSmoothCoef = onePoleIncrement (0.08, sampleRate);
}

void LowShelfStage::reset (double sampleRate) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        staticShelf[c].clearState();
        bassDetector[c].clearState();
        // A flat design is needed along with the cleared state: processFrame redesigns only when
        // the gain leaves appliedGainDb by more than 0.01 dB, so that field must match the
        // coefficients in use.
        designLowShelf (dynamicShelf[c], sampleRate, 80.0, 0.0, 0.7);
        dynamicShelf[c].clearState();
    }

    bassEnvelope = 0.0f;
    dynamicGainDb = 0.0f;
    appliedGainDb = 0.0f;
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
        // A solo counts even on a slot that is off. If that is the only solo, no slot is active
        // and the function returns 1 for the dry pass.
        result.active[t] = enabled[t] > 0.5f && (! anySolo || solo[t]);

        if (result.active[t])
            sum += blend[t];
    }

    // Guards the division below. Blends of 0.5 and 0.25 become weights of 0.667 and 0.333; active
    // slots whose blends are all 0 stay active but get weight 0.
    const bool heard = sum > 1.0e-6f;

    for (int t = 0; t < numSlotsInChain; ++t)
        result.weight[t] = (result.active[t] && heard) ? blend[t] / sum : 0.0f;

    return heard ? 0.0f : 1.0f;
}

float CorvantaProcessor::computeSlotWeights (SlotWeights& result) const noexcept
{
    float enabled[numSlotsInChain], blend[numSlotsInChain];
    bool solo[numSlotsInChain];

    for (size_t t = 0; t < (size_t) numSlotsInChain; ++t)
    {
        // Each control is read once into a plain array, because the weights are worked out in two
        // passes; a blend changing between them would leave weights that do not add up to 1.
        enabled[t] = slotParams[t].enabled->load (std::memory_order_relaxed);
        blend[t] = slotParams[t].blend->load (std::memory_order_relaxed);
        solo[t] = slotSolo[t].load (std::memory_order_relaxed);
    }

    return computeWeightsFromControls (enabled, blend, solo, result);
}

void CorvantaProcessor::processChain (float* const* channels, int numChannels, int numSamples, double sampleRate) noexcept
{
    if (numChannels > 1)
        runChain<2> (channels, numSamples, sampleRate);
    else
        runChain<1> (channels, numSamples, sampleRate);
}

// Each pass copies the state it advances into locals and back afterwards: the arithmetic is the same, but
// the compiler can keep filters and smoothers in registers instead of reloading them after every store
// into the audio buffers.
template <int numChannels>
void CorvantaProcessor::runChain (float* const* channels, int numSamples, double sampleRate) noexcept
{
    constexpr bool stereo = numChannels > 1;
    const auto load = [] (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed); };
    const auto gainOf = [&load] (const std::atomic<float>* p) { return juce::Decibels::decibelsToGain (load (p)); };
    // Position in a 32-sample cycle that runs on across chunks, so the update grids do not depend
    // on how the host splits its blocks.
    const int counter = loudnessMatch.sampleCounter;

    // Refreshing comes before the passes take their local filter copies; a design written later
    // would be lost when those copies are stored back.
    refreshHighPassPair (preHpf, load (preHpfParam), cachedFilterFreqs[0], sampleRate);
    refreshLowPassPair (preLpf, load (preLpfParam), cachedFilterFreqs[1], sampleRate);
    refreshHighPassPair (postHpf, load (postHpfParam), cachedFilterFreqs[2], sampleRate);
    refreshLowPassPair (postLpf, load (postLpfParam), cachedFilterFreqs[3], sampleRate);

    float* const pre[2] = { preprocessedInput.getWritePointer (0), preprocessedInput.getWritePointer (1) };
    float* const power = inputPower.getRawDataPointer();
    float* const coef = matchCoef.getRawDataPointer();

    // Pre pass: gain, pre filters and the input loudness detector; the channels then become the sum bus.
    {
        // The target is set before the smoother is copied, since storing the copy back would
        // otherwise discard it.
        preGainSmoother.setTargetValue (gainOf (preGainParam));
        auto gain = preGainSmoother;
        TwoStageFilter lpf[2] = { preLpf[0], preLpf[1] };
        TwoStageFilter hpf[2] = { preHpf[0], preHpf[1] };
        auto detector = loudnessMatch.detector();

        for (int i = 0; i < numSamples; ++i)
        {
            const float g = gain.getNextValue();

            for (int c = 0; c < numChannels; ++c)
            {
                float x = g * channels[c][i];
                x = lpf[c].processSample (x);
                x = hpf[c].processSample (x);
                pre[c][i] = x;
            }

            // Fills power and coef for this sample; the slot loop reads both, so every slot is
            // matched against the same input measurement.
            detector.process (pre[0][i], stereo ? pre[1][i] : 0.0f, stereo, power[i], coef[i]);

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = 0.0f;
        }

        preGainSmoother = gain;
        std::copy (lpf, lpf + 2, preLpf);
        std::copy (hpf, hpf + 2, preHpf);
        loudnessMatch.storeDetector (detector);
    }

    SlotWeights weights;
    // The dry target and the slot weights change together and ramp over the same time, which makes
    // switching the last slot off a crossfade to the input.
    dryPassSmoother.setTargetValue (computeSlotWeights (weights));

    // Every model runs on every chunk, heard or not, so a slot that is switched on starts settled.
    float* const scratch[2] = { slotScratch.getWritePointer (0), slotScratch.getWritePointer (1) };
    juce::AudioBuffer<float> scratchView (slotScratch.getArrayOfWritePointers(), numChannels, numSamples);
    const float gainSmoothCoef = loudnessMatch.gainSmoothCoef;

    for (int t = 0; t < numSlotsInChain; ++t)
    {
        const auto slot = (size_t) t;
        trimSmoothers[slot].setTargetValue (gainOf (slotParams[slot].trim));
        weightSmoothers[slot].setTargetValue (weights.weight[t]);

        {
            // Trim sits ahead of the model and so sets how hard it is driven. The scratch is
            // refilled from the pre signal for each slot because process works in place.
            auto trim = trimSmoothers[slot];

            for (int i = 0; i < numSamples; ++i)
            {
                const float tr = trim.getNextValue();

                for (int c = 0; c < numChannels; ++c)
                    scratch[c][i] = tr * pre[c][i];
            }

            trimSmoothers[slot] = trim;
        }

        slots[slot]->process (scratchView);

        // Has to follow process, so that an unheard slot reads 0 although its model has just run.
        if (! weights.active[t])
            slots[slot]->grDb.store (0.0f, std::memory_order_relaxed);

        // Two K-weighted channels per slot: slot 3 uses channels 6 and 7.
        float* const kLeft = slotKWeighted.getWritePointer (2 * t);
        float* const kRight = slotKWeighted.getWritePointer (2 * t + 1);
        float* const applied = slotAppliedGain.getWritePointer (t);
        auto weight = weightSmoothers[slot];
        SlotLoudness loudness = loudnessMatch.slotLoudness[t];

        for (int i = 0; i < numSamples; ++i)
        {
            const bool onGrid = LoudnessMatchState::onUpdateGrid (counter, i);
            const float m = measureSlotLoudness (loudness, gainSmoothCoef, scratch[0][i], stereo ? scratch[1][i] : 0.0f,
                                                 stereo, power[i], coef[i], onGrid, kLeft[i], kRight[i]);
            // Slot weight times match gain, kept per sample because compensateSum needs the gain
            // that each slot really had in the sum.
            const float gain = weight.getNextValue() * m;
            applied[i] = gain;

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] += gain * scratch[c][i];
        }

        weightSmoothers[slot] = weight;
        loudnessMatch.slotLoudness[t] = loudness;
    }

    // Needs the finished slot loop, which fills both buffers slot by slot, and must precede the
    // dry pass below.
    loudnessMatch.compensateSum (channels, numChannels, numSamples, slotKWeighted.getArrayOfReadPointers(),
                                 slotAppliedGain.getArrayOfReadPointers(), coef);

    // With no slot heard the pre-processed input fades in, unscaled by the sum compensation.
    if (dryPassSmoother.isSmoothing() || dryPassSmoother.getCurrentValue() > 0.0f)
    {
        auto dryPass = dryPassSmoother;

        for (int i = 0; i < numSamples; ++i)
        {
            const float d = dryPass.getNextValue();

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] += d * pre[c][i];
        }

        dryPassSmoother = dryPass;
    }

    {
        // Output gain is applied ahead of the shelf stage, so its bass detector sees the level
        // after the gain and a higher output gain brings in more of the dynamic shelf.
        outputGainSmoother.setTargetValue (gainOf (outputGainParam));
        auto gain = outputGainSmoother;
        TwoStageFilter lpf[2] = { postLpf[0], postLpf[1] };
        TwoStageFilter hpf[2] = { postHpf[0], postHpf[1] };
        LowShelfStage shelf = lowShelf;

        for (int i = 0; i < numSamples; ++i)
        {
            const float g = gain.getNextValue();
            float y[2] = { 0.0f, 0.0f };

            for (int c = 0; c < numChannels; ++c)
            {
                float v = lpf[c].processSample (channels[c][i]);
                v = hpf[c].processSample (v);
                y[c] = g * v;
            }

            // With a counter of 20 the grid falls on i = 12, 44 and so on.
            shelf.processFrame (y[0], y[1], stereo, (counter + i) % 32 == 0, sampleRate);

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = y[c];
        }

        outputGainSmoother = gain;
        std::copy (lpf, lpf + 2, postLpf);
        std::copy (hpf, hpf + 2, postHpf);
        lowShelf = shelf;
    }

    // Stored last, as the loops above work from the old value: 20 plus 100 samples gives 120 % 32
    // = 24.
    loudnessMatch.sampleCounter = (counter + numSamples) % 32;
}
