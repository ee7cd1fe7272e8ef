#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/ChannelChain.h"
#include "engine/DeHarsh.h"
#include "engine/LoudnessMatch.h"
#include "engine/Parameters.h"
#include "engine/models/CompressorBase.h"

#include <array>
#include <atomic>
#include <memory>

// Pointers to the atomic raw values of one slot's three parameters, cached once so the audio thread
// never looks a parameter up by ID.
struct SlotParamRefs
{
    std::atomic<float>* enabled = nullptr; // on when above 0.5
    std::atomic<float>* blend = nullptr;   // 0 to 1
    std::atomic<float>* trim = nullptr;    // dB
};

class CorvantaProcessor : public juce::AudioProcessor
{
public:
    CorvantaProcessor();
    ~CorvantaProcessor() override = default;

    const juce::String getName() const override { return "corvanta"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // VST3 validators reject an unnamed program, and JUCE's VST3 wrapper always lists this one.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Clears all processing state without allocating; safe on the audio thread.
    void resetDspState();
    // Every smoother jumps to what it follows, with 20 ms ramps; rate is the host rate (mix smoother only).
    void resetSmoothers (double rate);

    // The wet path, in place at the internal rate; channels[1] is null for mono.
    void processChain (float* const* channels, int numChannels, int numSamples, double sampleRate) noexcept;
    // Fills the weights and heard flags from the On, blend and solo controls; returns the dry-pass target.
    float computeSlotWeights (SlotWeights& result) const noexcept;
    // Restarts loudness matching from each model's make-up gain.
    void initLoudnessMatch() noexcept;
    // Delays the first numChannels channels by latencySamples through the dry ring; in place is fine.
    void delayDryPath (const float* const* source, float* const* destination, int numChannels, int numSamples) noexcept;

    std::array<std::unique_ptr<CompressorBase>, numSlots> slots;
    std::array<SlotParamRefs, numSlots> slotParams {};

    std::atomic<float>* preGainParam = nullptr;
    std::atomic<float>* outputGainParam = nullptr;
    std::atomic<float>* attackMultParam = nullptr;
    std::atomic<float>* releaseMultParam = nullptr;
    std::atomic<float>* preHpfParam = nullptr;
    std::atomic<float>* preLpfParam = nullptr;
    std::atomic<float>* postHpfParam = nullptr;
    std::atomic<float>* postLpfParam = nullptr;
    std::atomic<float>* mixParam = nullptr;
    std::atomic<float>* deharshParam = nullptr;

    juce::AudioBuffer<float> slotScratch;
    juce::AudioBuffer<float> preprocessedInput;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> slotKWeighted;
    juce::AudioBuffer<float> slotAppliedGain;
    juce::Array<float> inputPower;
    juce::Array<float> matchCoef;

    int maxBlockSize = 0;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> preGainSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryPassSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother;
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, numSlots> trimSmoothers;
    std::array<juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>, numSlots> weightSmoothers;

    LoudnessMatchState loudnessMatch;

    // Written by the editor's Solo buttons, read by the audio thread; runtime only, never saved.
    std::array<std::atomic<bool>, numSlots> slotSolo {};

    juce::AudioBuffer<float> dryDelayBuffer;
    int latencySamples = 0;
    int dryDelayWritePos = 0;

    TwoStageFilter preHpf[2], preLpf[2], postHpf[2], postLpf[2];
    DeHarshProcessor deharshProcessor;

    // Peak DeHarsh gain reduction (dB) of bands A and B since the editor last took them.
    std::array<std::atomic<float>, 2> deharshMeter {};

    // Pre HPF, pre LPF, post HPF, post LPF: the frequency each pair was last designed for.
    float cachedFilterFreqs[4] { 0.0f, 0.0f, 0.0f, 0.0f };
    LowShelfStage lowShelf;

    juce::dsp::Oversampling<float> oversampling { 2, 1,
                                                  juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                  true, false };
    bool oversamplingActive = false;
    double internalSampleRate = 44100.0;
    // Below 16 kHz some fixed filters lie above the Nyquist frequency and go unstable, so processBlock
    // then runs as the bypassed path does: the input, delayed by the reported latency.
    bool passThroughOnly = false;

    juce::AudioProcessorValueTreeState valueTreeState { *this, nullptr, "Parameters", createParameterLayout() };

private:
    static BusesProperties makeBuses();

    template <int numChannels>
    void runChain (float* const* channels, int numSamples, double sampleRate) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvantaProcessor)
};
