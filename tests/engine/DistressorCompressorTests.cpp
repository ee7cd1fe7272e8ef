#include <gtest/gtest.h>

#include "ModelTestSupport.h"

#include "engine/models/DistressorCompressor.h"

#include <string>

using namespace modeltest;

namespace
{
constexpr double thresholdDbfs = -25.13;
constexpr double pi = 3.14159265358979323846;
}

TEST (DistressorCompressor, HardKneeTwentyToOne)
{
    const struct { float over; float gainDb; } rows[] = {
        { -10.0f, 0.0f }, { -1.0e-3f, 0.0f }, { 0.0f, 0.0f }, { 10.0f, -9.5f }, { 20.0f, -19.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("over " + std::to_string (row.over));
        EXPECT_FLOAT_EQ (DistressorCompressor::gainComputerDb (row.over), row.gainDb);
    }
}

TEST (DistressorCompressor, SettledReductionThroughTheSidechainHighPass)
{
    // A square at half the sample rate has the same magnitude on every sample, before and after the
    // side-chain's one-pole high-pass, whose gain there is 2p/(1+p) for its pole p at 100 Hz.
    const double pole = std::exp (-2.0 * pi * 100.0 / rate);
    const double sidechainDb = 20.0 * std::log10 (2.0 * pole / (1.0 + pole));

    const struct { double overDb; float reduction; } rows[] = {
        { -10.0, 0.0f }, { -1.0, 0.0f }, { 10.0, 9.5f }, { 20.0, 19.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.overDb) + " dB over");
        DistressorCompressor model;
        model.prepare (rate, 512);
        Feeder feeder (model, 2);
        const float level = amplitude (thresholdDbfs + row.overDb - sidechainDb);
        // The onset overshoots the steady side-chain level; the 80 ms release then settles in float only
        // to within about half an ulp / (1 - releaseCoef), some 4e-4 of the level (0.0035 dB).
        EXPECT_NEAR (feeder.runSeconds (1.0, square (level, 1)), row.reduction, 5.0e-3f);
    }
}

TEST (DistressorCompressor, SteadyDcIsNeverCompressedAndIsRemoved)
{
    DistressorCompressor model;
    model.prepare (rate, 512);
    Feeder feeder (model, 2, 96);

    // The step at the onset passes the side-chain high-pass and is compressed for a moment...
    feeder.run (96, constant (0.5f));
    EXPECT_GT (model.grDb.load(), 10.0f);

    // ...then the side chain sees nothing, the gain returns to unity and the DC blocker removes the level.
    feeder.runSeconds (2.0, constant (0.5f));
    EXPECT_LT (model.grDb.load(), 1.0e-4f);
    EXPECT_NEAR (model.gain, 1.0f, 1.0e-5f);
    EXPECT_LT (std::abs (feeder.lastOutput (0)), 1.0e-5f);
    EXPECT_LT (std::abs (feeder.lastOutput (1)), 1.0e-5f);
}

TEST (DistressorCompressor, TimeConstants)
{
    const TimeRow<DistressorCompressor> rows[] = {
        { "attack", &DistressorCompressor::attackCoef, 0.05f, true },
        { "release", &DistressorCompressor::releaseCoef, 80.0f, false },
        { "gain", &DistressorCompressor::gainCoef, 0.5f, false },
    };

    // At the smallest attack multiplier the attack is 0.0125 ms, still above the guard.
    expectTimeConstants (rows, 1.0f, 1.0f);
    expectTimeConstants (rows, 0.25f, 4.0f);
}
