#include "engine/CorvantaProcessor.h"

#include <cstdint>
#include <cstring>

#include "engine/SavedState.h"
#include "engine/models/DistressorCompressor.h"
#include "engine/models/Fairchild670Compressor.h"
#include "engine/models/LA2ACompressor.h"
#include "engine/models/LA4Compressor.h"
#include "engine/models/SSLMicPreCompressor.h"
#include "engine/models/Spanky1176Compressor.h"
#include "engine/models/VSC3Compressor.h"

namespace
{
    // Oversample 2x up to this host rate (inclusive); above it the host rate is already high enough.
    constexpr double maxOversampledHostRate = 50000.0;
    // The lowest host rate at which every filter of the chain and DeHarsh is stable.
    constexpr double minProcessedHostRate = 16000.0;
    // Lower bound for maxBlockSize: a host that announces 0 samples still gets usable buffers and
    // a chunk loop that advances.
    constexpr int minBlockSize = 16;
    constexpr double smootherRampSeconds = 0.02;

    float decibelsToGain (const std::atomic<float>* rawDb)
    {
        return juce::Decibels::decibelsToGain (rawDb->load (std::memory_order_relaxed));
    }
}

CorvantaProcessor::BusesProperties CorvantaProcessor::makeBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

CorvantaProcessor::CorvantaProcessor()
    : juce::AudioProcessor (makeBuses())
{
    // The index ties a model to its parameter IDs and its solo flag, so reordering these lines
    // would hand saved settings to a different model.
    slots[0] = std::make_unique<LA4Compressor>();
    slots[1] = std::make_unique<VSC3Compressor>();
    slots[2] = std::make_unique<DistressorCompressor>();
    slots[3] = std::make_unique<Fairchild670Compressor>();
    slots[4] = std::make_unique<SSLMicPreCompressor>();
    slots[5] = std::make_unique<LA2ACompressor>();
    slots[6] = std::make_unique<Spanky1176Compressor>();

    for (int i = 0; i < numSlots; ++i)
    {
        auto& refs = slotParams[(size_t) i];
        // Looked up by name once here, so that the audio thread only has to load an atomic through
        // the stored pointer.
        refs.enabled = valueTreeState.getRawParameterValue (slotParamId (i, ParamIds::enabledSuffix));
        refs.blend = valueTreeState.getRawParameterValue (slotParamId (i, ParamIds::blendSuffix));
        refs.trim = valueTreeState.getRawParameterValue (slotParamId (i, ParamIds::trimSuffix));
    }

    preGainParam = valueTreeState.getRawParameterValue (ParamIds::preGain);
    outputGainParam = valueTreeState.getRawParameterValue (ParamIds::outputGain);
    attackMultParam = valueTreeState.getRawParameterValue (ParamIds::attackMult);
    releaseMultParam = valueTreeState.getRawParameterValue (ParamIds::releaseMult);
    preHpfParam = valueTreeState.getRawParameterValue (ParamIds::preHpf);
    preLpfParam = valueTreeState.getRawParameterValue (ParamIds::preLpf);
    postHpfParam = valueTreeState.getRawParameterValue (ParamIds::postHpf);
    postLpfParam = valueTreeState.getRawParameterValue (ParamIds::postLpf);
    mixParam = valueTreeState.getRawParameterValue (ParamIds::mix);
    deharshParam = valueTreeState.getRawParameterValue (ParamIds::deharsh);
}

bool CorvantaProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    // Input and output must match, so mono to stereo is refused, and so is a disabled bus.
    return input == layouts.getMainOutputChannelSet()
        && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

void CorvantaProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    oversamplingActive = sampleRate <= maxOversampledHostRate;
    passThroughOnly = sampleRate < minProcessedHostRate;
    internalSampleRate = oversamplingActive ? 2.0 * sampleRate : sampleRate;
    maxBlockSize = juce::jmax (maximumExpectedSamplesPerBlock, minBlockSize);

    oversampling.reset();
    if (oversamplingActive)
        oversampling.initProcessing ((size_t) maxBlockSize);

    const int internalBlockSize = oversamplingActive ? 2 * maxBlockSize : maxBlockSize;

    slotScratch.setSize (2, internalBlockSize);
    preprocessedInput.setSize (2, internalBlockSize);
    dryBuffer.setSize (2, maxBlockSize);
    slotKWeighted.setSize (2 * numSlots, internalBlockSize);
    slotAppliedGain.setSize (numSlots, internalBlockSize);

    inputPower.clearQuick();
    inputPower.insertMultiple (0, 0.0f, internalBlockSize);
    matchCoef.clearQuick();
    matchCoef.insertMultiple (0, 0.0f, internalBlockSize);

    for (auto& model : slots)
        model->prepare (internalSampleRate, internalBlockSize);

    resetSmoothers (sampleRate);

    // The first chunk designs all four filter pairs.
    for (auto& f : cachedFilterFreqs)
        f = -1.0f;

    lowShelf.prepare (internalSampleRate);
    loudnessMatch.prepare (internalSampleRate);

    latencySamples = oversamplingActive ? juce::roundToInt (oversampling.getLatencyInSamples()) : 0;
    dryDelayBuffer.setSize (2, juce::jmax (latencySamples, 1), false, true);

    deharshProcessor.prepare (sampleRate);

    resetDspState();
    initLoudnessMatch();

    setLatencySamples (latencySamples);
}

void CorvantaProcessor::reset()
{
    // Leaves out initLoudnessMatch, which prepareToPlay and the recovery in processBlock call
    // after resetDspState.
    resetDspState();
    const double rate = getSampleRate();
    // The rate is 0 until the host has set one; the fallback gives the mix ramp a valid length.
    resetSmoothers (rate > 0.0 ? rate : 44100.0);
}

void CorvantaProcessor::resetDspState()
{
    for (auto& model : slots)
        model->reset();

    oversampling.reset();

    // Coefficients and cached frequencies stay as they are, so the pairs need no new design after
    // a reset.
    for (auto* pair : { preHpf, preLpf, postHpf, postLpf })
        for (int c = 0; c < 2; ++c)
            pair[c].clearState();

    lowShelf.reset (internalSampleRate);
    loudnessMatch.clearFilters();

    // The dry path now starts with latencySamples of silence, in step with the emptied
    // oversampling filters.
    dryDelayBuffer.clear();
    dryDelayWritePos = 0;

    loudnessMatch.sampleCounter = 0;
    deharshProcessor.reset();
}

void CorvantaProcessor::resetSmoothers (double rate)
{
    auto settle = [] (auto& smoother, double smootherRate, float value)
    {
        // Sets the ramp length, then jumps to the value, so playback starts at the current
        // settings instead of gliding to them.
        smoother.reset (smootherRate, smootherRampSeconds);
        smoother.setCurrentAndTargetValue (value);
    };

    settle (preGainSmoother, internalSampleRate, decibelsToGain (preGainParam));
    settle (outputGainSmoother, internalSampleRate, decibelsToGain (outputGainParam));
    // The mix advances once per host sample, the others once per internal sample. At a 48 kHz host
    // that is 960 against 1920 steps, 20 ms in both cases.
    settle (mixSmoother, rate, mixParam->load (std::memory_order_relaxed));

    SlotWeights weights;
    // This call also fills the weights that the loop below reads.
    settle (dryPassSmoother, internalSampleRate, computeSlotWeights (weights));

    for (size_t i = 0; i < (size_t) numSlots; ++i)
    {
        settle (trimSmoothers[i], internalSampleRate, decibelsToGain (slotParams[i].trim));
        settle (weightSmoothers[i], internalSampleRate, weights.weight[i]);
    }
}

namespace
{
    // An infinity or a NaN: all exponent bits set.
    bool containsNonFinite (float* const* channels, int numChannels, int numSamples) noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                std::uint32_t bits;
                // Testing the bits, copied out without breaking aliasing rules, still works where
                // relaxed floating-point settings let a compiler drop NaN checks. 1.0f is
                // 0x3f800000 and passes; infinity is 0x7f800000 and is caught.
                std::memcpy (&bits, channels[c] + i, sizeof (bits));

                if ((bits & 0x7f800000u) == 0x7f800000u)
                    return true;
            }
        }

        return false;
    }

    // Atomic maximum; a peak stored after the editor's exchange survives into its next reading.
    void raiseMeter (std::atomic<float>& meter, float peak) noexcept
    {
        float seen = meter.load (std::memory_order_relaxed);

        // A failed exchange reloads seen, so the loop ends once another thread has stored a higher
        // peak. A NaN peak compares false and is not stored.
        while (peak > seen && ! meter.compare_exchange_weak (seen, peak, std::memory_order_relaxed))
        {
        }
    }
}

void CorvantaProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0 || maxBlockSize <= 0)
        return;

    float* const* io = buffer.getArrayOfWritePointers();

    if (passThroughOnly)
    {
        delayDryPath (io, io, numChannels, numSamples);
        return;
    }

    float* const dry[2] = { dryBuffer.getWritePointer (0), dryBuffer.getWritePointer (1) };

    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const int len = juce::jmin (numSamples - start, maxBlockSize);
        float* const chunk[2] = { io[0] + start, numChannels > 1 ? io[1] + start : nullptr };

        delayDryPath (chunk, dry, numChannels, len);

        const float attack = attackMultParam->load (std::memory_order_relaxed);
        const float release = releaseMultParam->load (std::memory_order_relaxed);

        for (auto& model : slots)
            model->setTimeScaling (attack, release);

        if (oversamplingActive)
        {
            juce::dsp::AudioBlock<float> block (chunk, (size_t) numChannels, (size_t) len);
            auto up = oversampling.processSamplesUp (block);
            float* const upChannels[2] = { up.getChannelPointer (0), numChannels > 1 ? up.getChannelPointer (1) : nullptr };
            processChain (upChannels, numChannels, (int) up.getNumSamples(), internalSampleRate);
            oversampling.processSamplesDown (block);
        }
        else
        {
            processChain (chunk, numChannels, len, internalSampleRate);
        }

        mixSmoother.setTargetValue (mixParam->load (std::memory_order_relaxed));

        if (mixSmoother.isSmoothing() || mixSmoother.getCurrentValue() < 0.999999f)
        {
            for (int j = 0; j < len; ++j)
            {
                const float m = mixSmoother.getNextValue();

                for (int c = 0; c < numChannels; ++c)
                    chunk[c][j] = (1.0f - m) * dry[c][j] + m * chunk[c][j];
            }
        }

        deharshProcessor.amount = juce::jlimit (0.0f, 1.0f, deharshParam->load (std::memory_order_relaxed));
        deharshProcessor.processBlock (chunk[0], chunk[1], len);

        for (size_t k = 0; k < 2; ++k)
            raiseMeter (deharshMeter[k], deharshProcessor.bandPeak[k]);

        // A blown-up chunk is silenced and the engine restarts from a clean state.
        if (containsNonFinite (chunk, numChannels, len))
        {
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::clear (chunk[c], len);

            resetDspState();
            initLoudnessMatch();
        }
    }
}

void CorvantaProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    // The same ring as the dry path, so switching between bypassed and processed blocks is seamless.
    float* const* io = buffer.getArrayOfWritePointers();
    // No chunks are needed here, as the ring takes any length and no prepared scratch buffer is
    // involved.
    delayDryPath (io, io, numChannels, numSamples);
}

void CorvantaProcessor::delayDryPath (const float* const* source, float* const* destination, int numChannels,
                                      int numSamples) noexcept
{
    if (latencySamples <= 0)
    {
        // Without latency this is a plain copy, skipped when both pointers are the same, as in the
        // bypassed path.
        for (int c = 0; c < numChannels; ++c)
            if (source[c] != destination[c])
                juce::FloatVectorOperations::copy (destination[c], source[c], numSamples);

        return;
    }

    // Each sample is read before its slot is written, so source and destination may be the same.
    for (int c = 0; c < numChannels; ++c)
    {
        float* const ring = dryDelayBuffer.getWritePointer (c);
        // Both channels start from the same position, so the member moves on only after the
        // channel loop.
        int p = dryDelayWritePos;

        for (int j = 0; j < numSamples; ++j)
        {
            const float t = source[c][j];
            // The slot holds the sample from latencySamples ago. With a latency of 3 and a cleared
            // ring, inputs 1, 2, 3, 4 come out as 0, 0, 0, 1.
            destination[c][j] = ring[p];
            ring[p] = t;

            if (++p == latencySamples)
                p = 0;
        }
    }

    // The early return above rules out a zero divisor. With a latency of 60, position 50 and 100
    // samples, the next position is 150 % 60 = 30.
    dryDelayWritePos = (dryDelayWritePos + numSamples) % latencySamples;
}

// createEditor is defined with the editor (editor/CorvantaEditor.cpp), so the engine includes nothing of it.

void CorvantaProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the parameters into the tree and copies it under the state's own lock; the XML
    // and the blob are made outside it.
    const auto state = valueTreeState.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
    // A restore takes the value of each known PARAM under the root and nothing else: whatever else a
    // state carries (unknown ids, other attributes, other elements) would otherwise be saved again and
    // could grow past what the loader accepts. Every value is read here, not by JUCE's number reader
    // (which overflows on long exponents). A value that is not finite ("nan", "inf", an overflow) keeps
    // the parameter's current one; taken as it is, it would silence the engine for good. A PARAM without
    // a value is kept so, and JUCE gives its parameter the default.
    juce::ValueTree knownValues (const juce::XmlElement& root, juce::AudioProcessorValueTreeState& state)
    {
        juce::ValueTree tree (state.state.getType());

        for (auto* child : root.getChildIterator())
        {
            // The tag compared with its letter case, as the loader's check compares it: JUCE's own
            // comparison ignores it, and a second element for one id would be saved twice.
            auto* param = child->getTagName() == "PARAM" ? state.getParameter (child->getStringAttribute ("id")) : nullptr;
            if (param == nullptr)
                continue;

            juce::ValueTree kept ("PARAM");
            kept.setProperty ("id", param->paramID, nullptr);

            if (child->hasAttribute ("value"))
            {
                const auto text = child->getStringAttribute ("value");
                double value = 0.0;

                if (! readStateNumber (text.toRawUTF8(), text.getNumBytesAsUTF8(), value) || ! std::isfinite (value))
                    value = param->convertFrom0to1 (param->getValue());

                // Clamped in double first: JUCE takes the value as a float, and it would clamp it anyway.
                const auto& range = param->getNormalisableRange();
                kept.setProperty ("value", (double) (float) juce::jlimit ((double) range.start, (double) range.end, value),
                                  nullptr);
            }

            tree.appendChild (kept, nullptr);
        }

        return tree;
    }

    // JUCE keeps a value in the tree as the state spelled it while the parameter snaps it to its
    // interval, and keeps no value for a parameter that the state left out; either would save
    // differently from another processor. A copy with each value as its parameter now holds it, swapped
    // in again under the state's lock, saves the same bytes wherever it is restored.
    juce::ValueTree withValuesAsHeld (juce::AudioProcessorValueTreeState& state)
    {
        auto tree = state.copyState();

        for (auto* p : state.processor.getParameters())
        {
            if (auto* param = dynamic_cast<juce::RangedAudioParameter*> (p))
            {
                auto child = tree.getChildWithProperty ("id", param->paramID);
                if (child.isValid())
                    child.setProperty ("value", state.getRawParameterValue (param->paramID)->load(), nullptr);
            }
        }

        return tree;
    }
}

void CorvantaProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // JUCE's XML parser hangs, recurses without limit or reads past the end on hostile text, so nothing
    // reaches it that is not shaped like a state this plug-in writes.
    if (! isLoadableStateBlob (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (valueTreeState.state.getType()))
        return;

    valueTreeState.replaceState (knownValues (*xml, valueTreeState));
    valueTreeState.replaceState (withValuesAsHeld (valueTreeState));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvantaProcessor();
}
