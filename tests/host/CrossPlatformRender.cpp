/*
 * Builds deterministic test signals, runs them through the hosted plug-in under a fixed table of
 * settings and stores the raw samples, so that two builds can be compared bit for bit. The table
 * drives both the file writer and the comparing test, which each go through the same render
 * function. For each case, parameters and bus layout are set on a fresh instance before it is
 * prepared; only then is audio processed. An empty result stands for failure throughout.
 */
#include "host/CrossPlatformRender.h"

#include "host/PluginHost.h"

#include <cmath>

namespace
{
const double twoPi = 6.283185307179586476925286766559;

// Kick and snare-like hits at 120 bpm: decaying low sines under noise bursts.
juce::AudioBuffer<float> drumLike (int numSamples, double rate)
{
    juce::AudioBuffer<float> b (2, numSamples);
    // The fixed seed repeats the same noise on every run. Each frame draws left, then right, so
    // reordering the draws changes the signal.
    juce::Random random (7);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        // Position within the half-second beat, from 0 to 1. At t = 0.75 s it is 0.5, and the
        // second half of each second makes that hit a snare.
        const double beat = std::fmod (t * 2.0, 1.0);
        const bool snare = std::fmod (t, 1.0) >= 0.5;
        // Falls from 110 Hz towards 50 Hz; 50 ms into a hit, beat is 0.1 and the pitch about 53
        // Hz.
        const double pitch = 50.0 + 60.0 * std::exp (-beat * 30.0);
        const double body = snare ? 0.0 : 0.7 * std::exp (-beat * 18.0) * std::sin (twoPi * pitch * t);
        const double noiseEnv = (snare ? 0.45 : 0.08) * std::exp (-beat * 25.0);
        b.setSample (0, i, (float) (body + noiseEnv * (random.nextFloat() * 2.0f - 1.0f)));
        b.setSample (1, i, (float) (body + noiseEnv * (random.nextFloat() * 2.0f - 1.0f)));
    }
    return b;
}

// A logarithmic sweep from 30 Hz to 15 kHz (or near Nyquist) at half scale, the same on both channels.
juce::AudioBuffer<float> sweep (int numSamples, double rate)
{
    juce::AudioBuffer<float> b (2, numSamples);
    // At 22050 Hz the top is 9922.5 Hz; from 33.4 kHz upwards the 15 kHz limit applies.
    const double f0 = 30.0, f1 = juce::jmin (15000.0, 0.45 * rate), duration = numSamples / rate;
    const double k = std::log (f1 / f0);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / rate;
        // The integral of f0 * exp(k * t / duration), so the frequency glides without phase jumps.
        const double phase = twoPi * f0 * duration / k * (std::exp (k * t / duration) - 1.0);
        b.setSample (0, i, (float) (0.5 * std::sin (phase)));
        b.setSample (1, i, (float) (0.5 * std::sin (phase)));
    }
    return b;
}

std::vector<std::pair<const char*, float>> everySlotOff()
{
    // Cases keep these bare pointers, so the text must outlive the call, as string literals do.
    static const char* names[] = { "Slot 1 Enable", "Slot 2 Enable", "Slot 3 Enable", "Slot 4 Enable",
                                   "Slot 5 Enable", "Slot 6 Enable", "Slot 7 Enable" };
    std::vector<std::pair<const char*, float>> off;
    for (auto* n : names)
        off.push_back ({ n, 0.0f });
    return off;
}
} // namespace

const std::vector<RenderCase>& renderCases()
{
    // Names double as file names, so they must be unique and the same in both builds.
    static const std::vector<RenderCase> cases = {
        { "music-44k1-defaults", 44100.0, 512, 2, 0, {} },
        { "music-48k-driven", 48000.0, 256, 2, 0, { { "Pre Gain", 0.8f }, { "DeHarsh", 0.7f }, { "Slot 3 Blend", 0.3f }, { "Output Gain", 0.4f } } },
        { "drums-96k-fast", 96000.0, 128, 2, 1, { { "Attack \xc3\x97", 0.1f }, { "Release \xc3\x97", 0.9f }, { "Slot 5 Trim", 0.8f } } },
        { "drums-44k1-odd-blocks", 44100.0, 333, 2, 1, { { "Slot 2 Enable", 0.0f }, { "Slot 6 Enable", 0.0f }, { "Mix", 0.6f } } },
        { "sweep-22k05-filters", 22050.0, 64, 2, 2, { { "Pre HPF", 0.5f }, { "Post LPF", 0.3f }, { "Slot 7 Trim", 0.2f } } },
        { "music-88k2-blends", 88200.0, 1024, 2, 0, { { "Slot 1 Blend", 0.2f }, { "Slot 4 Blend", 0.9f }, { "Pre LPF", 0.5f }, { "Post HPF", 0.3f } } },
        { "music-32k-mono-drive", 32000.0, 200, 1, 0, { { "Pre Gain", 0.9f }, { "Slot 2 Trim", 0.7f }, { "DeHarsh", 1.0f } } },
        { "drums-48k-mono-slow", 48000.0, 512, 1, 1, { { "Attack \xc3\x97", 0.9f }, { "Release \xc3\x97", 0.2f } } },
        { "music-48k-slots-off", 48000.0, 256, 2, 0, everySlotOff() },
        { "drums-96k-slots-off", 96000.0, 480, 2, 1, everySlotOff() },
        { "sweep-44k1-mono-slots-off", 44100.0, 256, 1, 2, everySlotOff() },
    };
    return cases;
}

std::vector<float> renderCase (const RenderCase& c)
{
    auto plugin = loadHostedPlugin (c.rate, c.blockSize, false);
    if (plugin == nullptr)
        return {};

    // Set before activation, so nothing ramps from its default.
    for (const auto& [name, value] : c.parameters)
        for (auto* p : plugin->getParameters())
            if (p->getName (100) == juce::String::fromUTF8 (name))
                p->setValueNotifyingHost (value);

    // The layout has to be settled before prepareToPlay.
    if (c.channels == 1)
    {
        const auto mono = juce::AudioChannelSet::mono();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (mono);
        layout.outputBuses.add (mono);
        if (! plugin->setBusesLayout (layout))
            return {};
    }

    plugin->prepareToPlay (c.rate, c.blockSize);
    pumpMessages (100);

    const int numSamples = (int) (2.0 * c.rate);
    auto input = c.signal == 0 ? musicLike (numSamples, c.rate)
               : c.signal == 1 ? drumLike (numSamples, c.rate)
                               : sweep (numSamples, c.rate);
    // Keeps the existing samples; a mono case retains just the first channel.
    input.setSize (c.channels, numSamples, true);
    const auto output = processInBlocks (*plugin, input, c.blockSize);

    // Frame by frame: in stereo, frame 3 of channel 1 lands at index 7.
    std::vector<float> interleaved ((size_t) numSamples * (size_t) c.channels);
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < c.channels; ++ch)
            interleaved[(size_t) i * (size_t) c.channels + (size_t) ch] = output.getSample (ch, i);
    return interleaved;
}

bool writeRenders (const juce::File& dir)
{
    if (! dir.createDirectory())
        return false;
    for (const auto& c : renderCases())
    {
        const auto samples = renderCase (c);
        // Stops at the first failure; files already written stay in the folder.
        if (samples.empty())
            return false;
        const auto file = dir.getChildFile (juce::String (c.name) + ".f32");
        if (! file.replaceWithData (samples.data(), samples.size() * sizeof (float)))
            return false;
    }
    return true;
}
