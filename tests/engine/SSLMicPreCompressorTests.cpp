/*
 * Drives a model through generated signals and checks that its gain-reduction meter stays put,
 * time multipliers have no effect, DC is blocked and only loud input is bent. Models are prepared
 * before a Feeder wraps and runs them; the tests then read grDb or the collected output. Two tests
 * run a pair of models side by side, so one difference explains the result.
 */
#include <gtest/gtest.h>

#include "ModelTestSupport.h"

#include "engine/models/SSLMicPreCompressor.h"

using namespace modeltest;

TEST (SSLMicPreCompressor, NeverWritesGrDb)
{
    SSLMicPreCompressor model;
    model.prepare (rate, 512);
    Feeder feeder (model, 2);
    feeder.runSeconds (0.2, bursts (1.0f));
    feeder.runSeconds (0.2, constant (0.99f));

    for (float gr : feeder.grDbPerBlock)
        ASSERT_EQ (gr, 0.0f);

    // Only reset clears the meter; processing leaves whatever is there.
    model.grDb.store (7.0f);
    // Zeros alone could come from a model that stores 0 each block; a 7 that survives processing
    // rules that out.
    feeder.runSeconds (0.01, bursts());
    EXPECT_EQ (model.grDb.load(), 7.0f);
    model.reset();
    EXPECT_EQ (model.grDb.load(), 0.0f);
}

TEST (SSLMicPreCompressor, TimeScalingChangesNothing)
{
    SSLMicPreCompressor scaled, plain;
    scaled.prepare (rate, 512);
    plain.prepare (rate, 512);
    Feeder a (scaled, 2), b (plain, 2);
    a.attackMultiplier = 0.25f;
    a.releaseMultiplier = 4.0f;
    b.scaleTimes = false;
    a.runSeconds (0.3, bursts());
    b.runSeconds (0.3, bursts());
    // Exact equality, since even a slight influence of the multipliers should show.
    EXPECT_EQ (a.output0, b.output0);
    EXPECT_EQ (a.output1, b.output1);
}

TEST (SSLMicPreCompressor, DcIsRemoved)
{
    SSLMicPreCompressor model;
    model.prepare (rate, 512);
    Feeder feeder (model, 2);
    feeder.runSeconds (1.0, constant (0.5f));
    // The residue limit is 2e-6 of the 0.5 input, about -114 dB.
    EXPECT_LT (std::abs (feeder.lastOutput (0)), 1.0e-6f);
    EXPECT_LT (std::abs (feeder.lastOutput (1)), 1.0e-6f);
}

TEST (SSLMicPreCompressor, SmallSignalsPassAlmostLinearlyAndPeaksAreDriven)
{
    // Scaling a quiet input scales the output (the drive and saturation barely act); a loud one is
    // compressed by the drive.
    const struct { float quiet; float loud; double maxRatioError; bool linear; } rows[] = {
        { 1.0e-4f, 1.0e-3f, 1.0e-3, true },
        { 1.0e-2f, 1.0f, 0.0, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.loud);
        SSLMicPreCompressor a, b;
        a.prepare (rate, 512);
        b.prepare (rate, 512);
        Feeder fa (a, 1), fb (b, 1);
        const auto tone = [] (float level) { return [level] (std::int64_t n, int) { return level * float (std::sin (0.0654 * double (n))); }; };
        fa.runSeconds (0.2, tone (row.quiet));
        fb.runSeconds (0.2, tone (row.loud));
        // This is 10 in the first row and 100 in the second; a linear model then gives peakB /
        // peakA = 1.
        const float scale = row.loud / row.quiet;
        double peakA = 0.0, peakB = 0.0;
        // Peaks come from the second half only, leaving out the start-up transient.
        for (std::size_t i = fa.output0.size() / 2; i < fa.output0.size(); ++i)
        {
            peakA = std::max (peakA, double (std::abs (fa.output0[i])) * scale);
            peakB = std::max (peakB, double (std::abs (fb.output0[i])));
        }

        if (row.linear)
            EXPECT_NEAR (peakB / peakA, 1.0, row.maxRatioError);
        else
            EXPECT_LT (peakB / peakA, 0.5); // tanh(3)/3 = 0.332 at full scale, before the lift at 3 kHz
    }
}
