#include <gtest/gtest.h>

#include "ModelTestSupport.h"

#include "engine/models/VSC3Compressor.h"

#include <string>

using namespace modeltest;

namespace
{
constexpr double thresholdDbfs = -28.3;
}

TEST (VSC3Compressor, HardKneeFourToOne)
{
    const struct { float over; float gainDb; } rows[] = {
        { -10.0f, 0.0f }, { -1.0e-3f, 0.0f }, { 0.0f, 0.0f }, { 4.0f, -3.0f }, { 20.0f, -15.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("over " + std::to_string (row.over));
        EXPECT_FLOAT_EQ (VSC3Compressor::gainComputerDb (row.over), row.gainDb);
    }
}

TEST (VSC3Compressor, ConstantMagnitudeInputSettlesAndDrivesWithTheReduction)
{
    const struct { double overDb; float reduction; } rows[] = {
        { -10.0, 0.0f }, { 0.0, 0.0f }, { 10.0, 7.5f }, { 20.0, 15.0f },
    };

    for (const auto& row : rows)
    {
        for (bool squareWave : { false, true })
        {
            SCOPED_TRACE (std::to_string (row.overDb) + " dB over, " + (squareWave ? "square" : "DC"));
            VSC3Compressor model;
            model.prepare (rate, 512);
            Feeder feeder (model, 2);
            const float level = amplitude (thresholdDbfs + row.overDb);
            const float settled = feeder.runSeconds (1.0, squareWave ? square (level, 240) : constant (level));
            EXPECT_NEAR (settled, row.reduction, 1.0e-3f);

            if (! squareWave)
            {
                // The peaking filter passes DC at unity, so the settled output is the drive of the
                // reduced level, with the drive amount 0.6 + 0.12 * reduction (2.4 at 20 dB over).
                const double drive = 0.6 + 0.12 * row.reduction;
                const double reduced = level * std::pow (10.0, -row.reduction / 20.0);
                EXPECT_NEAR (feeder.lastOutput (0), std::tanh (reduced * drive) / drive, 2.0e-5);
                EXPECT_EQ (feeder.lastOutput (0), feeder.lastOutput (1));
            }
        }
    }
}

TEST (VSC3Compressor, DriveIsStereoLinked)
{
    // The louder channel sets the drive factor; the quieter one is scaled by the same factor instead of
    // passing its own (near-unity) drive.
    VSC3Compressor model;
    model.prepare (rate, 512);
    Feeder feeder (model, 2);
    feeder.runSeconds (1.0, [] (std::int64_t, int ch) { return ch == 0 ? 0.01f : 4.0f; });

    const double drive = 0.6 + 0.12 * model.grDb.load();
    const double p = model.gain * 4.0 * drive;
    const double factor = std::tanh (p) / p;
    EXPECT_LT (factor, 0.95);
    EXPECT_NEAR (feeder.lastOutput (1), model.gain * 4.0 * factor, 2.0e-5);
    EXPECT_NEAR (feeder.lastOutput (0), model.gain * 0.01 * factor, 1.0e-6);
}

TEST (VSC3Compressor, QuietMeanSquareLeavesTheGainAtOneAndTheDriveLimitsPeaks)
{
    // A single full-scale sample keeps the 10 ms mean square far below the threshold.
    VSC3Compressor big, small;
    big.prepare (rate, 512);
    small.prepare (rate, 512);
    Feeder a (big, 1, 256), b (small, 1, 256);
    a.run (256, [] (std::int64_t n, int) { return n == 0 ? 1.0f : 0.0f; });
    b.run (256, [] (std::int64_t n, int) { return n == 0 ? 0.001f : 0.0f; });

    EXPECT_EQ (big.grDb.load(), 0.0f);
    EXPECT_EQ (big.gain, 1.0f);
    // The filter is linear, so the ratio of the first samples is the drive's: tanh(0.6)/0.6.
    EXPECT_NEAR (a.output0[0] / b.output0[0] * 0.001f, 0.895f, 5.0e-4f);
}

TEST (VSC3Compressor, ReleaseRestoresTheGainWithTheReleaseTime)
{
    VSC3Compressor model;
    model.prepare (rate, 512);
    Feeder feeder (model, 2, 96);
    feeder.runSeconds (0.5, constant (amplitude (thresholdDbfs + 20.0)));
    feeder.runSeconds (0.3, silence());
    const float before = 1.0f - model.gain;
    feeder.runSeconds (0.1, silence());
    EXPECT_NEAR ((1.0f - model.gain) / before, std::exp (-1.0), 1.0e-3);
}

TEST (VSC3Compressor, TimeConstants)
{
    const TimeRow<VSC3Compressor> rows[] = {
        { "attack", &VSC3Compressor::attackCoef, 0.1f, true },
        { "release", &VSC3Compressor::releaseCoef, 100.0f, false },
    };

    for (float a : { 1.0f, 0.25f, 4.0f })
    {
        SCOPED_TRACE ("attack multiplier " + std::to_string (a));
        expectTimeConstants (rows, a, 5.0f - a);

        // The mean-square window is 10 ms x attack multiplier; at 0.25 it is 2.5 ms and the attack
        // 0.025 ms, both above the 0.01 ms guard.
        VSC3Compressor model;
        model.prepare (rate, 512);
        model.setTimeScaling (a, 1.0f);
        const float windowCoef = 1.0f - model.rmsCoef;
        EXPECT_NEAR (coefficientMs (windowCoef, rate), 10.0 * a, coefficientQuantisationMs (windowCoef, rate) + 1.0e-5);
        EXPECT_GT (model.attackCoef, 0.0f);
    }

    VSC3Compressor model;
    model.prepare (rate, 512);
    model.setTimeScaling (0.0009f, 1.0f);
    EXPECT_EQ (model.attackCoef, 0.0f);
    EXPECT_EQ (model.rmsCoef, 1.0f);
}
