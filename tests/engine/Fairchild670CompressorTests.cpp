#include <gtest/gtest.h>

#include "ModelTestSupport.h"

#include "engine/models/Fairchild670Compressor.h"

#include <string>

using namespace modeltest;

namespace
{
constexpr double thresholdDbfs = -26.21;

void expectTime (float coef, double sampleRate, double ms, double relative = 1.0e-5)
{
    EXPECT_NEAR (coefficientMs (coef, sampleRate), ms, coefficientQuantisationMs (coef, sampleRate) + relative * ms);
}
}

TEST (Fairchild670Compressor, RefreshInterpolatesTheSixPositions)
{
    // Release geometric between positions, attack linear, both at multipliers 1.
    const struct { float programState; double releaseMs; double attackMs; } rows[] = {
        { 0.0f, 300.0, 1.696 },
        { 0.1f, 489.898, 1.696 },       // sqrt(300 * 800)
        { 0.2f, 800.0, 1.696 },
        { 0.3f, 1264.911, 2.544 },
        { 0.5f, 3162.278, 3.392 },      // sqrt(2000 * 5000)
        { 0.7f, 7071.068, 3.392 },
        { 1.0f, 25000.0, 3.392 },       // position 4 at its far end
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("programState " + std::to_string (row.programState));
        Fairchild670Compressor model;
        model.prepare (rate, 512);
        model.programState = row.programState;
        model.refreshTimeConstants();
        // The single-precision log/exp interpolation adds a few ulps to the times.
        expectTime (model.releaseCoef, rate, row.releaseMs, 1.0e-5);
        expectTime (model.attackCoef, rate, row.attackMs, 1.0e-5);
    }
}

TEST (Fairchild670Compressor, LongReleaseIsQuantisedInSinglePrecision)
{
    // 1 - coefficient for 25 s is a few float ulps below 1: at 96 kHz it rounds to nearly 25 s, at
    // 88.2 kHz to about 23.8 s.
    const struct { double rate; double effectiveMs; double tolerance; } rows[] = {
        { 96000.0, 25000.0, 200.0 },
        { 88200.0, 23780.0, 50.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        Fairchild670Compressor model;
        model.prepare (row.rate, 512);
        model.programState = 1.0f;
        model.refreshTimeConstants();
        EXPECT_NEAR (coefficientMs (model.releaseCoef, row.rate), row.effectiveMs, row.tolerance);
    }
}

TEST (Fairchild670Compressor, FirstSampleAfterResetRefreshesAndMultipliersWaitForTheNextRefresh)
{
    Fairchild670Compressor model;
    model.prepare (rate, 512);
    model.setTimeScaling (2.0f, 3.0f);
    EXPECT_EQ (model.releaseCoef, 0.0f); // nothing computed until a sample is processed

    Feeder feeder (model, 2, 1);
    feeder.scaleTimes = false;
    feeder.run (1, silence());
    expectTime (model.attackCoef, rate, 1.696 * 2.0);
    expectTime (model.releaseCoef, rate, 300.0 * 3.0);

    feeder.run (9, silence());
    model.setTimeScaling (1.0f, 2.0f);
    const float before = model.releaseCoef;
    feeder.run (54, silence()); // samples 10 to 63
    EXPECT_EQ (model.releaseCoef, before);
    feeder.run (1, silence()); // sample 64 refreshes
    expectTime (model.releaseCoef, rate, 300.0 * 2.0, 1.0e-3); // programState moved a hair
    expectTime (model.attackCoef, rate, 1.696);

    // prepare and reset keep the multipliers.
    model.prepare (rate, 512);
    EXPECT_EQ (model.releaseMult, 2.0f);
    EXPECT_EQ (model.attackMult, 1.0f);
}

TEST (Fairchild670Compressor, ShortAttacksAreHeldAtTheFloor)
{
    const struct { float attackMultiplier; bool floored; } rows[] = {
        { 0.0005f, true },  // 0.0008 ms, under the guard
        { 0.05f, true },    // 0.085 ms = 8 samples, faster than the floor's 16.2 samples
        { 0.1f, false },    // 0.17 ms = 16.3 samples
        { 0.25f, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.attackMultiplier);
        Fairchild670Compressor model;
        model.prepare (rate, 512);
        model.setTimeScaling (row.attackMultiplier, 1.0f);
        model.refreshTimeConstants();

        if (row.floored)
            EXPECT_EQ (model.attackCoef, 0.94f);
        else
        {
            EXPECT_GT (model.attackCoef, 0.94f);
            expectTime (model.attackCoef, rate, 1.696 * row.attackMultiplier);
        }
    }
}

TEST (Fairchild670Compressor, GainCurveIsVerySoftAndTendsToFourteenToOne)
{
    const struct { float over; double approx; double relative; } rows[] = {
        { 0.2f, 0.7 * 0.2 * 0.2, 0.01 },       // near the threshold about 0.7 * over^2
        { 0.5f, 0.7 * 0.5 * 0.5, 0.02 },
        { 60.0f, 14.0 * 50.0, 1.0e-3 },        // far above it about 14 * (over - 10)
        { 100.0f, 14.0 * 90.0, 1.0e-5 },
    };

    EXPECT_EQ (Fairchild670Compressor::gainCurveDb (0.0f), 0.0f);
    EXPECT_EQ (Fairchild670Compressor::gainCurveDb (-3.0f), 0.0f);

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("over " + std::to_string (row.over));
        EXPECT_NEAR (Fairchild670Compressor::gainCurveDb (row.over), row.approx, row.relative * row.approx);
    }

    for (float over = 0.5f; over < 60.0f; over += 0.5f)
        ASSERT_GT (Fairchild670Compressor::gainCurveDb (over + 0.5f), Fairchild670Compressor::gainCurveDb (over)) << over;
}

TEST (Fairchild670Compressor, ProgrammeStateRisesWithTwoAndFallsWithFourSeconds)
{
    Fairchild670Compressor model;
    model.prepare (rate, 512);
    Feeder feeder (model, 2, 960);

    // Held reduction well above 1 dB: programState rises toward 1 with a 2 s time constant. The float
    // steps of a 2 s one-pole at 96 kHz are a few ulps of programState, hence the tolerance.
    feeder.runSeconds (2.0, constant (amplitude (thresholdDbfs + 20.0)));
    EXPECT_GT (model.grDb.load(), 5.0f);
    EXPECT_NEAR (model.programState, 1.0 - std::exp (-1.0), 0.01);

    const float risen = model.programState;
    feeder.runSeconds (4.0, silence());
    EXPECT_NEAR (model.programState / risen, std::exp (-1.0), 0.01);
}

TEST (Fairchild670Compressor, BelowTheThresholdNothingIsReduced)
{
    Fairchild670Compressor model;
    model.prepare (rate, 512);
    Feeder feeder (model, 2);
    const float peak = amplitude (thresholdDbfs - 1.0);
    feeder.runSeconds (1.0, [peak] (std::int64_t n, int) { return peak * float (std::sin (0.05 * double (n))); });

    for (float gr : feeder.grDbPerBlock)
        ASSERT_EQ (gr, 0.0f);
    EXPECT_EQ (model.programState, 0.0f);
}
