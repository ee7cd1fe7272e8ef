/*
 * Checks the shared compressor maths against hand-worked values, then runs each compressor model
 * through one set of behavioural tests. The table returned by models() drives the second half: a
 * row builds a model, gives its expected constants and can read out its second channel's state.
 * Most model tests prepare two or more instances of the same row, give them different histories or
 * block layouts, feed them the same signal and demand identical output. Comparisons between
 * instances are exact, so a change that alters rounding in just one of the paths makes them fail.
 */
#include <gtest/gtest.h>

#include "ModelTestSupport.h"

#include "engine/models/DistressorCompressor.h"
#include "engine/models/Fairchild670Compressor.h"
#include "engine/models/LA2ACompressor.h"
#include "engine/models/LA4Compressor.h"
#include "engine/models/SSLMicPreCompressor.h"
#include "engine/models/Spanky1176Compressor.h"
#include "engine/models/VSC3Compressor.h"

#include <memory>
#include <string>

using namespace modeltest;

namespace
{
// Returns the base type, so that every instantiation has the same signature and fits
// ModelRow::create.
template <typename Model>
std::unique_ptr<CompressorBase> make() { return std::make_unique<Model>(); }

// Wraps a function written for one concrete model so that it can be called through the base class.
// The static_cast is unchecked: the Model named here must be the one that the same row's create
// builds, otherwise the call is undefined behaviour.
template <typename Model, typename Fn>
std::function<std::vector<float> (CompressorBase&)> second (Fn fn)
{
    // fn is captured by value because the returned function lives on in the static table, long
    // after this call has ended.
    return [fn] (CompressorBase& base)
    {
        std::vector<float> state;
        fn (state, static_cast<Model&> (base));
        return state;
    };
}

// Everything the common tests need to know about one model. A new model needs a row here and a new
// count in ConstructionState.
struct ModelRow
{
    const char* className;
    std::function<std::unique_ptr<CompressorBase>()> create;
    const char* displayName;
    // Compared with EXPECT_EQ, so the literal must give the very same float as the model's own
    // value.
    float makeupDb;
    // When false, the model is expected to report exactly 0 dB of reduction, even on bursts that
    // drive the other rows beyond 1 dB.
    bool reducesGain;
    // Snapshot of the state a mono block must not touch. It has to list at least one value that a
    // stereo run makes nonzero, or OneChannelLeavesTheSecondChannelAlone fails.
    std::function<std::vector<float> (CompressorBase&)> secondChannelState;
};

const std::vector<ModelRow>& models()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid in
    // every test.
    static const std::vector<ModelRow> rows {
        { "LA4Compressor", make<LA4Compressor>, "SILKY", 4.47f, true,
          second<LA4Compressor> ([] (auto& s, LA4Compressor& m)
          {
              // The DC blocker is handed over whole, while the filters are separate objects per
              // channel and are picked by index 1.
              appendState (s, m.dcBlocker);
              appendState (s, m.highShelfEq[1]);
              appendState (s, m.peakEq[1]);
          }) },
        { "VSC3Compressor", make<VSC3Compressor>, "VCA", 5.5f, true,
          second<VSC3Compressor> ([] (auto& s, VSC3Compressor& m) { appendState (s, m.peakEq[1]); }) },
        { "DistressorCompressor", make<DistressorCompressor>, "MISTRESS", 6.5f, true,
          second<DistressorCompressor> ([] (auto& s, DistressorCompressor& m)
          {
              appendState (s, m.sidechainHighPass[1]);
              appendState (s, m.dcBlocker);
              appendState (s, m.peakEq[1]);
          }) },
        { "Fairchild670Compressor", make<Fairchild670Compressor>, "F*670*D", 5.28f, true,
          second<Fairchild670Compressor> ([] (auto& s, Fairchild670Compressor& m)
          {
              appendState (s, m.highPass[1]);
              appendState (s, m.highShelfEq[1]);
              appendState (s, m.peakEq[1]);
              appendState (s, m.dcBlocker);
          }) },
        { "SSLMicPreCompressor", make<SSLMicPreCompressor>, "CNSLPRE", 0.21f, false,
          second<SSLMicPreCompressor> ([] (auto& s, SSLMicPreCompressor& m)
          {
              appendState (s, m.highPass[1]);
              appendState (s, m.lowPass[1]);
              appendState (s, m.peakEq[1]);
              appendState (s, m.dcBlocker);
          }) },
        { "LA2ACompressor", make<LA2ACompressor>, "OPT", 4.86f, true,
          second<LA2ACompressor> ([] (auto& s, LA2ACompressor& m)
          {
              appendState (s, m.dcBlocker);
              appendState (s, m.lowShelfEq[1]);
              appendState (s, m.highShelfEq[1]);
              appendState (s, m.bassLowPass[1]);
          }) },
        { "Spanky1176Compressor", make<Spanky1176Compressor>, "SPANK", 6.08f, true,
          second<Spanky1176Compressor> ([] (auto& s, Spanky1176Compressor& m)
          {
              appendState (s, m.dcBlocker);
              appendState (s, m.peakEq[1]);
          }) },
    };
    return rows;
}

// The 512 is only the block size announced to prepare; one test feeds 4096 samples at once and
// another prepares with 1024, and neither may change the result.
std::unique_ptr<CompressorBase> prepared (const ModelRow& row, double sampleRate = rate)
{
    auto model = row.create();
    model->prepare (sampleRate, 512);
    return model;
}
} // namespace

// ---------------------------------------------------------------------------------------------------
// Shared building blocks

TEST (CompressorBuildingBlocks, TimeConstantReachesOneOverEAfterItsTime)
{
    // A one-pole coefficient c falls to 1/e after N samples when c = exp(-1/N). For 1 ms at 96
    // kHz, N is 96 and c is about 0.98964. All times here lie above the 0.01 ms attack guard,
    // which is why the attack variant without a floor can be required to match exactly.
    const struct { double rate; float ms; } rows[] = {
        { 96000.0, 1.0f }, { 96000.0, 15.0f }, { 88200.0, 300.0f }, { 44100.0, 1200.0f }, { 96000.0, 0.05f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.ms) + " ms at " + std::to_string (row.rate));
        const float coef = timeConstantCoef (row.rate, row.ms);
        // The tolerance has to follow the coefficient, because floats near 1 are coarse. For 1200
        // ms at 44.1 kHz, 1 - c is about 1.9e-5 and one float step is about 6e-8, so neighbouring
        // coefficients are some 3.8 ms apart.
        EXPECT_NEAR (coefficientMs (coef, row.rate), row.ms, coefficientQuantisationMs (coef, row.rate));
        // Release-scaled times have no guard.
        EXPECT_EQ (timeConstantCoef (row.rate, row.ms), attackTimeConstantCoef (row.rate, row.ms));
    }
}

TEST (CompressorBuildingBlocks, AttackGuardAndFloors)
{
    // The expected column is read only when floored is true. A floor of 0.925 corresponds to about
    // 12.8 samples: 9.6 samples would give 0.901 and is raised to the floor, while 19.2 samples
    // gives 0.949 and is kept.
    const struct { float ms; float floor; bool floored; float expected; } rows[] = {
        { 0.0099f, 0.0f, true, 0.0f },       // below the guard: instant
        { 0.0f, 0.0f, true, 0.0f },
        { 0.0099f, 0.94f, true, 0.94f },     // the guard gives 0, the floor then wins
        { 0.04f, 0.8f, true, 0.8f },         // 3.8 samples at 96 kHz is faster than the 0.8 floor
        { 0.1f, 0.925f, true, 0.925f },      // 9.6 samples, faster than the 0.925 floor
        { 0.2f, 0.925f, false, 0.0f },       // 19.2 samples, slower than the floor
        { 0.01f, 0.0f, false, 0.0f },        // at the guard: a real coefficient
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.ms) + " ms, floor " + std::to_string (row.floor));
        const float coef = attackTimeConstantCoef (rate, row.ms, row.floor);

        // A floored result is the floor constant itself, not a computed value, so exact equality
        // holds.
        if (row.floored)
            EXPECT_EQ (coef, row.expected);
        else
        {
            // Strictly greater, to prove that the coefficient was computed from the time and did
            // not come from the floor.
            EXPECT_GT (coef, row.floor);
            EXPECT_NEAR (coefficientMs (coef, rate), row.ms, 1.0e-4);
        }
    }
}

TEST (CompressorBuildingBlocks, DriveLimitsFullScalePeaks)
{
    // A peak of 1 leaves the drive at tanh(d)/d.
    const struct { float drive; float expected; } rows[] = {
        { 0.6f, 0.895f }, { 2.5f, 0.395f }, { 3.0f, 0.332f }, { 1.5f, 0.603f }, { 2.4f, 0.410f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("drive " + std::to_string (row.drive));
        // The expected values are rounded to three decimals, so the tolerance sits just above half
        // a unit of the last one; tanh(2.5)/2.5 is 0.3946 against the listed 0.395.
        EXPECT_NEAR (compressor::driveGain (1.0f, row.drive), row.expected, 0.0006);
        // Small signals pass at unity, and below 1e-6 the factor is exactly 1.
        EXPECT_NEAR (compressor::driveGain (1.0e-4f, row.drive), 1.0f, 1.0e-6f);
        EXPECT_EQ (compressor::driveGain (1.0e-7f, row.drive), 1.0f);
        // A quotient such as tanh(x)/x is 0/0 at zero, so silence depends on the small-signal case
        // returning 1.
        EXPECT_EQ (compressor::driveGain (0.0f, row.drive), 1.0f);
    }
}

TEST (CompressorBuildingBlocks, SaturationAddsAnEvenTermAndDcBlockerRemovesDc)
{
    // The term is k*y^2/(y^2+1): the same for +y and -y, bounded by k.
    for (float y : { 0.1f, 0.5f, 1.0f, 4.0f })
    {
        SCOPED_TRACE (y);
        // Taking the input back out leaves only the added term. With k = 0.1 it is 0.05 at y = 1
        // and about 0.094 at y = 4, approaching k without reaching it.
        const float plus = compressor::saturate (y, 0.1f) - y;
        const float minus = compressor::saturate (-y, 0.1f) + y;
        EXPECT_NEAR (plus, minus, 1.0e-6f);
        EXPECT_GT (plus, 0.0f);
        EXPECT_LT (plus, 0.1f);
    }
    EXPECT_EQ (compressor::saturate (0.0f, 0.3f), 0.0f);

    compressor::DcBlocker dc;
    dc.prepare (rate);
    float out = 0.0f;
    // The loop below runs to steps inclusive: sample 0 is the step itself, so the last output lies
    // exactly 0.1 s after it. The expected value is 0.5 * exp(-1.885), about 0.076.
    const int steps = int (rate / 10.0);
    for (int n = 0; n <= steps; ++n)
        out = dc.process (0, 0.5f);
    // 3 Hz high-pass: 0.1 s after a DC step the output has decayed by exp(-2*pi*3*0.1).
    EXPECT_NEAR (out, 0.5 * std::exp (-2.0 * 3.14159265358979 * 3.0 * 0.1), 1.0e-4);
    // Only channel 0 was processed, so the history of channel 1 must still be zero.
    EXPECT_EQ (dc.dcPrevIn[1], 0.0f);
    EXPECT_EQ (dc.dcPrevOut[1], 0.0f);
}

TEST (CompressorBuildingBlocks, DecibelConversions)
{
    EXPECT_NEAR (compressor::levelToDb (1.0f), 0.0f, 1.0e-6f);
    EXPECT_NEAR (compressor::levelToDb (0.1f), -20.0f, 1.0e-5f);
    EXPECT_NEAR (compressor::levelToDb (0.0f), -600.0f, 1.0e-3f); // floored at 1e-30
    EXPECT_NEAR (compressor::dbToGain (-6.0f), 0.501187f, 1.0e-6f);
    // Reductions are positive decibels, unlike the signed values dbToGain takes: 20 dB of
    // reduction is a gain of 0.1.
    EXPECT_NEAR (compressor::reductionToGain (20.0f), 0.1f, 1.0e-7f);
    EXPECT_NEAR (compressor::gainToReduction (0.5f), 6.0206f, 1.0e-4f);
}

// ---------------------------------------------------------------------------------------------------
// The seven models through their common interface

TEST (CompressorModels, ConstructionState)
{
    // Guards the loops in all the model tests, which would pass without checking anything if the
    // table were empty.
    ASSERT_EQ (models().size(), 7u);

    for (const auto& row : models())
    {
        SCOPED_TRACE (row.className);
        const auto model = row.create();
        EXPECT_EQ (model->getDisplayName(), juce::String (row.displayName));
        EXPECT_EQ (model->getMakeupDb(), row.makeupDb);
        // The model has not been prepared here, so this is the default rate from construction.
        EXPECT_EQ (model->sampleRate, 44100.0);
        EXPECT_EQ (model->grDb.load(), 0.0f);
    }
}

TEST (CompressorModels, EmptyBlockStoresZeroAndKeepsTheSignalState)
{
    for (const auto& row : models())
    {
        SCOPED_TRACE (row.className);
        auto model = prepared (row);
        // The twin gets the same signal but never the empty block, so any state the empty block
        // disturbs shows up as a difference between the two.
        auto twin = prepared (row);
        Feeder a (*model, 2), b (*twin, 2);
        a.runSeconds (0.05, constant (0.9f));
        b.runSeconds (0.05, constant (0.9f));

        // Makes sure there is a nonzero reading for the empty block to clear; without it the zero
        // check below could pass on a stale 0.
        if (row.reducesGain)
        {
            EXPECT_GT (model->grDb.load(), 1.0f);
        }

        juce::AudioBuffer<float> empty (2, 0);
        model->process (empty);
        EXPECT_EQ (model->grDb.load(), 0.0f);

        a.run (4800, bursts());
        b.run (4800, bursts());
        // Vector equality compares the floats with ==, so a single NaN in either output also
        // fails.
        EXPECT_EQ (a.output0, b.output0);
        EXPECT_EQ (a.output1, b.output1);
    }
}

TEST (CompressorModels, PrepareAgainGivesTheSameCoefficientsAndResetState)
{
    for (const auto& row : models())
    {
        SCOPED_TRACE (row.className);
        auto fresh = prepared (row);

        // Starts at another sample rate and is driven with signal, so a coefficient or state that
        // the second prepare fails to renew would change the output.
        auto reused = prepared (row, 44100.0);
        Feeder warmup (*reused, 2);
        warmup.runSeconds (0.3, bursts());
        reused->prepare (rate, 512);
        EXPECT_EQ (reused->sampleRate, rate);
        EXPECT_EQ (reused->grDb.load(), 0.0f);

        // Prepared twice with no audio in between and with a different block size, which separates
        // the effect of prepare itself from that of leftover state.
        auto twice = prepared (row);
        twice->prepare (rate, 1024);

        Feeder a (*fresh, 2), b (*reused, 2), c (*twice, 2);
        a.runSeconds (0.5, bursts());
        b.runSeconds (0.5, bursts());
        c.runSeconds (0.5, bursts());
        EXPECT_EQ (a.output0, b.output0);
        EXPECT_EQ (a.output1, b.output1);
        EXPECT_EQ (a.output0, c.output0);
        EXPECT_EQ (a.grDbPerBlock, b.grDbPerBlock);
    }
}

TEST (CompressorModels, ResetReturnsToThePreparedState)
{
    for (const auto& row : models())
    {
        SCOPED_TRACE (row.className);
        auto fresh = prepared (row);
        auto used = prepared (row);
        Feeder warmup (*used, 2);
        warmup.runSeconds (0.3, constant (0.7f));
        // No prepare follows, so matching the fresh model requires reset to clear the signal state
        // and leave the coefficients usable.
        used->reset();
        EXPECT_EQ (used->grDb.load(), 0.0f);

        Feeder a (*fresh, 2), b (*used, 2);
        a.runSeconds (0.3, bursts());
        b.runSeconds (0.3, bursts());
        EXPECT_EQ (a.output0, b.output0);
        EXPECT_EQ (a.output1, b.output1);
    }
}

TEST (CompressorModels, OutputDoesNotDependOnBlockSizeAndGrDbIsTheBlockMaximum)
{
    for (const auto& row : models())
    {
        SCOPED_TRACE (row.className);
        auto whole = prepared (row);
        auto single = prepared (row);
        // Time scaling would refresh the models' coefficients per block; keep both runs comparable.
        Feeder a (*whole, 2, 4096), b (*single, 2, 1);
        a.scaleTimes = b.scaleTimes = false;
        a.run (4096, bursts());
        b.run (4096, bursts());

        EXPECT_EQ (a.output0, b.output0);
        EXPECT_EQ (a.output1, b.output1);

        // With one-sample blocks, each entry of b is the reduction at a single sample. Their
        // largest value is what the other model must report for its one block of 4096. max_element
        // needs a non-empty range, which the run above provides.
        const float blockMaximum = std::max (0.0f, *std::max_element (b.grDbPerBlock.begin(), b.grDbPerBlock.end()));
        EXPECT_EQ (whole->grDb.load(), blockMaximum);

        if (row.reducesGain)
            EXPECT_GT (blockMaximum, 1.0f);
        else
            EXPECT_EQ (blockMaximum, 0.0f);
    }
}

TEST (CompressorModels, OneChannelLeavesTheSecondChannelAlone)
{
    for (const auto& row : models())
    {
        SCOPED_TRACE (row.className);
        auto model = prepared (row);
        Feeder stereo (*model, 2);
        stereo.runSeconds (0.1, bursts());

        const auto before = row.secondChannelState (*model);
        // An empty or all-zero snapshot would make the final comparison meaningless, so both are
        // ruled out first.
        ASSERT_FALSE (before.empty());
        EXPECT_TRUE (std::any_of (before.begin(), before.end(), [] (float v) { return v != 0.0f; }));

        // Drives the same model on with one channel, without a reset, so the second channel's
        // state from the stereo run should stay frozen.
        Feeder mono (*model, 1);
        mono.runSeconds (0.1, bursts());
        EXPECT_EQ (row.secondChannelState (*model), before);
    }
}

TEST (CompressorModels, MonoDetectorSeesTheFirstChannelOnly)
{
    const Signal firstOnly = [] (std::int64_t n, int ch) { return ch == 0 ? bursts() (n, 0) : 0.0f; };
    // The first channel is quiet and the second loud, so a strong reaction in the first can only
    // come from the second.
    const Signal loudSecond = [] (std::int64_t n, int ch) { return ch == 0 ? bursts (0.05f) (n, 0) : 0.9f * bursts() (n, 1); };

    for (const auto& row : models())
    {
        SCOPED_TRACE (row.className);
        auto mono = prepared (row);
        auto stereo = prepared (row);
        auto linked = prepared (row);
        auto monoQuiet = prepared (row);
        // q is the control for l: it has the same quiet first channel but no second one. Likewise
        // m is the control for s.
        Feeder m (*mono, 1), s (*stereo, 2), l (*linked, 2), q (*monoQuiet, 1);
        m.runSeconds (0.5, firstOnly);
        s.runSeconds (0.5, firstOnly);
        l.runSeconds (0.5, loudSecond);
        q.runSeconds (0.5, loudSecond);

        // A silent second channel changes nothing in the first...
        EXPECT_EQ (m.output0, s.output0);
        EXPECT_EQ (m.grDbPerBlock, s.grDbPerBlock);
        // ...while a loud one acts on it through the linked detector and drive.
        EXPECT_NE (l.output0, q.output0);
    }
}
