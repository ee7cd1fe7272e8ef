#include <gtest/gtest.h>

#include "engine/CorvantaProcessor.h"

#include "engine/LoudnessMatch.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr double rate = 96000.0;

const float unitGains[7] = { 1, 1, 1, 1, 1, 1, 1 };

// A stereo pair in quadrature: after K-weighting, left^2 + right^2 is constant, so the detector sees a
// steady power with no ripple.
struct Quadrature
{
    double freq = 1000.0;
    long n = 0;

    void next (float amplitude, float& l, float& r)
    {
        const double ph = twoPi * freq * (double) n++ / rate;
        l = amplitude * (float) std::sin (ph);
        r = amplitude * (float) std::cos (ph);
    }
};

LoudnessMatchState preparedState()
{
    LoudnessMatchState s;
    s.prepare (rate);
    s.seed (6.0e-8f, unitGains);
    return s;
}

void runDetector (LoudnessMatchState& s, Quadrature& q, float amplitude, double seconds)
{
    float p, m, l, r;
    for (long i = 0, n = (long) (seconds * rate); i < n; ++i)
    {
        q.next (amplitude, l, r);
        s.detectInput (l, r, true, p, m);
    }
}

// Seconds until the reference has covered 90 % of the way from `from` to `to`.
double timeTo90 (LoudnessMatchState& s, Quadrature& q, float amplitude, float from, float to, float* peakSpeed,
                 double* firstBoost)
{
    float p, m, l, r;
    const float goal = from + 0.9f * (to - from);
    *peakSpeed = s.detectorSpeed;
    *firstBoost = -1.0;
    for (long i = 0; i < (long) (20 * rate); ++i)
    {
        q.next (amplitude, l, r);
        s.detectInput (l, r, true, p, m);
        *peakSpeed = std::max (*peakSpeed, s.detectorSpeed);
        if (*firstBoost < 0.0 && s.detectorSpeed > 1.5f)
            *firstBoost = (double) i / rate;
        if ((to > from) ? (p >= goal) : (p <= goal))
            return (double) i / rate;
    }
    return 1.0e9;
}
} // namespace

// +20 dB: the fast power passes 1.5 x the slow one within milliseconds, the speed-up climbs toward 40 and
// the reference gets 90 % of the way in about 0.2 s. -20 dB: no speed-up, the plain 3 s time constant
// (about 7 s to 90 %).
TEST (LoudnessMatchDetector, StepResponses)
{
    struct Row
    {
        const char* name;
        float before, after;
        double minSeconds, maxSeconds;
        bool speedsUp;
    };
    const Row rows[] = {
        { "+20 dB step", 0.05f, 0.5f, 0.1, 0.35, true },
        { "-20 dB step", 0.5f, 0.05f, 6.3, 7.5, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto s = preparedState();
        Quadrature q;
        runDetector (s, q, row.before, 30.0);
        const float from = s.adaptivePower;
        ASSERT_LT (s.detectorSpeed, 1.01f) << "the detector has settled before the step";

        // The power the reference heads for, from a second detector held at the new level.
        auto settled = preparedState();
        Quadrature q2;
        runDetector (settled, q2, row.after, 30.0);
        const float to = settled.adaptivePower;
        EXPECT_NEAR (to / from, row.after * row.after / (row.before * row.before), 0.01f * to / from);

        float peakSpeed;
        double firstBoost;
        const double t = timeTo90 (s, q, row.after, from, to, &peakSpeed, &firstBoost);
        EXPECT_GE (t, row.minSeconds);
        EXPECT_LE (t, row.maxSeconds);

        if (row.speedsUp)
        {
            EXPECT_GT (peakSpeed, 30.0f);
            EXPECT_LE (peakSpeed, 40.0f);
            EXPECT_GT (firstBoost, 0.002);
            EXPECT_LT (firstBoost, 0.010);
        }
        else
        {
            // Single precision stalls the decay of the speed-up a hair above 1 (about 1.0017 at 96 kHz).
            EXPECT_LT (peakSpeed, 1.003f);
        }
    }
}

// After a jump the speed-up decays with 0.3 s toward 1. In single precision the decay step
// (1 - speed) * coef drops below half an ulp of the speed a little above 1 (about 1.0017 at 96 kHz), so it
// stalls there; the reference then runs 0.17 % faster than the plain 3 s one-pole, which is inaudible.
TEST (LoudnessMatchDetector, SpeedUpDecaysTowardOne)
{
    auto s = preparedState();
    Quadrature q;
    runDetector (s, q, 0.05f, 20.0);
    runDetector (s, q, 0.5f, 0.05);
    EXPECT_GT (s.detectorSpeed, 30.0f);
    runDetector (s, q, 0.5f, 10.0);
    EXPECT_GE (s.detectorSpeed, 1.0f);
    EXPECT_LT (s.detectorSpeed, 1.003f);
    const float stalled = s.detectorSpeed;
    runDetector (s, q, 0.5f, 5.0);
    EXPECT_EQ (s.detectorSpeed, stalled);
}

// Silence holds the reference, every slot power and the covariance; only the gains keep gliding toward
// their (held) targets, so the level after the silence continues where it stopped.
TEST (LoudnessMatchDetector, SilenceHoldsTheMeasurements)
{
    auto s = preparedState();
    Quadrature q;
    std::vector<float> power (1), coef (1);
    std::vector<float> kw[14];
    for (auto& c : kw)
        c.assign (1, 0.0f);
    std::vector<float> gains[7];
    for (auto& g : gains)
        g.assign (1, 0.5f);
    const float* kwp[14];
    const float* gp[7];
    for (int c = 0; c < 14; ++c)
        kwp[c] = kw[c].data();
    for (int t = 0; t < 7; ++t)
        gp[t] = gains[t].data();

    float out0 = 0.0f, out1 = 0.0f;
    float* outs[2] = { &out0, &out1 };

    auto step = [&] (float amplitude, float slotScale)
    {
        float l, r;
        q.next (amplitude, l, r);
        s.detectInput (l, r, true, power[0], coef[0]);
        for (int t = 0; t < 7; ++t)
        {
            float kl, kr;
            s.measureSlot (t, l * slotScale * (float) (t + 1), r * slotScale, true, power[0], coef[0],
                           LoudnessMatchState::onUpdateGrid (s.sampleCounter, 0), kl, kr);
            kw[(size_t) (2 * t)][0] = kl;
            kw[(size_t) (2 * t + 1)][0] = kr;
        }
        s.compensateSum (outs, 2, 1, kwp, gp, coef.data());
        s.sampleCounter = (s.sampleCounter + 1) % 32;
    };

    for (int i = 0; i < (int) (2 * rate); ++i)
        step (0.3f, 0.5f);

    const LoudnessMatchState before = s;
    for (int i = 0; i < (int) (0.5 * rate); ++i)
        step (0.0f, 0.0f);

    // The K-weighting filters ring out for a while before the power falls below the silence floor;
    // from then on nothing measured moves.
    const LoudnessMatchState silent = s;
    for (int i = 0; i < (int) (1.0 * rate); ++i)
        step (0.0f, 0.0f);

    EXPECT_EQ (coef[0], 0.0f);
    EXPECT_EQ (s.adaptivePower, silent.adaptivePower);
    EXPECT_EQ (s.fastPower, silent.fastPower);
    EXPECT_EQ (s.slowPower, silent.slowPower);
    EXPECT_EQ (s.detectorSpeed, silent.detectorSpeed);
    EXPECT_EQ (std::memcmp (s.slotCovariance, silent.slotCovariance, sizeof (s.slotCovariance)), 0);
    for (int t = 0; t < 7; ++t)
    {
        SCOPED_TRACE (t);
        EXPECT_EQ (s.slotLoudness[t].slotPower, silent.slotLoudness[t].slotPower);
        EXPECT_EQ (s.slotLoudness[t].targetGain, silent.slotLoudness[t].targetGain);
        // The gains glide toward their held targets and end there.
        EXPECT_NEAR (s.slotLoudness[t].smoothedGain, s.slotLoudness[t].targetGain, 1.0e-3f * s.slotLoudness[t].targetGain);
        // The ring-out moved the measurements only a little.
        EXPECT_NEAR (s.slotLoudness[t].targetGain, before.slotLoudness[t].targetGain, 0.02f * before.slotLoudness[t].targetGain);
    }
    EXPECT_NEAR (s.sumGain, s.sumGainTarget, 1.0e-3f);
}

// A slot's match gain brings its K-weighted loudness to the input's, within -12 dB to +24 dB.
TEST (LoudnessMatchSlots, TargetGainMatchesLoudnessWithinLimits)
{
    struct Row
    {
        const char* name;
        float slotLevel; // model output relative to the input
        float expectedGain;
    };
    const Row rows[] = {
        { "30 dB quieter: raised at most 15.85", 0.0316228f, 15.85f },
        { "6 dB quieter", 0.5f, 2.0f },
        { "equal", 1.0f, 1.0f },
        { "6 dB louder", 2.0f, 0.5f },
        { "20 dB louder: lowered at most 0.25", 10.0f, 0.25f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto s = preparedState();
        Quadrature q;
        float p, m, l, r, kl, kr;
        for (long i = 0; i < (long) (30 * rate); ++i)
        {
            q.next (0.2f, l, r);
            s.detectInput (l, r, true, p, m);
            s.measureSlot (3, l * row.slotLevel, r * row.slotLevel, true, p, m, i % 16 == 0, kl, kr);
        }
        EXPECT_NEAR (s.slotLoudness[3].targetGain, row.expectedGain, 0.01f * row.expectedGain);
        EXPECT_NEAR (s.slotLoudness[3].smoothedGain, row.expectedGain, 0.01f * row.expectedGain);
    }
}

// A reference at or below 1e-7 no longer moves the slot targets, though the detector still runs: a slot
// that grows louder then keeps its gain. Above that power the target follows it down.
TEST (LoudnessMatchSlots, QuietReferenceHoldsTheTargets)
{
    struct Row
    {
        const char* name;
        float quietAmplitude; // K-weighted power about 1.2 x its square
        bool targetMoves;
    };
    const Row rows[] = {
        { "reference near 1e-8: held", 1.0e-4f, false },
        { "reference near 1e-6: follows", 1.0e-3f, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto s = preparedState();
        Quadrature q;
        float p = 0.0f, m = 0.0f, l, r, kl, kr;
        long i = 0;
        auto run = [&] (float amplitude, float slotLevel, double seconds)
        {
            for (long end = i + (long) (seconds * rate); i < end; ++i)
            {
                q.next (amplitude, l, r);
                s.detectInput (l, r, true, p, m);
                s.measureSlot (1, l * slotLevel, r * slotLevel, true, p, m, i % 16 == 0, kl, kr);
            }
        };

        run (0.2f, 1.0f, 20.0);
        run (row.quietAmplitude, 1.0f, 45.0);
        ASSERT_GT (m, 0.0f) << "the detector still runs";
        ASSERT_EQ (p <= 1.0e-7f, ! row.targetMoves);
        const float held = s.slotLoudness[1].targetGain;
        EXPECT_NEAR (held, 1.0f, 0.05f);

        run (row.quietAmplitude, 4.0f, 10.0);
        if (row.targetMoves)
        {
            EXPECT_LT (s.slotLoudness[1].targetGain, 0.5f * held);
        }
        else
        {
            EXPECT_EQ (s.slotLoudness[1].targetGain, held);
            EXPECT_GT (s.slotLoudness[1].slotPower, 4.0f * p) << "the slot power moved on";
        }
    }
}

// The sum target is the sum of the slot levels over the level of the sum: 1 for a slot alone or for
// identical slots, sqrt 2 for two uncorrelated equal slots, and the 1.6 cap for three or more.
TEST (LoudnessMatchSum, CompensatesDecorrelation)
{
    struct Row
    {
        const char* name;
        int heard;
        bool identical;
        float expected;
        float tolerance;
    };
    const Row rows[] = {
        { "one slot", 1, false, 1.0f, 1.0e-4f },
        { "two identical slots", 2, true, 1.0f, 1.0e-4f },
        { "seven identical slots", 7, true, 1.0f, 1.0e-4f },
        { "two uncorrelated slots", 2, false, std::sqrt (2.0f), 0.03f },
        { "three uncorrelated slots: capped", 3, false, 1.6f, 1.0e-6f },
    };

    const int n = 256;
    const int blocks = 400;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        LoudnessMatchState s;
        s.prepare (rate);
        s.seed (6.0e-8f, unitGains);

        std::mt19937 rng (7);
        std::normal_distribution<float> noise (0.0f, 0.1f);
        std::vector<float> kw[14], gain[7], out[2], coef ((size_t) n, 2.0e-4f);
        for (auto& c : kw)
            c.assign ((size_t) n, 0.0f);
        for (int t = 0; t < 7; ++t)
            gain[t].assign ((size_t) n, t < row.heard ? 1.0f / (float) row.heard : 0.0f);
        for (auto& c : out)
            c.assign ((size_t) n, 1.0f);
        const float* kwp[14];
        const float* gp[7];
        float* op[2] = { out[0].data(), out[1].data() };
        for (int c = 0; c < 14; ++c)
            kwp[c] = kw[c].data();
        for (int t = 0; t < 7; ++t)
            gp[t] = gain[t].data();

        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < n; ++i)
            {
                const float l = noise (rng), r = noise (rng);
                for (int t = 0; t < row.heard; ++t)
                {
                    kw[(size_t) (2 * t)][(size_t) i] = row.identical ? l : noise (rng);
                    kw[(size_t) (2 * t + 1)][(size_t) i] = row.identical ? r : noise (rng);
                }
            }
            for (auto& c : out)
                std::fill (c.begin(), c.end(), 1.0f);
            s.compensateSum (op, 2, n, kwp, gp, coef.data());
            s.sampleCounter = (s.sampleCounter + n) % 32;
        }

        EXPECT_NEAR (s.sumGainTarget, row.expected, row.tolerance);
        EXPECT_NEAR (s.sumGain, s.sumGainTarget, 0.01f);
        EXPECT_EQ (out[0][(size_t) n - 1], s.sumGain); // the channels are scaled by the applied sum gain
    }
}

// No slot heard: the power of the sum is 0 and the sum target keeps its last value.
TEST (LoudnessMatchSum, NoSlotHeardKeepsTheTarget)
{
    LoudnessMatchState s;
    s.prepare (rate);
    s.seed (6.0e-8f, unitGains);
    s.sumGainTarget = 1.3f;
    const int n = 64;
    std::vector<float> kw ((size_t) n, 0.1f), zero ((size_t) n, 0.0f), coef ((size_t) n, 1.0e-3f), out ((size_t) n, 1.0f);
    const float* kwp[14];
    const float* gp[7];
    for (auto& c : kwp)
        c = kw.data();
    for (auto& g : gp)
        g = zero.data();
    float* op[1] = { out.data() };
    s.compensateSum (op, 1, n, kwp, gp, coef.data());
    EXPECT_EQ (s.sumGainTarget, 1.3f);
    EXPECT_GT (s.sumGain, 1.0f);
}

// Seeding restarts matching from the make-up gains: the target formula gives each one back.
TEST (LoudnessMatchSeed, SeedsEveryGainAndPower)
{
    const float gains[7] = { 1.6715f, 1.8836f, 2.1135f, 1.8365f, 1.0245f, 1.7498f, 2.0137f };
    struct Row
    {
        const char* name;
        float floor;
    };
    for (const Row row : { Row { "mono floor", 3.0e-8f }, Row { "stereo floor", 6.0e-8f } })
    {
        SCOPED_TRACE (row.name);
        LoudnessMatchState s;
        s.prepare (rate);
        s.detectorSpeed = 12.0f;
        s.sumGain = s.sumGainTarget = 1.4f;
        s.slotCovariance[5] = 0.3f;
        s.seed (row.floor, gains);
        EXPECT_EQ (s.adaptivePower, row.floor);
        EXPECT_EQ (s.fastPower, row.floor);
        EXPECT_EQ (s.slowPower, row.floor);
        EXPECT_EQ (s.detectorSpeed, 1.0f);
        EXPECT_EQ (s.sumGain, 1.0f);
        EXPECT_EQ (s.sumGainTarget, 1.0f);
        for (float c : s.slotCovariance)
            EXPECT_EQ (c, 0.0f);
        for (int t = 0; t < 7; ++t)
        {
            EXPECT_EQ (s.slotLoudness[t].smoothedGain, gains[t]);
            EXPECT_EQ (s.slotLoudness[t].targetGain, gains[t]);
            EXPECT_NEAR (std::sqrt (s.adaptivePower / s.slotLoudness[t].slotPower), gains[t], 1.0e-6f * gains[t]);
        }
    }
}

// ---- Seeding inside the processor ----


// Right after preparation every slot's gain is its model's make-up gain, and the power floor follows the
// input bus: 3e-8 for mono, 6e-8 for stereo.
TEST (LoudnessMatchProcessor, PreparationSeedsFromTheMakeupGains)
{
    struct Row { const char* name; juce::AudioChannelSet set; float floor; };
    const Row rows[] = { { "mono", juce::AudioChannelSet::mono(), 3.0e-8f }, { "stereo", juce::AudioChannelSet::stereo(), 6.0e-8f } };
    const float makeupDb[7] = { 4.47f, 5.5f, 6.5f, 5.28f, 0.21f, 4.86f, 6.08f };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        CorvantaProcessor p;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.set);
        layout.outputBuses.add (row.set);
        ASSERT_TRUE (p.setBusesLayout (layout));
        p.prepareToPlay (48000.0, 256);

        const auto& m = p.loudnessMatch;
        EXPECT_EQ (m.adaptivePower, row.floor);
        EXPECT_EQ (m.fastPower, row.floor);
        EXPECT_EQ (m.slowPower, row.floor);
        EXPECT_EQ (m.detectorSpeed, 1.0f);
        EXPECT_EQ (m.sumGain, 1.0f);
        EXPECT_EQ (m.sampleCounter, 0);
        for (int t = 0; t < 7; ++t)
        {
            SCOPED_TRACE (t);
            const float g = std::pow (10.0f, 0.05f * makeupDb[t]);
            EXPECT_FLOAT_EQ (m.slotLoudness[t].smoothedGain, g);
            EXPECT_EQ (m.slotLoudness[t].targetGain, m.slotLoudness[t].smoothedGain);
        }
    }
}

// reset clears the filter states but leaves the matching where it was; a new preparation re-seeds it.
TEST (LoudnessMatchProcessor, ResetKeepsTheGainsPreparationReseeds)
{
    CorvantaProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 200; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.3f * (float) std::sin (0.05 * (b * 512 + i) + c));
        p.processBlock (buffer, midi);
    }

    const float moved = p.loudnessMatch.slotLoudness[4].smoothedGain;
    ASSERT_NE (moved, juce::Decibels::decibelsToGain (p.slots[4]->getMakeupDb()));
    p.reset();
    EXPECT_EQ (p.loudnessMatch.slotLoudness[4].smoothedGain, moved);
    EXPECT_EQ (p.loudnessMatch.inputKWeight[0].shelfStage.y1, 0.0f);

    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.loudnessMatch.slotLoudness[4].smoothedGain, juce::Decibels::decibelsToGain (p.slots[4]->getMakeupDb()));
}
