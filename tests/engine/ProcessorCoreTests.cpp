// Preparation, reset and bus layouts of the processor.
#include "engine/CorvantaProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Ramp length of a linear smoother in steps, found by asking it to move and counting until it arrives.
template <typename Smoother>
int rampLength (Smoother smoother)
{
    smoother.setTargetValue (smoother.getTargetValue() + 1.0f);
    int steps = 0;
    while (smoother.isSmoothing() && steps < 1000000)
    {
        smoother.getNextValue();
        ++steps;
    }
    return steps;
}

struct LatencyCounter : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};

TEST (ProcessorPrepare, SizesEverythingForTheHostRateAndBlock)
{
    struct Row { double rate; int maxBlock; bool oversampled; double internalRate; int blockSize; };
    const Row rows[] = {
        { 44100.0, 512, true, 88200.0, 512 },
        { 44100.0, 0, true, 88200.0, 16 },
        { 48000.0, 1, true, 96000.0, 16 },
        { 48000.0, 16, true, 96000.0, 16 },
        { 48000.0, 512, true, 96000.0, 512 },
        { 50000.0, 512, true, 100000.0, 512 },
        { 50001.0, 512, false, 50001.0, 512 },
        { 96000.0, 0, false, 96000.0, 16 },
        { 96000.0, 1, false, 96000.0, 16 },
        { 96000.0, 512, false, 96000.0, 512 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz, block " + juce::String (row.maxBlock));
        CorvantaProcessor p;
        p.prepareToPlay (row.rate, row.maxBlock);

        EXPECT_EQ (p.oversamplingActive, row.oversampled);
        EXPECT_EQ (p.internalSampleRate, row.internalRate);
        EXPECT_EQ (p.maxBlockSize, row.blockSize);

        const int internalBlock = row.oversampled ? 2 * row.blockSize : row.blockSize;
        struct Shape { const char* name; const juce::AudioBuffer<float>& buffer; int channels, samples; };
        const Shape shapes[] = {
            { "slotScratch", p.slotScratch, 2, internalBlock },
            { "preprocessedInput", p.preprocessedInput, 2, internalBlock },
            { "dryBuffer", p.dryBuffer, 2, row.blockSize },
            { "slotKWeighted", p.slotKWeighted, 14, internalBlock },
            { "slotAppliedGain", p.slotAppliedGain, 7, internalBlock },
        };
        for (const auto& s : shapes)
        {
            SCOPED_TRACE (s.name);
            EXPECT_EQ (s.buffer.getNumChannels(), s.channels);
            EXPECT_EQ (s.buffer.getNumSamples(), s.samples);
        }
        EXPECT_EQ (p.inputPower.size(), internalBlock);
        EXPECT_EQ (p.matchCoef.size(), internalBlock);

        if (row.oversampled)
        {
            EXPECT_GT (p.latencySamples, 0);
            EXPECT_EQ (p.latencySamples, juce::roundToInt (p.oversampling.getLatencyInSamples()));
        }
        else
        {
            EXPECT_EQ (p.latencySamples, 0);
        }
        EXPECT_EQ (p.getLatencySamples(), p.latencySamples);
        EXPECT_EQ (p.dryDelayBuffer.getNumChannels(), 2);
        EXPECT_EQ (p.dryDelayBuffer.getNumSamples(), std::max (p.latencySamples, 1));

        for (auto& model : p.slots)
            EXPECT_EQ (model->sampleRate, row.internalRate);

        const int internalRamp = (int) std::floor (row.internalRate * 0.02);
        const int hostRamp = (int) std::floor (row.rate * 0.02);
        EXPECT_EQ (rampLength (p.preGainSmoother), internalRamp);
        EXPECT_EQ (rampLength (p.outputGainSmoother), internalRamp);
        EXPECT_EQ (rampLength (p.dryPassSmoother), internalRamp);
        EXPECT_EQ (rampLength (p.mixSmoother), hostRamp);
        for (size_t i = 0; i < 7; ++i)
        {
            EXPECT_EQ (rampLength (p.trimSmoothers[i]), internalRamp);
            EXPECT_EQ (rampLength (p.weightSmoothers[i]), internalRamp);
        }
    }
}

TEST (ProcessorPrepare, SmoothersStartSettledOnWhatTheyFollow)
{
    CorvantaProcessor p;
    p.valueTreeState.getParameter ("pre_gain")->setValueNotifyingHost (
        p.valueTreeState.getParameterRange ("pre_gain").convertTo0to1 (6.0f));
    p.valueTreeState.getParameter ("mix")->setValueNotifyingHost (0.25f);
    p.valueTreeState.getParameter ("slot2_trim")->setValueNotifyingHost (
        p.valueTreeState.getParameterRange ("slot2_trim").convertTo0to1 (-12.0f));
    p.prepareToPlay (48000.0, 256);

    EXPECT_FALSE (p.preGainSmoother.isSmoothing());
    EXPECT_NEAR (p.preGainSmoother.getCurrentValue(), 1.9952623f, 1.0e-5f);
    EXPECT_FLOAT_EQ (p.outputGainSmoother.getCurrentValue(), 1.0f);
    EXPECT_NEAR (p.mixSmoother.getCurrentValue(), 0.25f, 1.0e-6f);
    EXPECT_NEAR (p.trimSmoothers[2].getCurrentValue(), 0.25118864f, 1.0e-6f);
    EXPECT_FLOAT_EQ (p.trimSmoothers[0].getCurrentValue(), 1.0f);
    EXPECT_FALSE (p.mixSmoother.isSmoothing());
}

TEST (ProcessorPrepare, ResetBeforePreparationUses44100)
{
    CorvantaProcessor p;
    p.reset();
    EXPECT_EQ (rampLength (p.preGainSmoother), 882);
    EXPECT_EQ (rampLength (p.mixSmoother), 882);
    EXPECT_EQ (rampLength (p.weightSmoothers[6]), 882);
    EXPECT_EQ (p.maxBlockSize, 0);
}

TEST (ProcessorPrepare, TellsTheHostOnlyWhenTheLatencyChanges)
{
    struct Row { const char* name; std::vector<double> rates; int expectedChanges; };
    const Row rows[] = {
        { "48000 twice", { 48000.0, 48000.0 }, 1 },
        { "48000 then 96000", { 48000.0, 96000.0 }, 2 },
        { "96000 alone", { 96000.0 }, 0 },
        { "44100 then 48000", { 44100.0, 48000.0 }, 1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        CorvantaProcessor p;
        LatencyCounter counter;
        p.addListener (&counter);
        for (auto rate : row.rates)
            p.prepareToPlay (rate, 512);
        p.removeListener (&counter);
        EXPECT_EQ (counter.latencyChanges, row.expectedChanges);
    }
}

TEST (ProcessorPrepare, PreparingAgainWithTheSameArgumentsKeepsTheBuffers)
{
    CorvantaProcessor p;
    p.prepareToPlay (44100.0, 256);
    const float* scratch = p.slotScratch.getReadPointer (0);
    const float* kWeighted = p.slotKWeighted.getReadPointer (13);
    const float* power = p.inputPower.getRawDataPointer();
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (p.slotScratch.getReadPointer (0), scratch);
    EXPECT_EQ (p.slotKWeighted.getReadPointer (13), kWeighted);
    EXPECT_EQ (p.inputPower.getRawDataPointer(), power);
}

TEST (ProcessorPrepare, ResetClearsTheDryRing)
{
    CorvantaProcessor p;
    p.prepareToPlay (44100.0, 64);
    p.dryDelayBuffer.setSample (1, 3, 0.5f);
    p.dryDelayWritePos = 7;
    p.reset();
    EXPECT_EQ (p.dryDelayWritePos, 0);
    EXPECT_EQ (p.dryDelayBuffer.getMagnitude (0, p.dryDelayBuffer.getNumSamples()), 0.0f);
    EXPECT_EQ (p.maxBlockSize, 64) << "reset keeps the processor prepared";
}

TEST (ProcessorBuses, AcceptsOnlyMatchingMonoOrStereo)
{
    using Set = juce::AudioChannelSet;
    struct Row { const char* name; Set in, out; bool accepted; };
    const Row rows[] = {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "disabled input", Set::disabled(), Set::stereo(), false },
        { "disabled output", Set::stereo(), Set::disabled(), false },
        { "both disabled", Set::disabled(), Set::disabled(), false },
        { "LCR to LCR", Set::createLCR(), Set::createLCR(), false },
        { "quad to quad", Set::quadraphonic(), Set::quadraphonic(), false },
    };

    CorvantaProcessor p;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), row.accepted);
    }
}

TEST (ProcessorIdentity, TrivialOverrides)
{
    CorvantaProcessor p;
    EXPECT_EQ (p.getName(), "corvanta");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getTotalNumInputChannels(), 2);
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");

    const char* names[] = { "SILKY", "VCA", "MISTRESS", "F*670*D", "CNSLPRE", "OPT", "SPANK" };
    for (size_t i = 0; i < 7; ++i)
    {
        ASSERT_NE (p.slots[i], nullptr);
        EXPECT_EQ (p.slots[i]->getDisplayName(), names[i]);
        EXPECT_EQ (p.slots[i]->grDb.load(), 0.0f);
        EXPECT_FALSE (p.slotSolo[i].load());
    }

    std::unique_ptr<juce::AudioProcessor> fromEntryPoint (createPluginFilter());
    EXPECT_NE (dynamic_cast<CorvantaProcessor*> (fromEntryPoint.get()), nullptr);
}
} // namespace
