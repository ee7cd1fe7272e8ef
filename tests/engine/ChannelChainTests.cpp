#include <gtest/gtest.h>

#include "EngineTestSupport.h"

#include "engine/ChannelChain.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Steady-state gain of one filter channel for a sine, from the RMS of the second half of 0.5 s.
double sineGain (TwoStageFilter f, double freq, double rate)
{
    const int n = (int) (rate * 0.5);
    double in2 = 0.0, out2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float x = (float) std::sin (twoPi * freq * i / rate);
        const float y = f.processSample (x);
        if (i >= n / 2)
        {
            in2 += (double) x * x;
            out2 += (double) y * y;
        }
    }
    return std::sqrt (out2 / in2);
}
} // namespace

TEST (ChannelChainFilters, RefreshOnlyBeyondThreshold)
{
    struct Row
    {
        const char* name;
        bool highPass;
        float designedAt;
        float parameter;
        bool redesigns;
    };
    const Row rows[] = {
        { "HPF first design after preparation", true, -1.0f, 20.0f, true },
        { "LPF first design after preparation", false, -1.0f, 20000.0f, true },
        { "HPF moved by 0.5 Hz", true, 100.0f, 100.5f, false },
        { "HPF moved by -0.5 Hz", true, 100.0f, 99.5f, false },
        { "HPF moved by 1 Hz", true, 100.0f, 101.0f, true },
        { "LPF moved by exactly one 10 Hz step", false, 5000.0f, 5010.0f, false },
        { "LPF moved by -10 Hz", false, 5000.0f, 4990.0f, false },
        { "LPF moved by two steps", false, 5000.0f, 5020.0f, true },
        { "HPF unchanged", true, 20.0f, 20.0f, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        TwoStageFilter pair[2];
        float cached = row.designedAt;
        if (row.designedAt > 0.0f)
            (row.highPass ? designHighPassPair : designLowPassPair) (pair, row.designedAt, 48000.0);

        const Biquad before = pair[0].stage1;
        const bool redesigned = (row.highPass ? refreshHighPassPair : refreshLowPassPair) (pair, row.parameter, cached, 48000.0);

        EXPECT_EQ (redesigned, row.redesigns);
        EXPECT_EQ (cached, row.redesigns ? row.parameter : row.designedAt);
        if (! row.redesigns)
        {
            EXPECT_EQ (pair[0].stage1.b0, before.b0);
        }
    }
}

// The ends of both parameter ranges: bypassed at 20 Hz / 20 kHz, fully in 10 Hz / 3 kHz inside them, and
// the slope moving between one and two poles across the range.
TEST (ChannelChainFilters, BlendsAtTheRangeEnds)
{
    struct Row
    {
        const char* name;
        bool highPass;
        float frequency;
        float wetAmount;
        float slopeBlend;
    };
    const Row rows[] = {
        { "HPF 20 Hz bypassed, two-pole", true, 20.0f, 0.0f, 1.0f },
        { "HPF 30 Hz fully in", true, 30.0f, 1.0f, 1.0f - std::log (1.5f) / std::log (25.0f) },
        { "HPF 500 Hz one-pole", true, 500.0f, 1.0f, 0.0f },
        { "HPF 25 Hz half in", true, 25.0f, 0.5f, 1.0f - std::log (1.25f) / std::log (25.0f) },
        { "LPF 20 kHz bypassed, two-pole", false, 20000.0f, 0.0f, 1.0f },
        { "LPF 17 kHz fully in", false, 17000.0f, 1.0f, std::log (8.5f) / std::log (10.0f) },
        { "LPF 2 kHz one-pole", false, 2000.0f, 1.0f, 0.0f },
        { "LPF 18.5 kHz half in", false, 18500.0f, 0.5f, std::log (9.25f) / std::log (10.0f) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        TwoStageFilter pair[2];
        (row.highPass ? designHighPassPair : designLowPassPair) (pair, row.frequency, 96000.0);
        EXPECT_NEAR (pair[0].wetAmount, row.wetAmount, 1.0e-6f);
        EXPECT_NEAR (pair[0].slopeBlend, row.slopeBlend, 1.0e-5f);
        EXPECT_EQ (pair[0].wetAmount, pair[1].wetAmount);
        EXPECT_EQ (pair[0].stage1.b0, pair[1].stage2.b0);
        EXPECT_EQ (pair[0].stage1.a1, pair[1].stage2.a1);
        if (row.highPass)
        {
            EXPECT_EQ (hpfSlopeBlend (row.frequency), pair[0].slopeBlend);
        }

        if (row.wetAmount == 0.0f)
        {
            // Bypassed: every sample comes out unchanged.
            for (int i = 0; i < 1000; ++i)
            {
                const float x = (float) std::sin (0.37 * i) * 0.8f;
                ASSERT_EQ (pair[0].processSample (x), x);
            }
        }
    }
}

TEST (ChannelChainFilters, OnePoleAndTwoPoleResponses)
{
    struct Row
    {
        const char* name;
        bool highPass;
        float corner;
        double probe;
        double minGain, maxGain;
    };
    const Row rows[] = {
        { "HPF 500 Hz passes 10 kHz", true, 500.0f, 10000.0, 0.98, 1.01 },
        { "HPF 500 Hz one-pole: about -12 dB two octaves down", true, 500.0f, 125.0, 0.20, 0.30 },
        { "HPF 30 Hz near two-pole: steeper two octaves down", true, 30.0f, 7.5, 0.04, 0.15 },
        { "LPF 2 kHz one-pole: about -12 dB two octaves up", false, 2000.0f, 8000.0, 0.20, 0.30 },
        { "LPF 2 kHz passes 100 Hz", false, 2000.0f, 100.0, 0.99, 1.01 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        TwoStageFilter pair[2];
        (row.highPass ? designHighPassPair : designLowPassPair) (pair, row.corner, 96000.0);
        const double g = sineGain (pair[0], row.probe, 96000.0);
        EXPECT_GE (g, row.minGain);
        EXPECT_LE (g, row.maxGain);
    }
}

TEST (ChannelChainWeights, WeightsFromOnSoloAndBlend)
{
    struct Row
    {
        const char* name;
        float enabled[7];
        float blend[7];
        bool solo[7];
        float weight[7];
        float dryPass;
    };
    const Row rows[] = {
        { "all off", { 0, 0, 0, 0, 0, 0, 0 }, { 1, 1, 1, 1, 1, 1, 1 }, {}, { 0, 0, 0, 0, 0, 0, 0 }, 1.0f },
        { "one slot, blend 0.3", { 0, 0, 0, 1, 0, 0, 0 }, { 1, 1, 1, 0.3f, 1, 1, 1 }, {}, { 0, 0, 0, 1, 0, 0, 0 }, 0.0f },
        { "one slot, blend 0", { 0, 0, 0, 1, 0, 0, 0 }, { 1, 1, 1, 0, 1, 1, 1 }, {}, { 0, 0, 0, 0, 0, 0, 0 }, 1.0f },
        { "blends 1.0 and 0.5", { 1, 1, 0, 0, 0, 0, 0 }, { 1, 0.5f, 1, 1, 1, 1, 1 }, {}, { 2.0f / 3.0f, 1.0f / 3.0f, 0, 0, 0, 0, 0 }, 0.0f },
        { "all on, equal blends", { 1, 1, 1, 1, 1, 1, 1 }, { 1, 1, 1, 1, 1, 1, 1 }, {},
          { 1 / 7.f, 1 / 7.f, 1 / 7.f, 1 / 7.f, 1 / 7.f, 1 / 7.f, 1 / 7.f }, 0.0f },
        { "solo on slot 2", { 1, 1, 1, 1, 1, 1, 1 }, { 1, 1, 0.4f, 1, 1, 1, 1 }, { false, false, true },
          { 0, 0, 1, 0, 0, 0, 0 }, 0.0f },
        { "solo on a disabled slot", { 1, 1, 1, 0, 1, 1, 1 }, { 1, 1, 1, 1, 1, 1, 1 }, { false, false, false, true },
          { 0, 0, 0, 0, 0, 0, 0 }, 1.0f },
        { "two solos, one disabled", { 1, 0, 1, 1, 1, 1, 1 }, { 1, 1, 0.25f, 1, 1, 1, 0.75f },
          { false, true, true, false, false, false, true }, { 0, 0, 0.25f, 0, 0, 0, 0.75f }, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        SlotWeights w;
        const float dry = computeWeightsFromControls (row.enabled, row.blend, row.solo, w);
        EXPECT_EQ (dry, row.dryPass);
        float sum = 0.0f;
        for (int t = 0; t < 7; ++t)
        {
            EXPECT_NEAR (w.weight[t], row.weight[t], 1.0e-6f) << "slot " << t;
            sum += w.weight[t];
        }
        if (row.dryPass == 0.0f)
        {
            EXPECT_NEAR (sum, 1.0f, 1.0e-6f);
        }
    }
}

namespace
{
// Bass envelope and shelf gain after `seconds` of a constant input (the lowest bass there is).
LowShelfStage runShelf (float level, double seconds, double rate)
{
    LowShelfStage s;
    s.prepare (rate);
    s.reset (rate);
    const int n = (int) (seconds * rate);
    for (int i = 0; i < n; ++i)
    {
        float l = level, r = level;
        s.processFrame (l, r, true, i % 32 == 0, rate);
    }
    return s;
}
} // namespace

// The dynamic shelf stays at 0 dB while the bass envelope is at most 0.04 and reaches +2.5 dB from 0.08.
// The fixed +2 dB shelf sits in front of the detector, so a level of 0.04 / 1.26 is already at the edge.
TEST (ChannelChainLowShelf, DynamicShelfFollowsTheBassEnvelope)
{
    struct Row
    {
        const char* name;
        float level;
        float minGainDb, maxGainDb;
    };
    const float edge = 0.04f / 1.2589f; // the level the +2 dB shelf lifts to the envelope edge
    const Row rows[] = {
        { "quiet bass: no boost", 0.5f * edge, 0.0f, 0.0f },
        { "just below the edge", 0.98f * edge, 0.0f, 0.0f },
        { "half-way", 1.5f * edge, 1.15f, 1.35f },
        { "loud bass: full boost", 2.2f * edge, 2.45f, 2.5f },
        { "very loud bass: still capped", 20.0f * edge, 2.45f, 2.5f },
    };

    for (double rate : { 88200.0, 96000.0 })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            SCOPED_TRACE (rate);
            const auto s = runShelf (row.level, 2.0, rate);
            // A constant input meets the +2 dB of the fixed shelf and unity of the detector. With poles
            // this close to 1, single-precision coefficients and states settle the DC gain between about
            // 1.258 and 1.271 depending on rate and level, shifting the 0.04 edge by up to 1 %.
            EXPECT_NEAR (s.bassEnvelope / row.level, 1.2589f, 0.02f);
            EXPECT_GE (s.dynamicGainDb, row.minGainDb);
            EXPECT_LE (s.dynamicGainDb, row.maxGainDb);
            EXPECT_NEAR (s.appliedGainDb, s.dynamicGainDb, 0.0101f);
            if (row.maxGainDb == 0.0f)
            {
                EXPECT_LE (s.bassEnvelope, 0.04f);
                EXPECT_EQ (s.appliedGainDb, 0.0f);
            }
        }
}

TEST (ChannelChainLowShelf, BoostGlidesInWithItsSmoothing)
{
    const double rate = 96000.0;
    // 80 ms smoothing behind a 10 ms envelope attack: about 60 % after 100 ms, all but settled by 0.6 s.
    const auto early = runShelf (0.2f, 0.1, rate);
    const auto late = runShelf (0.2f, 0.6, rate);
    EXPECT_GT (early.dynamicGainDb, 0.5f * 2.5f);
    EXPECT_LT (early.dynamicGainDb, 0.8f * 2.5f);
    EXPECT_GT (late.dynamicGainDb, 0.99f * 2.5f);
}

TEST (ChannelChainLowShelf, ResetReturnsToFlat)
{
    const double rate = 96000.0;
    auto s = runShelf (0.3f, 0.5, rate);
    ASSERT_GT (s.appliedGainDb, 1.0f);
    s.reset (rate);
    EXPECT_EQ (s.bassEnvelope, 0.0f);
    EXPECT_EQ (s.dynamicGainDb, 0.0f);
    EXPECT_EQ (s.appliedGainDb, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR (s.dynamicShelf[c].b0, 1.0f, 1.0e-6f);
        EXPECT_EQ (s.dynamicShelf[c].y1, 0.0f);
        EXPECT_EQ (s.staticShelf[c].y1, 0.0f);
        EXPECT_EQ (s.bassDetector[c].y1, 0.0f);
    }
}

// ---- The chain inside the processor ----


namespace
{
std::unique_ptr<CorvantaProcessor> chainProcessor (double rate, int maxBlock)
{
    auto p = std::make_unique<CorvantaProcessor>();
    p->prepareToPlay (rate, maxBlock);
    return p;
}
} // namespace

// The weights the processor seeds its smoothers with, from the On switches, blends and solo flags.
TEST (ChannelChainProcessor, SlotWeightsSeedTheSmoothers)
{
    struct Row
    {
        const char* name;
        bool enabled[7];
        float blend[7];
        int solo; // -1: none
        float weight[7];
        float dryPass;
    };
    const Row rows[] = {
        { "all off", {}, { 1, 1, 1, 1, 1, 1, 1 }, -1, {}, 1.0f },
        { "one slot", { false, false, false, false, true }, { 1, 1, 1, 1, 0.2f, 1, 1 }, -1, { 0, 0, 0, 0, 1 }, 0.0f },
        { "blends 1.0 and 0.5", { true, true }, { 1, 0.5f, 1, 1, 1, 1, 1 }, -1, { 2.0f / 3.0f, 1.0f / 3.0f }, 0.0f },
        { "solo on slot 2", { true, true, true, true, true, true, true }, { 1, 1, 1, 1, 1, 1, 1 }, 2, { 0, 0, 1 }, 0.0f },
        { "solo on a disabled slot", { true, true, true, false, true, true, true }, { 1, 1, 1, 1, 1, 1, 1 }, 3, {}, 1.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        CorvantaProcessor p;
        for (int t = 0; t < 7; ++t)
            enginetest::setSlot (p, t, row.enabled[t], row.blend[t]);
        if (row.solo >= 0)
            p.slotSolo[(size_t) row.solo] = true;
        p.prepareToPlay (48000.0, 256);

        EXPECT_EQ (p.dryPassSmoother.getCurrentValue(), row.dryPass);
        EXPECT_FALSE (p.dryPassSmoother.isSmoothing());
        for (size_t t = 0; t < 7; ++t)
        {
            EXPECT_NEAR (p.weightSmoothers[t].getCurrentValue(), row.weight[t], 1.0e-6f) << "slot " << t;
            EXPECT_FALSE (p.weightSmoothers[t].isSmoothing());
        }
    }
}

// Unheard slots still run, but their meters read 0; the heard one reports its gain reduction.
TEST (ChannelChainProcessor, UnheardSlotsReportNoGainReduction)
{
    auto p = chainProcessor (48000.0, 512);
    p->slotSolo[2] = true;
    enginetest::setParam (*p, ParamIds::preGain, 12.0f);
    const auto in = enginetest::musicLike (24000, 48000.0);
    enginetest::runBlocks (*p, in, 512);

    EXPECT_GT (p->slots[2]->grDb.load(), 0.5f);
    for (size_t t : { 0u, 1u, 3u, 4u, 5u, 6u })
        EXPECT_EQ (p->slots[t]->grDb.load(), 0.0f) << "slot " << t;

    for (int t = 0; t < 7; ++t)
        enginetest::setSlot (*p, t, false);
    p->slotSolo[2] = false;
    enginetest::runBlocks (*p, in, 512);
    for (size_t t = 0; t < 7; ++t)
        EXPECT_EQ (p->slots[t]->grDb.load(), 0.0f) << "slot " << t;
}

// All slots off: after the 20 ms fade the output is the pre-processed input through the output stage.
// With the filters at their bypassed ends, 0 dB gains and a quiet high signal (far above the shelves,
// below the bass detector's edge) that is the input, delayed by the latency.
TEST (ChannelChainProcessor, NoSlotHeardFadesTheInputIn)
{
    const double rate = 96000.0;
    auto p = chainProcessor (rate, 256);
    const auto in = enginetest::musicLike (19200, rate);
    enginetest::runBlocks (*p, in, 256);

    for (int t = 0; t < 7; ++t)
        enginetest::setSlot (*p, t, false);

    std::vector<std::vector<float>> tone (2, std::vector<float> (19200));
    for (size_t i = 0; i < tone[0].size(); ++i)
        tone[0][i] = tone[1][i] = 0.05f * (float) std::sin (6.283185307179586 * 5000.0 * (double) i / rate);
    const auto out = enginetest::runBlocks (*p, tone, 256);

    EXPECT_FALSE (p->dryPassSmoother.isSmoothing());
    EXPECT_EQ (p->dryPassSmoother.getCurrentValue(), 1.0f);
    for (size_t t = 0; t < 7; ++t)
        EXPECT_EQ (p->weightSmoothers[t].getCurrentValue(), 0.0f);
    double err = 0.0, ref = 0.0;
    for (size_t i = 9600; i < tone[0].size(); ++i)
    {
        err += std::pow (out[0][i] - tone[0][i], 2.0);
        ref += std::pow (tone[0][i], 2.0);
    }
    EXPECT_LT (std::sqrt (err / ref), 0.02); // the shelves leave 5 kHz within a fraction of a dB
}

// The first chunk after preparation designs all four filter pairs; the bypassed ends leave them out.
TEST (ChannelChainProcessor, FirstChunkDesignsEveryFilterPair)
{
    CorvantaProcessor p;
    enginetest::setParam (p, ParamIds::postHpf, 120.0f);
    enginetest::setParam (p, ParamIds::postLpf, 9000.0f);
    p.prepareToPlay (96000.0, 64);
    for (float f : p.cachedFilterFreqs)
        EXPECT_EQ (f, -1.0f);

    const auto in = enginetest::musicLike (64, 96000.0);
    enginetest::runBlocks (p, in, 64);
    EXPECT_EQ (p.cachedFilterFreqs[0], 20.0f);
    EXPECT_EQ (p.cachedFilterFreqs[1], 20000.0f);
    EXPECT_EQ (p.cachedFilterFreqs[2], 120.0f);
    EXPECT_EQ (p.cachedFilterFreqs[3], 9000.0f);
    EXPECT_EQ (p.preHpf[0].wetAmount, 0.0f);
    EXPECT_EQ (p.preLpf[1].wetAmount, 0.0f);
    EXPECT_EQ (p.postHpf[0].wetAmount, 1.0f);
    EXPECT_EQ (p.postLpf[1].wetAmount, 1.0f);
}

// The update grids follow the chain's samples, whatever the chunking: one-sample host blocks advance the
// counter by one without oversampling and by two with it.
TEST (ChannelChainProcessor, SampleCounterAdvancesByChainSamples)
{
    struct Row { double rate; int perHostSample; };
    for (const Row row : { Row { 96000.0, 1 }, Row { 48000.0, 2 } })
    {
        SCOPED_TRACE (row.rate);
        auto p = chainProcessor (row.rate, 256);
        const auto in = enginetest::musicLike (45, row.rate);
        enginetest::runBlocks (*p, in, 1);
        EXPECT_EQ (p->loudnessMatch.sampleCounter, (45 * row.perHostSample) % 32);
    }
}

// The shelf redesigns and the loudness-match targets change only on their grids, whose phase is the
// chain's own sample count: with one-sample chunks at 96 kHz a chunk's only sample lies on a grid exactly
// when the counter does.
TEST (ChannelChainProcessor, UpdatesLandOnlyOnTheirGrids)
{
    using Watch = float (*) (const CorvantaProcessor&);
    struct Row
    {
        const char* name;
        int grid;
        Watch watch;
    };
    const Row rows[] = {
        { "dynamic shelf redesign", 32, [] (const CorvantaProcessor& p) { return p.lowShelf.appliedGainDb; } },
        { "slot match target", 16, [] (const CorvantaProcessor& p) { return p.loudnessMatch.slotLoudness[2].targetGain; } },
        { "sum target", 16, [] (const CorvantaProcessor& p) { return p.loudnessMatch.sumGainTarget; } },
    };

    const double rate = 96000.0;
    auto in = enginetest::musicLike (9600, rate, 4);
    for (auto& c : in)
        for (auto& x : c)
            x *= 1.5f;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto p = chainProcessor (rate, 256);
        juce::MidiBuffer midi;
        int changes = 0;

        for (size_t i = 0; i < in[0].size(); ++i)
        {
            float frame[2] = { in[0][i], in[1][i] };
            float* ptrs[2] = { &frame[0], &frame[1] };
            juce::AudioBuffer<float> one (ptrs, 2, 1);
            const int counter = p->loudnessMatch.sampleCounter;
            const float before = row.watch (*p);
            p->processBlock (one, midi);

            if (row.watch (*p) != before)
            {
                ++changes;
                ASSERT_EQ (counter % row.grid, 0) << "changed at sample " << i;
            }
        }

        EXPECT_GT (changes, 20);
    }
}
