/*
 * Turns filter specifications into normalised second-order coefficients for Biquad. The cookbook
 * designs take the cosine and sine of the corner angle, derive a bandwidth term alpha from q or
 * slope, and divide the raw coefficients by a0. The one-pole designs instead place a single real
 * pole and leave the second-order terms at zero. Nothing here checks arguments, so sample rate, q
 * and slope must be above zero.
 */
#include "engine/dsp/Biquad.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

struct Angle
{
    double c, s;
};

// Maps frequency to radians per sample: 12000 Hz at a rate of 48000 gives pi / 2, so c is about 0
// and s is 1.
Angle angleOf (double sampleRate, double frequency) noexcept
{
    const double w0 = twoPi * frequency / sampleRate;
    return { std::cos (w0), std::sin (w0) };
}

// processSample assumes a leading denominator coefficient of 1, so everything is divided by a0,
// which is not kept.
void store (Biquad& f, double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    f.b0 = static_cast<float> (b0 / a0);
    f.b1 = static_cast<float> (b1 / a0);
    f.b2 = static_cast<float> (b2 / a0);
    f.a1 = static_cast<float> (a1 / a0);
    f.a2 = static_cast<float> (a2 / a0);
}

// Dividing by 40 rather than 20 yields the square root of the linear gain, because the peak and
// shelf formulas reach A * A. For 12 dB, A is about 1.995 and A * A about 3.98.
double shelfAmplitude (double gainDb) noexcept { return std::pow (10.0, gainDb / 40.0); }

// At slope 1 the first term vanishes and alpha is s / sqrt (2). A slope well above 1 with a large
// gain can make the root's argument negative and the result NaN.
double shelfAlpha (double s, double A, double slope) noexcept
{
    return (s / 2.0) * std::sqrt ((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
}
} // namespace

void designHighPass (Biquad& f, double sampleRate, double frequency, double q) noexcept
{
    const auto [c, s] = angleOf (sampleRate, frequency);
    const double alpha = s / (2.0 * q);
    // The numerator sums to zero, which blocks DC, and the gain at Nyquist is exactly one before
    // rounding.
    store (f, (1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void designLowPass (Biquad& f, double sampleRate, double frequency, double q) noexcept
{
    const auto [c, s] = angleOf (sampleRate, frequency);
    const double alpha = s / (2.0 * q);
    store (f, (1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

void designBandPass (Biquad& f, double sampleRate, double frequency, double q) noexcept
{
    const auto [c, s] = angleOf (sampleRate, frequency);
    const double alpha = s / (2.0 * q);
    store (f, alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    f.b1 = 0.0f; // exactly zero, whatever the sign of 0/a0
}

// The centre gain is (alpha * A) / (alpha / A), which is A * A. At 0 dB numerator and denominator
// match, so the section is flat.
void designPeak (Biquad& f, double sampleRate, double frequency, double gainDb, double q) noexcept
{
    const auto [c, s] = angleOf (sampleRate, frequency);
    const double alpha = s / (2.0 * q);
    const double A = shelfAmplitude (gainDb);
    const double a0 = 1.0 + alpha / A;
    f.b0 = static_cast<float> ((1.0 + alpha * A) / a0);
    f.b1 = static_cast<float> ((-2.0 * c) / a0);
    f.b2 = static_cast<float> ((1.0 - alpha * A) / a0);
    f.a1 = f.b1; // same raw value, rounded once
    f.a2 = static_cast<float> ((1.0 - alpha / A) / a0);
}

void designLowShelf (Biquad& f, double sampleRate, double frequency, double gainDb, double slope) noexcept
{
    const auto [c, s] = angleOf (sampleRate, frequency);
    const double A = shelfAmplitude (gainDb);
    const double alpha = shelfAlpha (s, A, slope);
    const double beta = 2.0 * std::sqrt (A) * alpha;
    // DC gain works out to A * A and Nyquist gain to 1. The high shelf flips the sign of each c
    // term, which swaps the two ends.
    store (f,
           A * ((A + 1.0) - (A - 1.0) * c + beta),
           2.0 * A * ((A - 1.0) - (A + 1.0) * c),
           A * ((A + 1.0) - (A - 1.0) * c - beta),
           (A + 1.0) + (A - 1.0) * c + beta,
           -2.0 * ((A - 1.0) + (A + 1.0) * c),
           (A + 1.0) + (A - 1.0) * c - beta);
}

void designHighShelf (Biquad& f, double sampleRate, double frequency, double gainDb, double slope) noexcept
{
    const auto [c, s] = angleOf (sampleRate, frequency);
    const double A = shelfAmplitude (gainDb);
    const double alpha = shelfAlpha (s, A, slope);
    const double beta = 2.0 * std::sqrt (A) * alpha;
    store (f,
           A * ((A + 1.0) + (A - 1.0) * c + beta),
           -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
           A * ((A + 1.0) + (A - 1.0) * c - beta),
           (A + 1.0) - (A - 1.0) * c + beta,
           2.0 * ((A - 1.0) - (A + 1.0) * c),
           (A + 1.0) - (A - 1.0) * c - beta);
}

void designOnePoleHighPass (Biquad& f, double sampleRate, double frequency) noexcept
{
    // At 100 Hz and a rate of 48000, p is about 0.987. Opposite b0 and b1 cancel DC, while the
    // gain at Nyquist is 2p / (1 + p), about 0.993.
    const double p = std::exp (-twoPi * frequency / sampleRate);
    f.b0 = static_cast<float> (p);
    f.b1 = static_cast<float> (-p);
    f.b2 = 0.0f;
    f.a1 = static_cast<float> (-p);
    f.a2 = 0.0f;
}

void designOnePoleLowPass (Biquad& f, double sampleRate, double frequency) noexcept
{
    const double p = std::exp (-twoPi * frequency / sampleRate);
    // Weighting the input by 1 - p keeps the DC gain at one.
    f.b0 = static_cast<float> (1.0 - p);
    f.b1 = 0.0f;
    f.b2 = 0.0f;
    f.a1 = static_cast<float> (-p);
    f.a2 = 0.0f;
}
