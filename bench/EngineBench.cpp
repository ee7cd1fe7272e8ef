// The whole engine through processBlock: all seven slots on, DeHarsh at 0.5, stereo, music-like input.
// Reports the CPU time per second of audio and the real-time factor.
#include "FullLoad.h"

#include <benchmark/benchmark.h>

#include <map>

namespace
{
void engineBench (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);

    CorvantaProcessor p;
    fullload::prepare (p, rate, block);

    // Made once per rate: the framework calls this function several times while it sizes the run.
    static std::map<double, juce::AudioBuffer<float>> signals;
    if (signals.find (rate) == signals.end())
        signals.emplace (rate, fullload::musicLike (rate));
    fullload::Player player (signals.at (rate), block);

    for (auto _ : state)
        benchmark::DoNotOptimize (player.processNextBlock (p));

    const double audioSeconds = (double) state.iterations() * block / rate;
    // Audio seconds per CPU second is the real-time factor; its inverse is the CPU share of one core.
    state.counters["RTF"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.counters["cpu_s_per_audio_s"] =
        benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (juce::String (rate / 1000.0, 1).toStdString() + " kHz" + (rate <= 50000.0 ? " (2x)" : "")
                    + ", block " + std::to_string (block));
}
} // namespace

BENCHMARK (engineBench)
    ->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 64, 512 } })
    ->Unit (benchmark::kMicrosecond)
    ->MinTime (2.0);
