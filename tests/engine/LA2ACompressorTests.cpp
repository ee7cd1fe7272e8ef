#include <gtest/gtest.h>

#include "ModelTestSupport.h"

#include "engine/models/LA2ACompressor.h"

#include <string>

using namespace modeltest;

namespace
{
constexpr double thresholdDbfs = -25.11;
}

TEST (LA2ACompressor, ProgrammeDependentKnee)
{
    const struct { float over; float target; float tolerance; } rows[] = {
        { -3.0f, 0.0f, 0.0f },
        { -2.0f, 0.0f, 0.0f },                        // knee starts
        { 0.0f, 1.0f, 1.0e-6f },                      // 2 * 2 * 2 * 0.125 at the threshold
        { std::nextafter (2.0f, 0.0f), 4.544f, 1.0e-3f }, // knee end, knee branch
        { 2.0f, 4.544f, 1.0e-3f },                    // knee end, linear branch: 2 * s
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("over " + std::to_string (row.over));
        EXPECT_NEAR (LA2ACompressor::gainCurveDb (row.over), row.target, row.tolerance);
    }

    // The slope tends to 3.5 far above the threshold.
    EXPECT_NEAR (LA2ACompressor::gainCurveDb (200.0f) / 200.0f, 3.5f, 1.0e-5f);

    for (float over = -4.0f; over < 60.0f; over += 0.25f)
        ASSERT_GE (LA2ACompressor::gainCurveDb (over + 0.25f), LA2ACompressor::gainCurveDb (over)) << over;
}

TEST (LA2ACompressor, TimeConstantsAndAttackFloor)
{
    const TimeRow<LA2ACompressor> rows[] = {
        { "attack", &LA2ACompressor::attackCoef, 43.05f, true },
        { "release", &LA2ACompressor::releaseCoef, 60.0f, false },
        { "slow rise", &LA2ACompressor::slowRiseCoef, 1500.0f, false },
        { "slow fall", &LA2ACompressor::slowFallCoef, 3000.0f, false },
    };

    expectTimeConstants (rows, 1.0f, 1.0f);
    expectTimeConstants (rows, 0.25f, 4.0f);

    // Attacks faster than about 4.5 samples are slowed to the 0.8 floor, and the guard's 0 too.
    for (float a : { 0.001f, 0.0001f })
    {
        SCOPED_TRACE (a);
        LA2ACompressor model;
        model.prepare (rate, 512);
        model.setTimeScaling (a, 1.0f);
        EXPECT_EQ (model.attackCoef, 0.8f);
    }
}

TEST (LA2ACompressor, SlowStageHoldsHalfItsReductionAfterALoudPassage)
{
    for (float releaseMultiplier : { 1.0f, 0.5f })
    {
        SCOPED_TRACE ("release multiplier " + std::to_string (releaseMultiplier));
        LA2ACompressor model;
        model.prepare (rate, 512);
        Feeder feeder (model, 2, 960);
        feeder.releaseMultiplier = releaseMultiplier;

        const float settled = feeder.runSeconds (10.0, constant (amplitude (thresholdDbfs + 20.0)));
        EXPECT_GT (settled, 5.0f);
        EXPECT_NEAR (model.slowGr, model.fastGr, 0.01f * model.fastGr);

        // The fast stage releases within a few 60 ms time constants; the applied reduction stays at
        // half the slow stage, which falls with 3000 ms x release multiplier.
        feeder.runSeconds (0.6 * releaseMultiplier, silence());
        EXPECT_LT (model.fastGr, 0.1f * model.grState);
        EXPECT_EQ (model.grState, 0.5f * model.slowGr);

        const double tau = 3.0 * releaseMultiplier;
        EXPECT_NEAR (model.grDb.load(), 0.5 * settled * std::exp (-0.6 * releaseMultiplier / tau), 0.03 * settled);

        for (int block = 0; block < 5; ++block)
        {
            const float before = model.grDb.load();
            feeder.runSeconds (0.1, silence());
            EXPECT_NEAR (model.grDb.load() / before, std::exp (-0.1 / tau), 1.0e-3);
        }
    }
}

TEST (LA2ACompressor, LoudBassIsPulledDownAcrossBothChannels)
{
    // A quiet 10 Hz probe on the first channel, with a loud level on the second that holds the detector
    // at the same peak either way: as DC (bass) or alternating every sample (no bass). The gain is then
    // identical in both runs, so the probe's ratio is what the bass reduction takes away. The last row
    // (+74.6 dBFS) is where the feedback holds the gain-reduced bass at 0.778, which halves it.
    const struct { float level; float minRatio; float maxRatio; float bassAfterGain; } rows[] = {
        { 0.001f, 0.9999f, 1.0001f, -1.0f },
        { 0.1f, 0.99f, 0.9995f, -1.0f },
        { 1.0f, 0.95f, 0.99f, -1.0f },
        { 5370.6f, 0.485f, 0.515f, 0.778f },
    };

    const auto probeRms = [] (float level, bool bass, float& bassAfterGain)
    {
        LA2ACompressor model;
        model.prepare (rate, 512);
        Feeder feeder (model, 2);
        feeder.runSeconds (2.0, [level, bass] (std::int64_t n, int ch)
        {
            if (ch == 0)
                return 1.0e-3f * level * float (std::sin (2.0 * 3.14159265358979 * 10.0 * double (n) / rate));
            return bass || n % 2 == 0 ? level : -level;
        });
        bassAfterGain = model.gain * level;

        double sum = 0.0;
        const auto half = feeder.output0.size() / 2;
        for (auto i = half; i < feeder.output0.size(); ++i)
            sum += double (feeder.output0[i]) * double (feeder.output0[i]);
        return std::sqrt (sum);
    };

    double previous = 2.0;

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("level " + std::to_string (row.level));
        float bassAfterGain = 0.0f, unused = 0.0f;
        const double ratio = probeRms (row.level, true, bassAfterGain) / probeRms (row.level, false, unused);

        if (row.bassAfterGain > 0.0f)
        {
            ASSERT_NEAR (bassAfterGain, row.bassAfterGain, 0.005f);
        }

        EXPECT_GT (ratio, row.minRatio);
        EXPECT_LT (ratio, row.maxRatio);
        EXPECT_LT (ratio, previous); // louder bass is pulled down more
        previous = ratio;
    }
}
