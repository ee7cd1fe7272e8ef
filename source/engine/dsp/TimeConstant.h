#pragma once

#include <algorithm>
#include <cmath>

// One-pole coefficient for a time constant in milliseconds: exp(-1 / (ms * 0.001 * rate)).
// ms is the single-precision product of a base time and a user multiplier; the exponential runs in
// double and is rounded once.
inline float timeConstantCoef (double sampleRate, float ms) noexcept
{
    return static_cast<float> (std::exp (-1.0 / (static_cast<double> (ms) * 0.001 * sampleRate)));
}

// Attack-scaled times below 0.01 ms become instant (coefficient 0); some models then raise the result
// to a floor so that very short attacks still take a few samples.
inline float attackTimeConstantCoef (double sampleRate, float ms, float floor = 0.0f) noexcept
{
    const float coef = ms < 0.01f ? 0.0f : timeConstantCoef (sampleRate, ms);
    return std::max (floor, coef);
}

// One-pole increment for a time constant of `seconds`, 1 - exp(-1 / (seconds * rate)), in double and
// rounded once.
inline float onePoleIncrement (double seconds, double sampleRate) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}
