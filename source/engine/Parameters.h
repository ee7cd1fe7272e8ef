#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

constexpr int numSlots = 7;

// The per-slot IDs are "slot" + zero-based index + "_" + suffix; the host order is fixed by
// createParameterLayout and must never change, or saved automation would move.
juce::String slotParamId (int slot, const char* suffix);

namespace ParamIds
{
    inline constexpr const char* outputGain  = "output_gain";
    inline constexpr const char* preGain     = "pre_gain";
    inline constexpr const char* attackMult  = "attack_mult";
    inline constexpr const char* releaseMult = "release_mult";
    inline constexpr const char* preHpf      = "pre_hpf";
    inline constexpr const char* preLpf      = "pre_lpf";
    inline constexpr const char* postHpf     = "post_hpf";
    inline constexpr const char* postLpf     = "post_lpf";
    inline constexpr const char* mix         = "mix";
    inline constexpr const char* deharsh     = "deharsh";

    inline constexpr const char* enabledSuffix = "enabled";
    inline constexpr const char* blendSuffix   = "blend";
    inline constexpr const char* trimSuffix    = "trim";
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
