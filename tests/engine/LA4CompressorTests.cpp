/*
 * Checks a soft-knee compressor model from its static curve up to its behaviour over time. The
 * curve is tested as a pure function first, then steady signals fed through the prepared model
 * must settle on the same numbers. The later tests cover the slow memory that outlasts a loud
 * passage and the coefficients behind each time constant.
 */
#include <gtest/gtest.h>

#include "ModelTestSupport.h"

#include "engine/models/LA4Compressor.h"

#include <string>

using namespace modeltest;

namespace
{
// Input levels are built as this plus an overshoot, so it has to agree with the model: 0.1 dB of
// error would shift the 10 dB row by 0.07 dB, far beyond its 0.001 tolerance.
constexpr double thresholdDbfs = -24.85;
}

TEST (LA4Compressor, GainComputerKneeAndRatio)
{
    // Slope is 1 - 1/3.5 = 0.714 dB per dB. Inside the knee the reduction is 0.714 * (over + 5)^2
    // / 20, so 0 dB over gives 0.714 * 25 / 20 = 0.893.
    const struct { float over; float gainDb; } rows[] = {
        { -20.0f, 0.0f },
        { -5.0f, 0.0f },                  // knee starts
        { -4.0f, -0.0357143f },
        { 0.0f, -0.8928571f },            // at the threshold
        { 5.0f, -3.5714286f },            // knee ends: both branches agree
        { std::nextafter (5.0f, 6.0f), -3.5714286f },
        { std::nextafter (5.0f, 4.0f), -3.5714286f },
        { 10.0f, -7.1428571f },
        { 20.0f, -14.285714f },           // 3.5:1 above the knee
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("over " + std::to_string (row.over));
        EXPECT_NEAR (LA4Compressor::gainComputerDb (row.over), row.gainDb, 2.0e-6f);
    }

    // Equality is allowed because the curve is flat below the knee.
    for (float over = -20.0f; over < 40.0f; over += 0.125f)
        ASSERT_LE (LA4Compressor::gainComputerDb (over + 0.125f), LA4Compressor::gainComputerDb (over)) << over;
}

TEST (LA4Compressor, ConstantMagnitudeInputSettlesOnTheStaticCurve)
{
    const struct { double overDb; float reduction; } rows[] = {
        { -10.0, 0.0f }, { -5.0, 0.0f }, { 0.0, 0.8928571f }, { 5.0, 3.5714286f }, { 10.0, 7.1428571f },
        { 20.0, 14.285714f },
    };

    for (const auto& row : rows)
    {
        // Both signals have the same magnitude at every sample, so the polarity flips must not
        // change the reduction.
        for (bool squareWave : { false, true })
        {
            SCOPED_TRACE (std::to_string (row.overDb) + " dB over, " + (squareWave ? "square" : "DC"));
            LA4Compressor model;
            model.prepare (rate, 512);
            Feeder feeder (model, 2);
            const float level = amplitude (thresholdDbfs + row.overDb);
            const float settled = feeder.runSeconds (4.0, squareWave ? square (level, 240) : constant (level));
            EXPECT_NEAR (settled, row.reduction, 1.0e-3f);
        }
    }
}

TEST (LA4Compressor, MemoryHoldsPartOfTheReductionAfterALoudPassage)
{
    for (float releaseMultiplier : { 1.0f, 2.0f })
    {
        SCOPED_TRACE ("release multiplier " + std::to_string (releaseMultiplier));
        LA4Compressor model, fresh;
        model.prepare (rate, 512);
        fresh.prepare (rate, 512);
        Feeder feeder (model, 2, 960), reference (fresh, 2, 960);
        feeder.releaseMultiplier = reference.releaseMultiplier = releaseMultiplier;

        // Four seconds also charges the memory, yet the reduction still equals the static curve:
        // the memory does not add to it.
        const float loud = feeder.runSeconds (4.0, constant (amplitude (thresholdDbfs + 20.0)));
        EXPECT_NEAR (loud, 14.285714f, 2.0e-3f);

        // The detector has long released: the smoothed gain alone would show no reduction...
        feeder.runSeconds (1.5 * releaseMultiplier, silence());
        EXPECT_LT (-20.0f * std::log10 (model.gain), 1.0e-3f);
        // ...but 0.4 of the memory is still applied, decaying with 1200 ms x release multiplier.
        const float held = model.grDb.load();
        EXPECT_GT (held, 1.5f);
        EXPECT_NEAR (held, 0.4f * model.grMemory, 0.02f);

        const float tau = 1.2f * releaseMultiplier;
        for (int block = 0; block < 5; ++block)
        {
            const float before = model.grDb.load();
            feeder.runSeconds (0.1, silence());
            // The decay is exponential in dB, so the ratio per step is the same from any starting
            // level: exp (-0.1 / 1.2) = 0.92 at multiplier 1.
            EXPECT_NEAR (model.grDb.load() / before, std::exp (-0.1 / tau), 1.0e-3);
        }

        // A quiet probe far below the threshold is attenuated by the held reduction.
        const Signal probe = [] (std::int64_t n, int) { return 0.001f * float (std::sin (0.0654 * double (n))); };
        feeder.run (960, probe);
        reference.run (960, probe);
        const auto energy = [] (const std::vector<float>& out)
        {
            double sum = 0.0;
            // The output accumulates over all runs, so only the last 960 samples belong to the
            // probe.
            for (std::size_t i = out.size() - 960; i < out.size(); ++i)
                sum += double (out[i]) * out[i];
            return sum;
        };
        const double heldEnergy = energy (feeder.output0), freeEnergy = energy (reference.output0);
        EXPECT_NEAR (std::sqrt (heldEnergy / freeEnergy), std::pow (10.0, -model.grDb.load() / 20.0), 0.01);
    }
}

TEST (LA4Compressor, TimeConstants)
{
    const TimeRow<LA4Compressor> rows[] = {
        { "fast attack", &LA4Compressor::fastAttackCoef, 1.0f, true },
        { "fast release", &LA4Compressor::fastReleaseCoef, 40.0f, false },
        { "slow attack", &LA4Compressor::slowAttackCoef, 20.0f, true },
        { "slow release", &LA4Compressor::slowReleaseCoef, 500.0f, false },
        { "gain", &LA4Compressor::gainCoef, 5.0f, false },
        { "memory rise", &LA4Compressor::memoryRiseCoef, 800.0f, false },
        { "memory fall", &LA4Compressor::memoryFallCoef, 1200.0f, false },
    };

    expectTimeConstants (rows, 1.0f, 1.0f);
    // Attack and release multipliers differ here, so a time scaled by the wrong one fails: the
    // fast attack becomes 0.25 ms, the fast release 160 ms.
    expectTimeConstants (rows, 0.25f, 4.0f);

    // An attack below 0.01 ms is instant; the slow attack is still a real time.
    LA4Compressor model;
    model.prepare (rate, 512);
    // 1 ms * 0.005 = 0.005 ms falls under the limit, while 20 ms * 0.005 = 0.1 ms stays above it.
    model.setTimeScaling (0.005f, 1.0f);
    EXPECT_EQ (model.fastAttackCoef, 0.0f);
    EXPECT_GT (model.slowAttackCoef, 0.0f);
}
