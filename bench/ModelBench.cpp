// CPU cost of the seven compressor models at the internal rate of a 48 kHz host (96 kHz), on stereo
// music-like material. Each iteration processes one second of audio in 1024-sample blocks; the counter
// "cpu_ms_per_audio_s" is the CPU time one second of stereo audio costs.

#include <benchmark/benchmark.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/models/DistressorCompressor.h"
#include "engine/models/Fairchild670Compressor.h"
#include "engine/models/LA2ACompressor.h"
#include "engine/models/LA4Compressor.h"
#include "engine/models/SSLMicPreCompressor.h"
#include "engine/models/Spanky1176Compressor.h"
#include "engine/models/VSC3Compressor.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr double benchRate = 96000.0;
constexpr int benchBlock = 1024;
constexpr int secondOfAudio = int (benchRate);

// One second of stereo material: decaying tone bursts over a bass line with a little noise, peaks
// around -3 dBFS, so every model spends time both compressing and releasing.
const juce::AudioBuffer<float>& material()
{
    static const juce::AudioBuffer<float> audio = []
    {
        juce::AudioBuffer<float> b (2, secondOfAudio);
        std::uint32_t seed = 12345u;

        for (int n = 0; n < secondOfAudio; ++n)
        {
            const double t = n / benchRate;
            const double beat = std::fmod (t, 0.25);
            const int step = int (t / 0.25);
            const double burst = std::exp (-beat * 14.0) * (step % 2 == 0 ? 1.0 : 0.45);
            const double bass = 0.35 * std::sin (2.0 * juce::MathConstants<double>::pi * 55.0 * t);

            for (int ch = 0; ch < 2; ++ch)
            {
                seed = seed * 1664525u + 1013904223u;
                const double noise = (double (seed >> 8) / double (1u << 24) - 0.5) * 0.05;
                const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * (440.0 + 3.0 * ch) * t)
                                    + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 1320.0 * t + ch);
                b.setSample (ch, n, float (0.5 * burst * tone + bass * (0.6 + 0.4 * burst) + noise));
            }
        }

        return b;
    }();
    return audio;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return double (t.tv_sec) + 1.0e-9 * double (t.tv_nsec);
}

std::unique_ptr<CompressorBase> makeModel (int slot)
{
    switch (slot)
    {
        case 0: return std::make_unique<LA4Compressor>();
        case 1: return std::make_unique<VSC3Compressor>();
        case 2: return std::make_unique<DistressorCompressor>();
        case 3: return std::make_unique<Fairchild670Compressor>();
        case 4: return std::make_unique<SSLMicPreCompressor>();
        case 5: return std::make_unique<LA2ACompressor>();
        default: return std::make_unique<Spanky1176Compressor>();
    }
}

// Processes one second of audio through the given models, slot by slot per block, as the chain does.
void runSecond (std::vector<std::unique_ptr<CompressorBase>>& models, juce::AudioBuffer<float>& scratch)
{
    const auto& source = material();

    for (int start = 0; start < secondOfAudio; start += benchBlock)
    {
        const int n = std::min (benchBlock, secondOfAudio - start);

        for (auto& model : models)
        {
            model->setTimeScaling (1.0f, 1.0f);
            juce::AudioBuffer<float> view (scratch.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                view.copyFrom (ch, 0, source, ch, start, n);
            model->process (view);
            benchmark::DoNotOptimize (view.getReadPointer (0));
        }
    }
}

void runModels (benchmark::State& state, std::vector<int> slots)
{
    juce::ScopedNoDenormals noDenormals;
    std::vector<std::unique_ptr<CompressorBase>> models;

    for (int slot : slots)
    {
        models.push_back (makeModel (slot));
        models.back()->prepare (benchRate, benchBlock);
    }

    juce::AudioBuffer<float> scratch (2, benchBlock);
    material();

    const double cpuStart = threadCpuSeconds();

    for (auto _ : state)
        runSecond (models, scratch);

    // Each iteration is one second of audio, so CPU time per iteration is the figure wanted.
    const double cpuSeconds = threadCpuSeconds() - cpuStart;
    state.counters["cpu_ms_per_audio_s"] = benchmark::Counter (1000.0 * cpuSeconds / double (state.iterations()));
    state.SetLabel (models.size() == 1 ? models.front()->getDisplayName().toStdString() : "all seven");
}

void BM_Model (benchmark::State& state) { runModels (state, { int (state.range (0)) }); }

void BM_AllSevenModels (benchmark::State& state) { runModels (state, { 0, 1, 2, 3, 4, 5, 6 }); }
} // namespace

BENCHMARK (BM_Model)->DenseRange (0, 6)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_AllSevenModels)->Unit (benchmark::kMillisecond);
