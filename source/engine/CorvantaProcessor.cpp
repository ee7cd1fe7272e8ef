#include "engine/CorvantaProcessor.h"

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
    return input == layouts.getMainOutputChannelSet()
        && (input == juce::AudioChannelSet::mono() || input == juce::AudioChannelSet::stereo());
}

void CorvantaProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    oversamplingActive = sampleRate <= maxOversampledHostRate;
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

    latencySamples = oversamplingActive ? juce::roundToInt (oversampling.getLatencyInSamples()) : 0;
    dryDelayBuffer.setSize (2, juce::jmax (latencySamples, 1), false, true);

    resetDspState();

    setLatencySamples (latencySamples);
}

void CorvantaProcessor::reset()
{
    resetDspState();
    const double rate = getSampleRate();
    resetSmoothers (rate > 0.0 ? rate : 44100.0);
}

void CorvantaProcessor::resetDspState()
{
    for (auto& model : slots)
        model->reset();

    oversampling.reset();

    dryDelayBuffer.clear();
    dryDelayWritePos = 0;
}

void CorvantaProcessor::resetSmoothers (double rate)
{
    auto settle = [] (auto& smoother, double smootherRate, float value)
    {
        smoother.reset (smootherRate, smootherRampSeconds);
        smoother.setCurrentAndTargetValue (value);
    };

    settle (preGainSmoother, internalSampleRate, decibelsToGain (preGainParam));
    settle (outputGainSmoother, internalSampleRate, decibelsToGain (outputGainParam));
    settle (mixSmoother, rate, mixParam->load (std::memory_order_relaxed));

    settle (dryPassSmoother, internalSampleRate, 0.0f);

    for (size_t i = 0; i < (size_t) numSlots; ++i)
    {
        settle (trimSmoothers[i], internalSampleRate, decibelsToGain (slotParams[i].trim));
        settle (weightSmoothers[i], internalSampleRate, 0.0f);
    }
}

void CorvantaProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
}

void CorvantaProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
}

juce::AudioProcessorEditor* CorvantaProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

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
    // A damaged blob may carry "nan" or "inf" as a value, which the parameters would take as they are
    // and which would then silence the engine for good; such a value keeps the parameter's current one.
    void replaceNonFiniteValues (juce::XmlElement& root, juce::AudioProcessorValueTreeState& state)
    {
        for (auto* child : root.getChildIterator())
        {
            if (! child->hasAttribute ("value"))
                continue;

            if (std::isfinite (child->getDoubleAttribute ("value")))
                continue;

            if (auto* param = state.getParameter (child->getStringAttribute ("id")))
                child->setAttribute ("value", param->convertFrom0to1 (param->getValue()));
            else
                child->removeAttribute ("value");
        }
    }
}

void CorvantaProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (valueTreeState.state.getType()))
        return;

    replaceNonFiniteValues (*xml, valueTreeState);
    valueTreeState.replaceState (juce::ValueTree::fromXml (*xml));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new CorvantaProcessor();
}
