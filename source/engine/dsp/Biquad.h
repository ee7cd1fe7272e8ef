#pragma once

// One direct-form-I second-order section, single-precision coefficients and state.
// The transfer function is (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f;
    float a1 = 0.0f, a2 = 0.0f;
    float x1 = 0.0f, x2 = 0.0f;
    float y1 = 0.0f, y2 = 0.0f;

    // The sum is evaluated left to right in float; the engine's output is compared sample by sample,
    // so the order must not change.
    inline float processSample (float x) noexcept
    {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Takes another section's coefficients and keeps this one's memory.
    void copyCoefficients (const Biquad& other) noexcept
    {
        b0 = other.b0;
        b1 = other.b1;
        b2 = other.b2;
        a1 = other.a1;
        a2 = other.a2;
    }

    void clearState() noexcept
    {
        x1 = 0.0f;
        x2 = 0.0f;
        y1 = 0.0f;
        y2 = 0.0f;
    }
};

// Cookbook designers: intermediates in double, each normalised coefficient rounded once to float.
// They overwrite the coefficients only, so a running filter keeps its memory across a redesign.
void designHighPass (Biquad& f, double sampleRate, double frequency, double q) noexcept;
void designLowPass (Biquad& f, double sampleRate, double frequency, double q) noexcept;
void designHighShelf (Biquad& f, double sampleRate, double frequency, double gainDb, double slope) noexcept;
void designLowShelf (Biquad& f, double sampleRate, double frequency, double gainDb, double slope) noexcept;
void designBandPass (Biquad& f, double sampleRate, double frequency, double q) noexcept;
void designPeak (Biquad& f, double sampleRate, double frequency, double gainDb, double q) noexcept;

// One-pole sections in biquad form, pole p = exp(-2 pi f / rate) in double: the high-pass
// y = p (x - x1 + y1), the low-pass y = (1 - p) x + p y1.
void designOnePoleHighPass (Biquad& f, double sampleRate, double frequency) noexcept;
void designOnePoleLowPass (Biquad& f, double sampleRate, double frequency) noexcept;
