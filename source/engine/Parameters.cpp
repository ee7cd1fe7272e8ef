/*
 * Builds the full parameter list for a JUCE value tree state. Each slot adds an enable switch, a
 * blend and a trim, then the global controls follow, so seven slots give 21 entries and ten
 * globals bring the total to 31. Slot IDs come from slotParamId, and float entries share one
 * helper that ties range, skew and default together.
 */
#include "engine/Parameters.h"

juce::String slotParamId (int slot, const char* suffix)
{
    // Slot 0 with the suffix "enabled" gives "slot0_enabled".
    return "slot" + juce::String (slot) + "_" + suffix;
}

namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    // A skew below 1 gives the low end of the range more of the control's travel; 1 is linear.
    // With 20 to 500 and skew 0.4, the halfway position is 20 + 480 * 0.5^2.5, about 105.
    std::unique_ptr<juce::RangedAudioParameter> makeFloat (const juce::String& id, const juce::String& name,
                                                           float start, float end, float interval, float skew,
                                                           float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                            juce::NormalisableRange<float> (start, end, interval, skew),
                                                            defaultValue);
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    for (int i = 0; i < numSlots; ++i)
    {
        // Display names count from 1 while IDs count from 0, so "Slot 1 Blend" belongs to
        // slot0_blend.
        const auto number = juce::String (i + 1);
        params.push_back (std::make_unique<juce::AudioParameterBool> (
            juce::ParameterID { slotParamId (i, ParamIds::enabledSuffix), 1 }, "Slot " + number + " Enable", true));
        params.push_back (makeFloat (slotParamId (i, ParamIds::blendSuffix), "Slot " + number + " Blend",
                                     0.0f, 1.0f, 0.01f, 1.0f, 1.0f));
        params.push_back (makeFloat (slotParamId (i, ParamIds::trimSuffix), "Slot " + number + " Trim",
                                     -18.0f, 18.0f, 0.1f, 1.0f, 0.0f));
    }

    // U+00D7 MULTIPLICATION SIGN, spelled in UTF-8 so the source encoding cannot change it.
    const auto times = juce::String::fromUTF8 ("\xc3\x97");

    params.push_back (makeFloat (ParamIds::outputGain, "Output Gain", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f));
    params.push_back (makeFloat (ParamIds::preGain, "Pre Gain", -18.0f, 18.0f, 0.1f, 1.0f, 0.0f));
    params.push_back (makeFloat (ParamIds::attackMult, "Attack " + times, 0.25f, 4.0f, 0.01f, 0.5f, 1.0f));
    params.push_back (makeFloat (ParamIds::releaseMult, "Release " + times, 0.25f, 4.0f, 0.01f, 0.5f, 1.0f));
    params.push_back (makeFloat (ParamIds::preHpf, "Pre HPF", 20.0f, 500.0f, 1.0f, 0.4f, 20.0f));
    params.push_back (makeFloat (ParamIds::preLpf, "Pre LPF", 2000.0f, 20000.0f, 10.0f, 0.4f, 20000.0f));
    params.push_back (makeFloat (ParamIds::postHpf, "Post HPF", 20.0f, 500.0f, 1.0f, 0.4f, 20.0f));
    params.push_back (makeFloat (ParamIds::postLpf, "Post LPF", 2000.0f, 20000.0f, 10.0f, 0.4f, 20000.0f));
    params.push_back (makeFloat (ParamIds::mix, "Mix", 0.0f, 1.0f, 0.01f, 1.0f, 1.0f));
    params.push_back (makeFloat (ParamIds::deharsh, "DeHarsh", 0.0f, 1.0f, 0.01f, 1.0f, 0.0f));

    // The layout takes ownership by moving the pointers out of params, which is discarded
    // afterwards.
    return { params.begin(), params.end() };
}
