// The audio road through processBlock and processBlockBypassed: dry delay, chunking, channels, the
// non-finite guard and the meters.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace enginetest;

namespace
{
std::unique_ptr<CorvantaProcessor> preparedProcessor (double rate, int maxBlock, float mix, float deharsh = 0.0f)
{
    auto p = std::make_unique<CorvantaProcessor>();
    setParam (*p, ParamIds::mix, mix);
    setParam (*p, ParamIds::deharsh, deharsh);
    p->prepareToPlay (rate, maxBlock);
    return p;
}

// out[i] == in[i - latency] bit for bit, zeros before.
void expectDelayedCopy (const std::vector<float>& in, const std::vector<float>& out, int latency)
{
    for (size_t i = 0; i < out.size(); ++i)
    {
        const float expected = i < (size_t) latency ? 0.0f : in[i - (size_t) latency];
        ASSERT_EQ (out[i], expected) << "sample " << i;
    }
}
} // namespace

TEST (BlockProcessing, LatencyFollowsTheOversamplingDecision)
{
    struct Row { double rate; bool delayed; };
    for (const Row row : { Row { 44100.0, true }, Row { 48000.0, true }, Row { 50000.0, true }, Row { 96000.0, false } })
    {
        SCOPED_TRACE (row.rate);
        auto p = preparedProcessor (row.rate, 256, 1.0f);
        EXPECT_EQ (p->getLatencySamples(), p->latencySamples);
        if (row.delayed)
        {
            EXPECT_EQ (p->latencySamples, juce::roundToInt (p->oversampling.getLatencyInSamples()));
            EXPECT_GT (p->latencySamples, 0);
        }
        else
        {
            EXPECT_EQ (p->latencySamples, 0);
        }
    }
}

// Mix 0 with DeHarsh off: the processed output, and the bypassed one, are the input delayed by exactly
// the reported latency; the ring carries on when the host switches between the two.
TEST (BlockProcessing, DryAndBypassedPathsAreTheInputDelayedByTheLatency)
{
    struct Row { const char* name; double rate; int channels; int block; };
    const Row rows[] = {
        { "44.1 kHz stereo", 44100.0, 2, 256 }, { "48 kHz mono", 48000.0, 1, 100 },
        { "96 kHz stereo (no latency)", 96000.0, 2, 512 }, { "48 kHz stereo, odd blocks", 48000.0, 2, 37 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto in = musicLike (6000, row.rate);
        in.resize ((size_t) row.channels);

        for (int mode = 0; mode < 3; ++mode)
        {
            SCOPED_TRACE (mode == 0 ? "processed" : mode == 1 ? "bypassed" : "alternating");
            auto p = preparedProcessor (row.rate, 256, 0.0f);
            std::vector<std::vector<float>> out = in;
            juce::MidiBuffer midi;
            for (int start = 0, k = 0; start < (int) in[0].size(); start += row.block, ++k)
            {
                const int len = std::min (row.block, (int) in[0].size() - start);
                float* ptrs[2] = { out[0].data() + start, row.channels > 1 ? out[1].data() + start : nullptr };
                juce::AudioBuffer<float> view (ptrs, row.channels, len);
                const bool bypass = mode == 1 || (mode == 2 && k % 2 == 1);
                if (bypass)
                    p->processBlockBypassed (view, midi);
                else
                    p->processBlock (view, midi);
            }
            for (int c = 0; c < row.channels; ++c)
                expectDelayedCopy (in[(size_t) c], out[(size_t) c], p->latencySamples);
        }
    }
}

// Below 16 kHz some fixed filters lie above the Nyquist frequency and would blow up: processing then
// passes the input through, delayed by the reported latency; from 16 kHz on the chain runs.
TEST (BlockProcessing, HostRatesBelow16kHzPassTheInputThrough)
{
    struct Row { double rate; bool passesThrough; };
    const Row rows[] = {
        { 8000.0, true }, { 11025.0, true }, { 12000.0, true }, { 14000.0, true }, { 15999.0, true }, { 16000.0, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        auto p = preparedProcessor (row.rate, 256, 1.0f, 0.5f);
        setParam (*p, ParamIds::preGain, 12.0f);
        const auto in = musicLike (16384, row.rate, 6);
        const auto out = runBlocks (*p, in, 100);

        const int latency = p->latencySamples;
        EXPECT_GT (latency, 0);
        EXPECT_EQ (p->getLatencySamples(), latency);

        for (size_t c = 0; c < 2; ++c)
        {
            if (row.passesThrough)
            {
                expectDelayedCopy (in[c], out[c], latency);
                continue;
            }

            ASSERT_TRUE (allFinite (out[c]));
            int differing = 0;
            float peak = 0.0f;
            for (size_t i = (size_t) latency; i < out[c].size(); ++i)
            {
                differing += out[c][i] != in[c][i - (size_t) latency] ? 1 : 0;
                peak = std::max (peak, std::abs (out[c][i]));
            }
            EXPECT_GT (differing, (int) out[c].size() / 2) << "channel " << c;
            EXPECT_LT (peak, 4.0f) << "channel " << c;
        }
    }
}

// The host's block size never shows in the output: prepared for 256, blocks of 1, 37, 256 and 1000.
TEST (BlockProcessing, ChunkingIsInvisible)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const auto in = musicLike (9000, rate, 3);
        std::vector<std::vector<float>> reference;

        for (int block : { 256, 1, 37, 1000 })
        {
            SCOPED_TRACE (block);
            auto p = preparedProcessor (rate, 256, 0.7f, 0.5f);
            const auto out = runBlocks (*p, in, block);
            ASSERT_TRUE (allFinite (out[0]) && allFinite (out[1]));
            if (reference.empty())
            {
                reference = out;
                continue;
            }
            for (int c = 0; c < 2; ++c)
                for (size_t i = 0; i < out[0].size(); ++i)
                    ASSERT_EQ (out[(size_t) c][i], reference[(size_t) c][i]) << "channel " << c << " sample " << i;
        }
    }
}

TEST (BlockProcessing, ChannelHandling)
{
    const auto music = musicLike (4096, 48000.0, 5);

    // Channels beyond two come out as they went in; the first two match a plain stereo run.
    {
        auto stereo = preparedProcessor (48000.0, 512, 1.0f, 0.5f);
        const auto expected = runBlocks (*stereo, music, 512);

        auto p = preparedProcessor (48000.0, 512, 1.0f, 0.5f);
        std::vector<std::vector<float>> in = music;
        in.push_back (music[0]);
        in.push_back (music[1]);
        for (auto& x : in[2])
            x *= 0.5f;
        const auto out = runBlocks (*p, in, 512);
        for (size_t c = 0; c < 2; ++c)
            EXPECT_EQ (std::memcmp (out[c].data(), expected[c].data(), out[c].size() * sizeof (float)), 0) << c;
        for (size_t c = 2; c < 4; ++c)
            EXPECT_EQ (std::memcmp (out[c].data(), in[c].data(), out[c].size() * sizeof (float)), 0) << c;
    }

    // Mono: channel 0 alone is processed, and the chain's right-hand states never move.
    {
        auto p = preparedProcessor (48000.0, 512, 1.0f, 1.0f);
        std::vector<std::vector<float>> in { music[0] };
        const auto out = runBlocks (*p, in, 512);
        EXPECT_TRUE (allFinite (out[0]));
        EXPECT_NE (std::memcmp (out[0].data(), in[0].data(), in[0].size() * sizeof (float)), 0);
        EXPECT_EQ (p->preHpf[1].stage1.y1, 0.0f);
        EXPECT_EQ (p->postLpf[1].stage1.y1, 0.0f);
        EXPECT_EQ (p->lowShelf.staticShelf[1].y1, 0.0f);
        EXPECT_EQ (p->loudnessMatch.inputKWeight[1].shelfStage.y1, 0.0f);
        EXPECT_EQ (p->deharshProcessor.referenceHighPass[1].y1, 0.0f);
        EXPECT_NE (p->preHpf[0].stage1.y1, 0.0f);
    }
}

// A NaN or an infinity silences its own chunk only; the engine restarts from the make-up gains.
TEST (BlockProcessing, NonFiniteChunkIsSilencedAndTheEngineRestarts)
{
    struct Row { const char* name; int channel; float bad; };
    const Row rows[] = {
        { "NaN in channel 0", 0, std::numeric_limits<float>::quiet_NaN() },
        { "NaN in channel 1 also silences channel 0", 1, std::numeric_limits<float>::quiet_NaN() },
        { "infinity in channel 1", 1, std::numeric_limits<float>::infinity() },
        { "negative infinity in channel 0", 0, -std::numeric_limits<float>::infinity() },
    };
    const int chunk = 256;

    for (double rate : { 48000.0, 96000.0 })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            SCOPED_TRACE (rate);
            auto p = preparedProcessor (rate, chunk, 1.0f, 0.5f);
            auto in = musicLike (chunk * 8, rate, 9);
            runBlocks (*p, in, chunk * 4); // settle the matching away from its seeds

            auto block = musicLike (chunk * 3, rate, 11);
            block[(size_t) row.channel][(size_t) (chunk + 100)] = row.bad;
            auto out = block;
            float* ptrs[2] = { out[0].data(), out[1].data() };
            juce::AudioBuffer<float> view (ptrs, 2, chunk * 2); // the bad chunk ends the block
            juce::MidiBuffer midi;
            p->processBlock (view, midi);

            for (int c = 0; c < 2; ++c)
            {
                bool firstChunkSilent = true;
                for (int i = 0; i < chunk; ++i)
                    firstChunkSilent = firstChunkSilent && out[(size_t) c][(size_t) i] == 0.0f;
                EXPECT_FALSE (firstChunkSilent) << "the chunk before the bad one is kept";
                for (int i = chunk; i < 2 * chunk; ++i)
                    ASSERT_EQ (out[(size_t) c][(size_t) i], 0.0f) << "channel " << c << " sample " << i;
            }

            // Matching starts again from each model's make-up gain.
            for (int t = 0; t < numSlots; ++t)
                EXPECT_EQ (p->loudnessMatch.slotLoudness[t].smoothedGain,
                           juce::Decibels::decibelsToGain (p->slots[(size_t) t]->getMakeupDb()));
            EXPECT_EQ (p->loudnessMatch.sumGain, 1.0f);
            EXPECT_EQ (p->dryDelayWritePos, 0);

            // The next chunks are finite and sound again.
            float* next[2] = { out[0].data() + 2 * chunk, out[1].data() + 2 * chunk };
            juce::AudioBuffer<float> nextView (next, 2, chunk);
            p->processBlock (nextView, midi);
            float peak = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 2 * chunk; i < 3 * chunk; ++i)
                {
                    ASSERT_TRUE (std::isfinite (out[(size_t) c][(size_t) i]));
                    peak = std::max (peak, std::abs (out[(size_t) c][(size_t) i]));
                }
            EXPECT_GT (peak, 1.0e-3f);
        }
}

TEST (BlockProcessing, NothingHappensBeforePreparation)
{
    CorvantaProcessor p;
    auto in = musicLike (300, 48000.0);
    const auto processed = runBlocks (p, in, 300);
    const auto bypassed = runBlocks (p, in, 300, true);
    for (size_t c = 0; c < 2; ++c)
    {
        EXPECT_EQ (processed[c], in[c]);
        EXPECT_EQ (bypassed[c], in[c]);
    }
}

// The mix ramps linearly over 20 ms at the host rate across block boundaries, then stays dry exactly.
TEST (BlockProcessing, MixRampsOverTwentyMilliseconds)
{
    const double rate = 48000.0;
    auto p = preparedProcessor (rate, 64, 1.0f);
    auto in = musicLike (9600, rate, 2);
    runBlocks (*p, in, 64);

    setParam (*p, ParamIds::mix, 0.0f);
    const int ramp = (int) (0.02 * rate);
    auto tail = musicLike (ramp + 1000, rate, 4);
    const auto out = runBlocks (*p, tail, 50);
    EXPECT_FALSE (p->mixSmoother.isSmoothing());
    EXPECT_EQ (p->mixSmoother.getCurrentValue(), 0.0f);

    // After the ramp the output is the input delayed by the latency, exactly.
    const int lat = p->latencySamples;
    for (int i = ramp + lat; i < (int) tail[0].size(); ++i)
        ASSERT_EQ (out[0][(size_t) i], tail[0][(size_t) (i - lat)]) << i;
    // During the ramp it is not yet dry.
    int differing = 0;
    for (int i = lat; i < ramp - 10; ++i)
        differing += out[0][(size_t) i] != tail[0][(size_t) (i - lat)] ? 1 : 0;
    EXPECT_GT (differing, (ramp - 10 - lat) * 9 / 10);
}

// DeHarsh reductions reach the editor's meters as running maxima; the editor takes them with an exchange.
TEST (BlockProcessing, DeHarshMetersHoldTheirPeaks)
{
    auto p = preparedProcessor (48000.0, 512, 1.0f, 1.0f);
    std::vector<std::vector<float>> harsh (2, std::vector<float> (48000));
    for (size_t i = 0; i < harsh[0].size(); ++i)
        harsh[0][i] = harsh[1][i] = 0.5f * (float) std::sin (6.283185307179586 * 7000.0 * (double) i / 48000.0);
    runBlocks (*p, harsh, 512);
    const float b = p->deharshMeter[1].exchange (0.0f);
    EXPECT_GT (b, 1.0f);
    EXPECT_LE (b, 12.0f);
    EXPECT_GE (p->deharshMeter[0].load(), 0.0f);

    // Off and settled: nothing more is reported.
    setParam (*p, ParamIds::deharsh, 0.0f);
    std::vector<std::vector<float>> silence (2, std::vector<float> (96000, 0.0f));
    runBlocks (*p, silence, 512);
    p->deharshMeter[0].store (0.0f);
    p->deharshMeter[1].store (0.0f);
    runBlocks (*p, silence, 512);
    EXPECT_EQ (p->deharshMeter[0].load(), 0.0f);
    EXPECT_EQ (p->deharshMeter[1].load(), 0.0f);
}
