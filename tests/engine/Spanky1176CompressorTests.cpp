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

TEST (Spanky1176Compressor, DriveGrowsWithTheReduction)
{
    // A quiet 1 kHz probe on the first channel rides on a constant level on the second, which sets the
    // reduction and the linked drive's peak. Against the same probe at -60 dBFS (no reduction, drive
    // factor 1 to within 1e-6), the probe comes out scaled by gain x drive factor; the drive amount is
    // 1.5 + 0.2 dB per dB of reduction, so a peak A leaves at tanh(A d) / d.
    const auto probe = [] (Spanky1176Compressor& model, float level)
    {
        Feeder feeder (model, 2);
        feeder.runSeconds (1.0, [level] (std::int64_t n, int ch)
        {
            if (ch == 0)
                return 1.0e-3f * level * float (std::sin (2.0 * 3.14159265358979 * 1000.0 * double (n) / rate));
            return level;
        });

        double sum = 0.0;
        const auto half = feeder.output0.size() / 2;
        for (auto i = half; i < feeder.output0.size(); ++i)
            sum += double (feeder.output0[i]) * double (feeder.output0[i]);
        return std::sqrt (sum) / double (level);
    };

    Spanky1176Compressor quiet;
    quiet.prepare (rate, 512);
    const double reference = probe (quiet, amplitude (-60.0));
    ASSERT_EQ (quiet.grDb.load(), 0.0f);

    for (double overDb : { 6.0, 12.0, 24.0 })
    {
        SCOPED_TRACE (std::to_string (overDb) + " dB over");
        Spanky1176Compressor model;
        model.prepare (rate, 512);
        const float level = amplitude (thresholdDbfs + overDb);
        const double factor = probe (model, level) / reference / double (model.gain);

        const double reduction = model.grDb.load();
        ASSERT_NEAR (reduction, 11.0 * overDb / 12.0, 2.0e-3);
        const double peak = double (model.gain) * double (level);
        const double drive = 1.5 + 0.2 * reduction;
        EXPECT_NEAR (factor, std::tanh (peak * drive) / (peak * drive), 2.0e-4);
        // More than a fixed drive of 1.5 would take.
        EXPECT_LT (factor, std::tanh (peak * 1.5) / (peak * 1.5) - 0.004);
    }
}
