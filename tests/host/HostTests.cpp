// Loads the built corvanta.vst3 through JUCE's own VST3 hosting, as a DAW would, and checks what a host
// sees: identity, parameters, buses, latency and saved state.
#include "common/HostileStateBlobs.h"
#include "host/PluginHost.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{
// The escaped bytes form one UTF-8 character. They go through fromUTF8 because juce::String's
// plain char constructor expects ASCII and would not join them.
const juce::String times = juce::String::fromUTF8 ("\xc3\x97");

// The host keeps the component's own blob (JUCE's wrapper, then the VST3 wrapper's private data)
// base64-encoded under "IComponent".
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;
    if (head != nullptr && head->getChildByName ("IComponent") != nullptr)
        component.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText());
    return component;
}

// Hands a component blob to the loaded plug-in's component as a host's project would.
void handOverComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& componentState)
{
    juce::XmlElement wrapped ("VST3PluginState");
    wrapped.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (wrapped, blob);
    plugin.setStateInformation (blob.getData(), (int) blob.getSize());
    pumpMessages (20);
}

// The plug-in's own state text at the head of a component blob.
juce::String stateTextOf (const juce::MemoryBlock& component)
{
    const auto* bytes = static_cast<const char*> (component.getData());
    return component.getSize() < 8 ? juce::String()
                                   : juce::String::fromUTF8 (bytes + 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));
}

std::vector<float> valuesOf (juce::AudioPluginInstance& plugin)
{
    std::vector<float> v;
    for (auto* p : plugin.getParameters())
        v.push_back (p->getValue());
    return v;
}

// A loaded instance with its 31 parameters away from their defaults, so a restore that changes anything shows.
std::unique_ptr<juce::AudioPluginInstance> loadScattered (int seed)
{
    auto plugin = loadHostedPlugin (44100.0, 512);
    if (plugin != nullptr)
    {
        juce::Random random (seed);
        for (int i = 0; i < 31; ++i)
            plugin->getParameters()[i]->setValueNotifyingHost (0.1f + 0.8f * random.nextFloat());
    }
    return plugin;
}

TEST (HostLoad, DescriptionNamesTheVendorAndVersion)
{
    const auto description = hostedPluginDescription();
    EXPECT_EQ (description.name, "corvanta");
    EXPECT_EQ (description.descriptiveName, "corvanta");
    EXPECT_EQ (description.manufacturerName, "TavoBrennick");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST (HostLoad, ParametersAppearInHostOrderWithTheirNamesAndDefaults)
{
    auto plugin = loadHostedPlugin (44100.0, 512);
    ASSERT_NE (plugin, nullptr);

    struct Expected { juce::String name; float normalisedDefault; };
    // An entry's index is its host position. Slot i fills 3(i - 1) to 3(i - 1) + 2, so slot 7 ends
    // at 20, Output Gain is 21 and Mix is 29, the index HostAudioTests relies on. Reordering
    // parameters breaks both places.
    std::vector<Expected> expected;
    for (int i = 1; i <= 7; ++i)
    {
        expected.push_back ({ "Slot " + juce::String (i) + " Enable", 1.0f });
        expected.push_back ({ "Slot " + juce::String (i) + " Blend", 1.0f });
        expected.push_back ({ "Slot " + juce::String (i) + " Trim", 0.5f });
    }
    // A skewed range normalises as ((value - min) / (max - min)) ^ skew, here (0.75 / 3.75) ^ 0.5
    // = 0.447.
    const float unitSkewed = std::sqrt (0.2f); // 1.0 on 0.25..4 with skew 0.5
    expected.push_back ({ "Output Gain", 0.5f });
    expected.push_back ({ "Pre Gain", 0.5f });
    expected.push_back ({ "Attack " + times, unitSkewed });
    expected.push_back ({ "Release " + times, unitSkewed });
    expected.push_back ({ "Pre HPF", 0.0f });
    expected.push_back ({ "Pre LPF", 1.0f });
    expected.push_back ({ "Post HPF", 0.0f });
    expected.push_back ({ "Post LPF", 1.0f });
    expected.push_back ({ "Mix", 1.0f });
    expected.push_back ({ "DeHarsh", 0.0f });

    const auto& params = plugin->getParameters();
    // An ASSERT, because the loop and params[31] below use the entries without a null check.
    ASSERT_EQ (params.size(), 32) << "31 parameters and the wrapper's own bypass";

    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("host parameter " + std::to_string (i + 1));
        auto* p = params[(int) i];
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_NEAR (p->getDefaultValue(), expected[i].normalisedDefault, 1.0e-4f);
        // The current value is compared as well as the default, so a fresh instance must also
        // start at its defaults.
        EXPECT_NEAR (p->getValue(), expected[i].normalisedDefault, 1.0e-4f);
        EXPECT_TRUE (p->isAutomatable());
    }

    // The wrapper's bypass follows the plug-in's own parameters, which occupy 0 to 30.
    auto* bypass = params[31];
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

TEST (HostLoad, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    // Asked before activation, the hosted instance passes the question on to the plug-in itself.
    auto plugin = loadHostedPlugin (48000.0, 256, false);
    ASSERT_NE (plugin, nullptr);

    using Set = juce::AudioChannelSet;
    struct Row { const char* name; Set in, out; bool accepted; };
    const Row rows[] = {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "quad to quad", Set::quadraphonic(), Set::quadraphonic(), false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.in);
        layout.outputBuses.add (row.out);
        // This only asks the question and does not apply the layout, so one instance can serve
        // every row.
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), row.accepted);
    }
}

TEST (HostLoad, ReportsOversamplingLatencyOnlyUpTo50kHz)
{
    // Each rate gets a fresh, prepared instance, whose latency has already reached the host side.
    // A failed load gives -1, which cannot be mistaken for the genuine 0 expected at 96 kHz.
    auto latencyAt = [] (double rate)
    {
        auto plugin = loadHostedPlugin (rate, 512);
        return plugin == nullptr ? -1 : plugin->getLatencySamples();
    };

    const int at44 = latencyAt (44100.0);
    const int at48 = latencyAt (48000.0);
    const int at96 = latencyAt (96000.0);
    EXPECT_GT (at44, 0);
    EXPECT_EQ (at48, at44) << "the 2x stage's latency is in host samples, whatever the rate";
    EXPECT_EQ (at96, 0);
}

TEST (HostLoad, StateSavedFromOneInstanceRestoresIntoAnother)
{
    auto source = loadHostedPlugin (44100.0, 512);
    auto target = loadHostedPlugin (44100.0, 512);
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    const auto& params = source->getParameters();
    juce::Random random (1234);
    std::vector<float> written;
    for (int i = 0; i < 31; ++i)
    {
        // Switches go off, everything else somewhere away from its default.
        const bool isSwitch = i < 21 && i % 3 == 0;
        const float value = isSwitch ? 0.0f : 0.1f + 0.8f * random.nextFloat();
        params[i]->setValueNotifyingHost (value);
        written.push_back (params[i]->getValue());
    }

    // The wrapper's own bypass travels in its trailer after the plug-in's state.
    source->getParameters()[31]->setValueNotifyingHost (1.0f);

    juce::MemoryBlock blob;
    source->getStateInformation (blob);
    ASSERT_GT (blob.getSize(), 9u);
    target->setStateInformation (blob.getData(), (int) blob.getSize());

    const auto& restored = target->getParameters();
    for (int i = 0; i < 31; ++i)
    {
        // Plain values snap to their parameter's interval; the coarsest (0.01 of 0..1) bounds the difference.
        SCOPED_TRACE ("host parameter " + std::to_string (i + 1));
        EXPECT_NEAR (restored[i]->getValue(), written[(size_t) i], 0.0051f);
        if (i < 21 && i % 3 == 0)
            EXPECT_EQ (restored[i]->getValue(), 0.0f);
    }
    EXPECT_EQ (restored[31]->getValue(), 1.0f) << restored[31]->getName (100);
}
// The blobs that hung or crashed a host, handed to the loaded plug-in's component as a host's project
// would: each returns, and every parameter keeps its value.
TEST (HostLoad, HostileStateBlobsChangeNothing)
{
    auto plugin = loadScattered (77);
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();

    auto values = [&] { return valuesOf (*plugin); };

    // Restoring the host's own state once leaves the host's values as the plug-in snapped them.
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    pumpMessages (20);
    const auto before = values();
    const auto stateText = stateTextOf (componentStateOf (*plugin));
    ASSERT_TRUE (stateText.contains ("<Parameters")) << stateText;
    auto handOver = [&] (const juce::MemoryBlock& componentState) { handOverComponentState (*plugin, componentState); };

    for (const auto& row : hostilestate::fromTheAttack (stateText))
    {
        SCOPED_TRACE (row.name);
        handOver (row.blob);

        const auto after = values();
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR (after[i], before[i], 1.0e-6f) << "host parameter " << i + 1;
    }

    // The same road does reach the plug-in: its own state with another mix loads.
    auto xml = juce::parseXML (stateText);
    ASSERT_NE (xml, nullptr);
    xml->getChildByAttribute ("id", "mix")->setAttribute ("value", 0.25);
    handOver (hostilestate::wrap (xml->toString (juce::XmlElement::TextFormat().singleLine()).toStdString()));
    EXPECT_NEAR (params[29]->getValue(), 0.25f, 1.0e-6f) << params[29]->getName (100);
}

// The VST3 wrapper appends its own private data to the plug-in's state: 8 zero bytes, a value tree (its
// bypass), the tree's size in 64 bits and "JUCEPrivateData". A size that does not fit the state changes
// nothing; a private tree larger than the wrapper's own is not read, and the plug-in still gets exactly
// the bytes before the trailer.
TEST (HostLoad, PrivateDataTrailersThatDoNotFitChangeNothing)
{
    auto plugin = loadScattered (91);
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();

    // The host's own blob, restored once so that the values are as the plug-in snapped them.
    const auto original = componentStateOf (*plugin);
    handOverComponentState (*plugin, original);
    const auto before = valuesOf (*plugin);
    ASSERT_EQ (before.size(), 32u);
    ASSERT_EQ (before[31], 0.0f) << "bypass";

    auto xml = juce::parseXML (stateTextOf (original));
    ASSERT_NE (xml, nullptr);
    xml->getChildByAttribute ("id", "mix")->setAttribute ("value", 0.25);
    const auto pluginState = hostilestate::wrap (xml->toString (juce::XmlElement::TextFormat().singleLine()).toStdString());

    auto treeBytes = [] (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    };
    // Each level a one-letter type, no properties and one child; written by hand, as JUCE's own writer
    // recurses too.
    auto nested = [] (int levels)
    {
        juce::MemoryOutputStream out;
        for (int i = 0; i < levels; ++i)
        {
            out.write ("a", 2);
            out.writeCompressedInt (0);
            out.writeCompressedInt (i + 1 < levels ? 1 : 0);
        }
        return out.getMemoryBlock();
    };
    auto withTrailer = [&] (const juce::MemoryBlock& privateData, std::optional<juce::uint64> declaredSize)
    {
        juce::MemoryOutputStream out;
        out.write (pluginState.getData(), pluginState.getSize());
        out.writeInt64 (0);
        out.write (privateData.getData(), privateData.getSize());
        out.writeInt64 ((juce::int64) declaredSize.value_or (privateData.getSize()));
        out << "JUCEPrivateData";
        return out.getMemoryBlock();
    };

    juce::ValueTree bypassOn ("JUCEPrivateData");
    bypassOn.setProperty ("Bypass", true, nullptr);
    const auto genuine = treeBytes (bypassOn);
    const auto total = (juce::uint64) withTrailer (genuine, std::nullopt).getSize();
    const auto largestThatFits = total - 31;

    struct Row { const char* name; juce::MemoryBlock blob; bool pluginStateLoads; float bypass; };
    const Row rows[] = {
        { "a genuine trailer with the bypass on", withTrailer (genuine, std::nullopt), true, 1.0f },
        { "a size of 2^63 + 1", withTrailer (genuine, (1ull << 63) + 1), false, 0.0f },
        { "a size of 2^32 - 1", withTrailer (genuine, (1ull << 32) - 1), false, 0.0f },
        { "a size of 2^64 - 2^30", withTrailer (genuine, 0ull - (1ull << 30)), false, 0.0f },
        { "a size a megabyte before the start", withTrailer (genuine, total - 23 + (1ull << 20)), false, 0.0f },
        { "a size that would hand the plug-in 3,500 bytes too many", withTrailer (genuine, 0ull - 3500), false, 0.0f },
        { "a size one byte larger than fits", withTrailer (genuine, largestThatFits + 1), false, 0.0f },
        { "a private tree 60,000 deep", withTrailer (nested (60000), std::nullopt), true, 0.0f },
        { "a private tree as deep as 4 KiB holds", withTrailer (nested (819), std::nullopt), true, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        handOverComponentState (*plugin, original);
        ASSERT_EQ (valuesOf (*plugin), before);

        handOverComponentState (*plugin, row.blob);
        auto expected = before;
        if (row.pluginStateLoads)
            expected[29] = 0.25f;
        expected[31] = row.bypass;

        const auto after = valuesOf (*plugin);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_NEAR (after[i], expected[i], 1.0e-6f) << params[(int) i]->getName (100);
    }
}
} // namespace
