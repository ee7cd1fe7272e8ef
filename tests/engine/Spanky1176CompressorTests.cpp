#include <gtest/gtest.h>

#include "ModelTestSupport.h"

#include "engine/models/Spanky1176Compressor.h"

#include <string>

using namespace modeltest;

namespace
{
constexpr double thresholdDbfs = -25.07;
}

TEST (Spanky1176Compressor, SteepCurveWithHalfDecibelKnee)
{
    const struct { float over; float target; } rows[] = {
        { -1.0f, 0.0f },
        { -0.25f, 0.0f },                          // knee starts
        { 0.0f, 0.6875f },                         // 11 * 0.0625
        { std::nextafter (0.25f, 0.0f), 2.75f },   // knee end from both branches
        { 0.25f, 2.75f },
        { 1.0f, 11.0f },
        { 3.0f, 33.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("over " + std::to_string (row.over));
        EXPECT_NEAR (Spanky1176Compressor::gainCurveDb (row.over), row.target, 2.0e-6f);
    }
}

TEST (Spanky1176Compressor, FeedbackSettlesAtElevenTwelfthsOfTheLevelOver)
{
    // R = 11 * (L - R): the output rises 1 dB for every 12 dB of input.
    for (double overDb : { 3.0, 6.0, 12.0, 24.0 })
    {
        for (bool squareWave : { false, true })
        {
            SCOPED_TRACE (std::to_string (overDb) + " dB over, " + (squareWave ? "square" : "DC"));
            Spanky1176Compressor model;
            model.prepare (rate, 512);
            Feeder feeder (model, 2);
            const float level = amplitude (thresholdDbfs + overDb);
            const float settled = feeder.runSeconds (1.0, squareWave ? square (level, 240) : constant (level));
            EXPECT_NEAR (settled, float (11.0 * overDb / 12.0), 2.0e-3f);
        }
    }
}

TEST (Spanky1176Compressor, TimeConstantsAndAttackFloor)
{
    const TimeRow<Spanky1176Compressor> rows[] = {
        { "attack", &Spanky1176Compressor::attackCoef, 2.91f, true },
        { "release", &Spanky1176Compressor::releaseCoef, 60.0f, false },
    };

    expectTimeConstants (rows, 1.0f, 1.0f);
    expectTimeConstants (rows, 0.25f, 4.0f);

    // Attacks faster than about 12.8 samples are held at the 0.925 floor.
    for (float a : { 0.01f, 0.001f })
    {
        SCOPED_TRACE (a);
        Spanky1176Compressor model;
        model.prepare (rate, 512);
        model.setTimeScaling (a, 1.0f);
        EXPECT_EQ (model.attackCoef, 0.925f);
    }
}
