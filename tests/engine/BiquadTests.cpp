/*
 * Checks the Biquad design functions and processSample against magnitudes worked out independently
 * in double precision. A table of designs is turned into coefficients by apply, and the result is
 * compared with an analog prototype in two ways: by evaluating the stored floats as a transfer
 * function, and by running a sine through the filter and correlating its output. The allowed error
 * is computed per design and frequency from float rounding, so sensitive low-frequency sections
 * get a wider margin than others. The remaining tests cover flat zero-gain designs, the exact zero
 * in the band-pass, repeatable bits, and the separation of coefficients from state.
 */
#include <gtest/gtest.h>

#include "engine/dsp/Biquad.h"

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include <cstddef>
#include <type_traits>

// Other parts of the engine rely on the nine public floats in this order.
static_assert (std::is_standard_layout_v<Biquad> && sizeof (Biquad) == 9 * sizeof (float));
// Pins the ends of the coefficient block (floats 0 to 4) and of the state block (floats 5 to 8).
// Together with the size check above, this leaves no room for padding, which the memcmp in the
// bit-identity test depends on.
static_assert (offsetof (Biquad, b0) == 0 && offsetof (Biquad, a2) == 4 * sizeof (float)
               && offsetof (Biquad, x1) == 5 * sizeof (float) && offsetof (Biquad, y2) == 8 * sizeof (float));

namespace
{
constexpr double pi = 3.14159265358979323846;

using Complex = std::complex<double>;

enum class Kind { highPass, lowPass, highShelf, lowShelf, bandPass, peak };

struct Design
{
    const char* name;
    Kind kind;
    // gainDb is read only for shelves and peaks. qOrSlope is the shelf slope for the two shelf
    // kinds and Q for the others.
    double sampleRate, frequency, gainDb, qOrSlope;
};

// Writes the coefficients for d into f through the matching design function. The state floats stay
// as they were, so callers that need a silent filter must clear it themselves.
void apply (Biquad& f, const Design& d)
{
    switch (d.kind)
    {
        case Kind::highPass:  designHighPass (f, d.sampleRate, d.frequency, d.qOrSlope); break;
        case Kind::lowPass:   designLowPass (f, d.sampleRate, d.frequency, d.qOrSlope); break;
        case Kind::highShelf: designHighShelf (f, d.sampleRate, d.frequency, d.gainDb, d.qOrSlope); break;
        case Kind::lowShelf:  designLowShelf (f, d.sampleRate, d.frequency, d.gainDb, d.qOrSlope); break;
        case Kind::bandPass:  designBandPass (f, d.sampleRate, d.frequency, d.qOrSlope); break;
        case Kind::peak:      designPeak (f, d.sampleRate, d.frequency, d.gainDb, d.qOrSlope); break;
    }
}

// The cookbook designs are bilinear transforms (prewarped at the design frequency) of these analog
// prototypes, so the exact digital magnitude at f is the prototype's at s = j * tan(pi f/fs) / tan(pi f0/fs).
double analyticMagnitude (const Design& d, double frequency)
{
    // Frequency is normalised so that the design frequency lands on omega = 1. There s * s + 1
    // vanishes, so a low-pass has magnitude Q (0.7071, about -3 dB) and a band-pass has exactly 1.
    const double omega = std::tan (pi * frequency / d.sampleRate) / std::tan (pi * d.frequency / d.sampleRate);
    const Complex s (0.0, omega);
    // Dividing by 40 makes A the square root of the linear gain. A peak reaches A * A at its
    // centre: for +4 dB, A is about 1.259 and A * A about 1.585, which is 4 dB again.
    const double A = std::pow (10.0, d.gainDb / 40.0);
    Complex h;

    switch (d.kind)
    {
        case Kind::lowPass:  h = 1.0 / (s * s + s / d.qOrSlope + 1.0); break;
        case Kind::highPass: h = s * s / (s * s + s / d.qOrSlope + 1.0); break;
        case Kind::bandPass: h = (s / d.qOrSlope) / (s * s + s / d.qOrSlope + 1.0); break;
        case Kind::peak:     h = (s * s + s * (A / d.qOrSlope) + 1.0) / (s * s + s / (A * d.qOrSlope) + 1.0); break;
        case Kind::lowShelf:
        case Kind::highShelf:
        {
            // Converts the shelf slope to 1/Q. A slope of 1 removes the gain-dependent term and
            // leaves sqrt (2) for any gain.
            const double invQ = std::sqrt ((A + 1.0 / A) * (1.0 / d.qOrSlope - 1.0) + 2.0);
            const Complex mid = std::sqrt (A) * invQ * s;
            // At s = 0 the low shelf gives A * A, the full gain, and for large s it tends to 1.
            // The high shelf swaps these two ends.
            h = d.kind == Kind::lowShelf ? A * (s * s + mid + A) / (A * s * s + mid + 1.0)
                                         : A * (A * s * s + mid + 1.0) / (s * s + mid + A);
            break;
        }
    }

    return std::abs (h);
}

// Magnitude of the stored (single-precision) coefficients, evaluated in double.
double storedMagnitude (const Biquad& f, double sampleRate, double frequency)
{
    // z1 is the one-sample delay on the unit circle. The denominator below starts at 1 and adds a1
    // and a2, so the coefficients are taken as already normalised, with the feedback terms
    // subtracted in the recursion.
    const Complex z1 = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
    const Complex num = double (f.b0) + double (f.b1) * z1 + double (f.b2) * z1 * z1;
    const Complex den = 1.0 + double (f.a1) * z1 + double (f.a2) * z1 * z1;
    return std::abs (num / den);
}

// Same response as storedMagnitude, but with delta added to the one coefficient that coef selects.
// The sum is done in double because a shift of half a float step could be rounded away in float.
double perturbedMagnitude (const Biquad& f, float Biquad::* coef, double delta, double sampleRate, double frequency)
{
    double c[5] = { f.b0, f.b1, f.b2, f.a1, f.a2 };
    // Must list the members in the same order as c, since the matching index decides which value
    // is shifted.
    const float Biquad::* order[5] = { &Biquad::b0, &Biquad::b1, &Biquad::b2, &Biquad::a1, &Biquad::a2 };
    for (int i = 0; i < 5; ++i)
        if (order[i] == coef)
            c[i] += delta;

    const Complex z1 = std::polar (1.0, -2.0 * pi * frequency / sampleRate);
    return std::abs ((c[0] + c[1] * z1 + c[2] * z1 * z1) / (1.0 + c[3] * z1 + c[4] * z1 * z1));
}

// Steady-state amplitude of a sine run through processSample, by correlation over whole periods.
double measuredMagnitude (Biquad f, double sampleRate, double frequency)
{
    // f is a copy, so clearing and running it leaves the caller's filter untouched.
    f.clearState();
    const int settle = int (sampleRate); // one second: enough for the slowest section used here
    // Whole periods covering about half a second, so that the products with sine and cosine
    // average out. At 9 Hz and 96000 Hz this is 4 periods, or 42667 samples after rounding. The
    // frequency must be at least 2 Hz, or length becomes 0 and the final division has no meaning.
    const double periods = std::floor (frequency * 0.5);
    const int length = int (std::lround (periods * sampleRate / frequency));
    const double w = 2.0 * pi * frequency / sampleRate;

    for (int n = 0; n < settle; ++n)
        f.processSample (float (std::sin (w * n)));

    double re = 0.0, im = 0.0;

    // n carries on from settle instead of restarting at 0, which keeps the sine continuous. A
    // phase jump here would start a new transient inside the measured stretch.
    for (int n = settle; n < settle + length; ++n)
    {
        const double y = f.processSample (float (std::sin (w * n)));
        re += y * std::sin (w * n);
        im += y * std::cos (w * n);
    }

    // For an output G * sin (w * n + phase), re and im come to G * length / 2 times the cosine and
    // sine of the phase. The hypotenuse removes the phase, and the factor 2 / length leaves G.
    return 2.0 * std::hypot (re, im) / length;
}

double toDb (double m) { return 20.0 * std::log10 (m); }

// First-order bound, in dB, of how far rounding the five coefficients to float can move the response at
// one frequency. Very low corner frequencies make a section sensitive, so this is the honest tolerance.
double roundingToleranceDb (const Biquad& f, double sampleRate, double frequency)
{
    const double reference = toDb (storedMagnitude (f, sampleRate, frequency));
    double bound = 0.0;

    for (float Biquad::* coef : { &Biquad::b0, &Biquad::b1, &Biquad::b2, &Biquad::a1, &Biquad::a2 })
    {
        const float value = f.*coef;
        // Half the gap to the next larger float, the most that rounding to nearest can move the
        // value. For 1.0 it is 2^-24, about 6e-8. A coefficient of exactly 0 gets a vanishingly
        // small step and adds practically nothing to the bound.
        const double halfUlp = 0.5 * (double (std::nextafter (std::abs (value), 1.0e30f)) - double (std::abs (value)));
        const double a = std::abs (toDb (perturbedMagnitude (f, coef, halfUlp, sampleRate, frequency)) - reference);
        const double b = std::abs (toDb (perturbedMagnitude (f, coef, -halfUlp, sampleRate, frequency)) - reference);
        // Takes the worse direction for each coefficient and adds the five results, as if every
        // rounding error pushed the response the same way.
        bound += std::max (a, b);
    }

    return bound;
}

// The engine's own designs and a few more at both internal rates.
const Design designs[] = {
    { "high-pass 18 Hz",            Kind::highPass, 96000.0, 18.0, 0.0, 0.55 },
    { "high-pass 30 Hz",            Kind::highPass, 88200.0, 30.0, 0.0, 0.65 },
    { "high-pass 38 Hz",            Kind::highPass, 96000.0, 38.135, 0.0, 0.5003 },
    { "low-pass 15 kHz",            Kind::lowPass, 96000.0, 15000.0, 0.0, 0.7071 },
    { "low-pass 120 Hz",            Kind::lowPass, 88200.0, 120.0, 0.0, 0.7071 },
    { "high shelf 14 kHz -1.5 dB",  Kind::highShelf, 96000.0, 14000.0, -1.5, 0.7071 },
    { "high shelf 1682 Hz +4 dB",   Kind::highShelf, 88200.0, 1681.97, 4.0, 0.7071 },
    { "low shelf 100 Hz +1 dB",     Kind::lowShelf, 96000.0, 100.0, 1.0, 0.7071 },
    { "low shelf 80 Hz -6 dB",      Kind::lowShelf, 88200.0, 80.0, -6.0, 0.7 },
    { "band-pass 3 kHz Q 2",        Kind::bandPass, 96000.0, 3000.0, 0.0, 2.0 },
    { "band-pass 8 kHz Q 0.7",      Kind::bandPass, 88200.0, 8000.0, 0.0, 0.7 },
    { "peak 250 Hz +0.5 dB",        Kind::peak, 96000.0, 250.0, 0.5, 1.2 },
    { "peak 4200 Hz +0.7 dB",       Kind::peak, 88200.0, 4200.0, 0.7, 2.0 },
    { "peak 3 kHz -9 dB",           Kind::peak, 96000.0, 3000.0, -9.0, 0.6 },
};

// Multiples of the design frequency. 1.0 hits the corner or centre itself, and the others sample
// both sides of it.
const double frequencyRatios[] = { 0.1, 0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0 };
} // namespace

TEST (Biquad, DesignedMagnitudeMatchesTheAnalyticResponse)
{
    for (const auto& d : designs)
    {
        Biquad f;
        apply (f, d);

        for (double ratio : frequencyRatios)
        {
            const double frequency = d.frequency * ratio;
            // Keeps the test points clear of half the sample rate, where the tangent mapping blows
            // up. The 15 kHz low-pass at 96000 Hz is checked at 30 kHz but skipped at 60 kHz, as
            // the limit is 43200 Hz.
            if (frequency >= 0.45 * d.sampleRate)
                continue;

            SCOPED_TRACE (std::string (d.name) + " at " + std::to_string (frequency) + " Hz");
            const double expected = toDb (analyticMagnitude (d, frequency));
            // The factor 1.5 leaves room because the bound is only first order, and the constant
            // keeps a small margin where the bound is tiny.
            const double tolerance = 1.5 * roundingToleranceDb (f, d.sampleRate, frequency) + 1.0e-5;
            EXPECT_NEAR (toDb (storedMagnitude (f, d.sampleRate, frequency)), expected, tolerance);
        }
    }
}

TEST (Biquad, ProcessedSineFollowsTheAnalyticResponse)
{
    for (const auto& d : designs)
    {
        Biquad f;
        apply (f, d);

        for (double ratio : { 0.5, 1.0, 2.0 })
        {
            const double frequency = d.frequency * ratio;
            if (frequency >= 0.45 * d.sampleRate)
                continue;

            SCOPED_TRACE (std::string (d.name) + " at " + std::to_string (frequency) + " Hz");
            // The float recursion adds its own rounding noise on top of the coefficients' rounding.
            const double tolerance = 1.5 * roundingToleranceDb (f, d.sampleRate, frequency) + 0.005;
            EXPECT_NEAR (toDb (measuredMagnitude (f, d.sampleRate, frequency)),
                         toDb (analyticMagnitude (d, frequency)), tolerance);
        }
    }
}

// With 0 dB, A is 1 and the numerator equals the denominator, so after normalisation b0 is 1 and
// the b and a pairs match.
TEST (Biquad, ZeroGainDesignsAreFlat)
{
    struct Row { const char* name; std::function<void (Biquad&)> design; };
    const Row rows[] = {
        { "peak",       [] (Biquad& f) { designPeak (f, 96000.0, 1000.0, 0.0, 0.7); } },
        { "low shelf",  [] (Biquad& f) { designLowShelf (f, 88200.0, 80.0, 0.0, 0.7); } },
        { "high shelf", [] (Biquad& f) { designHighShelf (f, 96000.0, 11000.0, 0.0, 0.7071); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        Biquad f;
        row.design (f);
        EXPECT_FLOAT_EQ (f.b0, 1.0f);
        EXPECT_FLOAT_EQ (f.b1, f.a1);
        EXPECT_FLOAT_EQ (f.b2, f.a2);

        // Evaluating at 96000 Hz is fine even for the row designed at 88200 Hz, because matching
        // numerator and denominator cancel at any rate.
        for (double frequency : { 20.0, 1000.0, 10000.0, 20000.0 })
            EXPECT_NEAR (toDb (storedMagnitude (f, 96000.0, frequency)), 0.0, 1.0e-5);
    }
}

TEST (Biquad, BandPassHasUnityGainAtCentreAndZeroB1)
{
    const struct { double rate, frequency, q; } rows[] = {
        { 96000.0, 3000.0, 2.0 }, { 88200.0, 200.0, 0.5 }, { 44100.0, 12000.0, 5.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.frequency) + " Hz, Q " + std::to_string (row.q));
        Biquad f;
        // A fresh section already has b1 at 0, so a non-zero value is planted to show that the
        // design really writes it.
        f.b1 = 0.5f;
        designBandPass (f, row.rate, row.frequency, row.q);
        EXPECT_EQ (f.b1, 0.0f);
        // Needed as well as the equality check, since -0.0f compares equal to 0.0f.
        EXPECT_FALSE (std::signbit (f.b1));
        EXPECT_NEAR (storedMagnitude (f, row.rate, row.frequency), 1.0, 1.0e-5);
        EXPECT_NEAR (measuredMagnitude (f, row.rate, row.frequency), 1.0, 1.0e-3);
    }
}

TEST (Biquad, DesignsAreBitIdenticalAndPeakSharesB1WithA1)
{
    for (const auto& d : designs)
    {
        SCOPED_TRACE (d.name);
        Biquad first, second;
        apply (first, d);
        apply (second, d);
        // The second pass designs over existing coefficients, so a result that depended on the old
        // values would show up as a difference from first.
        apply (second, d);
        // Compares raw bytes, state included, so it is stricter than float equality: it would also
        // tell -0.0f from 0.0f.
        EXPECT_EQ (0, std::memcmp (&first, &second, sizeof (Biquad)));

        if (d.kind == Kind::peak)
        {
            EXPECT_EQ (first.b1, first.a1);
        }
    }
}

TEST (Biquad, RedesignKeepsStateAndClearStateKeepsCoefficients)
{
    Biquad f;
    designLowPass (f, 96000.0, 1000.0, 0.7071);

    // Non-zero input fills the state first. With a silent filter, kept state and cleared state
    // would look the same.
    for (float x : { 0.3f, -0.7f, 0.9f, 0.1f })
        f.processSample (x);

    const Biquad before = f;
    designPeak (f, 96000.0, 3000.0, 4.0, 1.0);
    EXPECT_EQ (f.x1, before.x1);
    EXPECT_EQ (f.x2, before.x2);
    EXPECT_EQ (f.y1, before.y1);
    EXPECT_EQ (f.y2, before.y2);
    // x1 holds the newest input and x2 the one before it, so the last two samples, 0.9 and 0.1,
    // must still be there after the redesign.
    EXPECT_EQ (f.x1, 0.1f);
    EXPECT_EQ (f.x2, 0.9f);
    // Guards against a redesign that does nothing, which would pass the state checks above.
    EXPECT_NE (f.b0, before.b0);

    const Biquad designed = f;
    f.clearState();
    EXPECT_EQ (f.b0, designed.b0);
    EXPECT_EQ (f.b1, designed.b1);
    EXPECT_EQ (f.b2, designed.b2);
    EXPECT_EQ (f.a1, designed.a1);
    EXPECT_EQ (f.a2, designed.a2);
    EXPECT_EQ (f.x1, 0.0f);
    EXPECT_EQ (f.x2, 0.0f);
    EXPECT_EQ (f.y1, 0.0f);
    EXPECT_EQ (f.y2, 0.0f);
}

TEST (Biquad, FreshSectionIsIdentity)
{
    Biquad f;
    EXPECT_EQ (f.b0, 1.0f);
    EXPECT_EQ (f.b1, 0.0f);
    EXPECT_EQ (f.b2, 0.0f);
    EXPECT_EQ (f.a1, 0.0f);
    EXPECT_EQ (f.a2, 0.0f);

    // The fixed seed makes the inputs repeat from run to run, so a failure can be reproduced.
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-4.0f, 4.0f);

    for (int n = 0; n < 1000; ++n)
    {
        const float x = dist (rng);
        // The match must be exact, not merely close. ASSERT ends the test at the first mismatch
        // instead of reporting up to a thousand.
        ASSERT_EQ (f.processSample (x), x);
    }
}
