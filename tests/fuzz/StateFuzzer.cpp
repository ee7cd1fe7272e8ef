// libFuzzer target over setStateInformation. Each input is handed over as it is and again inside JUCE's
// binary wrapper (so that mutations of the XML text reach the checks behind the wrapper). After each
// hand-over: a rejected blob changed nothing, every parameter is in range, and an accepted blob saves
// back byte for byte into this processor and into another one; then a block of audio comes out finite.
#include "engine/CorvantaProcessor.h"
#include "engine/SavedState.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 32;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}

void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

struct Rig
{
    CorvantaProcessor processor, other;
    juce::AudioBuffer<float> audio { 2, blockSize };
    juce::MidiBuffer midi;
    long phase = 0;

    Rig()
    {
        processor.prepareToPlay (rate, blockSize);
        other.prepareToPlay (rate, blockSize);
    }

    static juce::MemoryBlock save (CorvantaProcessor& p)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        return blob;
    }

    static std::vector<float> values (CorvantaProcessor& p)
    {
        std::vector<float> result;
        for (auto* param : p.getParameters())
            result.push_back (param->getValue());
        return result;
    }

    void load (const void* data, int size)
    {
        const bool accepted = isLoadableStateBlob (data, size);
        const auto before = values (processor);

        processor.setStateInformation (data, size);

        if (! accepted)
            check (values (processor) == before, "a rejected blob changed a parameter");

        for (auto* param : processor.getParameters())
        {
            const float v = param->getValue();
            check (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "a parameter left its range");

            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            {
                const float plain = *processor.valueTreeState.getRawParameterValue (ranged->paramID);
                const auto& range = ranged->getNormalisableRange();
                check (std::isfinite (plain) && plain >= range.start && plain <= range.end, "a raw value left its range");
            }
        }

        if (accepted)
        {
            const auto saved = save (processor);
            check (isLoadableStateBlob (saved.getData(), (int) saved.getSize()), "a saved state does not load");

            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            check (save (processor) == saved, "save, load, save changed the bytes");

            other.setStateInformation (saved.getData(), (int) saved.getSize());
            check (save (other) == saved, "a saved state saves differently from another processor");
        }
    }

    void checkAudio()
    {
        for (int i = 0; i < blockSize; ++i, ++phase)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, 0.5f * (float) std::sin (0.05 * (double) phase + c) + 0.3f * (float) std::sin (0.003 * (double) phase));

        processor.processBlock (audio, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                check (std::isfinite (audio.getSample (c, i)), "the audio went non-finite");
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Never destroyed: libFuzzer leaves through exit(), and JUCE's own statics may be gone by then.
    static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto* rig = new Rig();
    juce::ignoreUnused (juceInitialiser);

    if (size > (std::size_t) (1 << 20))
        return -1;

    rig->load (data, (int) size);

    juce::MemoryBlock wrapped;
    {
        juce::MemoryOutputStream out (wrapped, false);
        out.write ("VC2!", 4);
        out.writeInt ((int) size);
        out.write (data, size);
        out.writeByte (0);
    }
    rig->load (wrapped.getData(), (int) wrapped.getSize());
    rig->checkAudio();
    return 0;
}
