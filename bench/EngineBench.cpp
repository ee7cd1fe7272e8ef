// The whole engine through processBlock: all seven slots on, DeHarsh at 0.5, stereo, music-like input.
// Reports the CPU time per second of audio and the real-time factor.
#include "engine/CorvantaProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace
{
void setParam (CorvantaProcessor& p, const juce::String& id, float plainValue)
{
    auto* param = p.valueTreeState.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// Ten seconds of a bass line, chords, bright partials and noise bursts under a beat envelope.
juce::AudioBuffer<float> musicLike (double rate)
{
    const int n = (int) (10.0 * rate);
    juce::AudioBuffer<float> out (2, n);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    const double twoPi = 6.283185307179586476925286766559;

    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        const double env = std::exp (-std::fmod (t * 2.0, 1.0) * 6.0);
        const double bass = 0.35 * std::sin (twoPi * (55.0 + 27.5 * std::floor (std::fmod (t, 4.0))) * t);
        const double chord = 0.12 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 329.6 * t));
        const double bright = 0.05 * std::sin (twoPi * 3100.0 * t) + 0.04 * std::sin (twoPi * 7200.0 * t);
        const float hiss = noise (rng) * (float) (0.15 * env);
        out.setSample (0, i, (float) (env * bass + chord + bright) + hiss);
        out.setSample (1, i, (float) (env * bass + 0.9 * chord - bright) + 0.8f * hiss);
    }

    return out;
}

void engineBench (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const int block = (int) state.range (1);

    CorvantaProcessor p;
    setParam (p, ParamIds::deharsh, 0.5f);
    for (int t = 0; t < numSlots; ++t)
        setParam (p, slotParamId (t, ParamIds::enabledSuffix), 1.0f);
    p.prepareToPlay (rate, block);

    // Made once per rate: the framework calls this function several times while it sizes the run.
    static std::map<double, juce::AudioBuffer<float>> signals;
    if (signals.find (rate) == signals.end())
        signals.emplace (rate, musicLike (rate));
    const auto& source = signals.at (rate);
    juce::AudioBuffer<float> work (2, block);
    juce::MidiBuffer midi;
    int pos = 0;

    for (auto _ : state)
    {
        if (pos + block > source.getNumSamples())
            pos = 0;
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, source, c, pos, block);
        p.processBlock (work, midi);
        benchmark::DoNotOptimize (work.getReadPointer (0)[block - 1]);
        pos += block;
    }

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
