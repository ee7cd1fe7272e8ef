// The 31 host parameters and the saved-state blob, including damaged blobs.
#include "engine/CorvantaProcessor.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
const juce::String times = juce::String::fromUTF8 ("\xc3\x97");

struct ParamRow
{
    juce::String id, name;
    bool isSwitch;
    float start, end, interval, skew, defaultValue;
};

std::vector<ParamRow> expectedParameters()
{
    std::vector<ParamRow> rows;
    for (int i = 0; i < 7; ++i)
    {
        const auto prefix = "slot" + juce::String (i) + "_";
        const auto number = juce::String (i + 1);
        rows.push_back ({ prefix + "enabled", "Slot " + number + " Enable", true, 0, 1, 1, 1, 1 });
        rows.push_back ({ prefix + "blend", "Slot " + number + " Blend", false, 0, 1, 0.01f, 1, 1 });
        rows.push_back ({ prefix + "trim", "Slot " + number + " Trim", false, -18, 18, 0.1f, 1, 0 });
    }
    rows.push_back ({ "output_gain", "Output Gain", false, -18, 18, 0.1f, 1, 0 });
    rows.push_back ({ "pre_gain", "Pre Gain", false, -18, 18, 0.1f, 1, 0 });
    rows.push_back ({ "attack_mult", "Attack " + times, false, 0.25f, 4, 0.01f, 0.5f, 1 });
    rows.push_back ({ "release_mult", "Release " + times, false, 0.25f, 4, 0.01f, 0.5f, 1 });
    rows.push_back ({ "pre_hpf", "Pre HPF", false, 20, 500, 1, 0.4f, 20 });
    rows.push_back ({ "pre_lpf", "Pre LPF", false, 2000, 20000, 10, 0.4f, 20000 });
    rows.push_back ({ "post_hpf", "Post HPF", false, 20, 500, 1, 0.4f, 20 });
    rows.push_back ({ "post_lpf", "Post LPF", false, 2000, 20000, 10, 0.4f, 20000 });
    rows.push_back ({ "mix", "Mix", false, 0, 1, 0.01f, 1, 1 });
    rows.push_back ({ "deharsh", "DeHarsh", false, 0, 1, 0.01f, 1, 0 });
    return rows;
}

std::vector<float> snapshot (CorvantaProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

juce::MemoryBlock saveState (CorvantaProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// A processor with every parameter away from its default, so a restore that changes anything shows.
void scatterParameters (CorvantaProcessor& p, juce::Random& random)
{
    for (auto* param : p.getParameters())
    {
        const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (param) != nullptr;
        param->setValueNotifyingHost (isSwitch ? (float) random.nextBool() : 0.05f + 0.9f * random.nextFloat());
    }
}

juce::MemoryBlock blobFrom (const juce::String& xmlText, std::optional<juce::uint32> count = std::nullopt)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.write ("VC2!", 4);
    const auto utf8 = xmlText.toRawUTF8();
    const auto length = (int) std::strlen (utf8);
    out.writeInt ((int) count.value_or ((juce::uint32) length + 1));
    out.write (utf8, (size_t) length);
    out.writeByte (0);
    out.flush();
    return blob;
}

TEST (Parameters, HostOrderIdsNamesRangesAndDefaults)
{
    CorvantaProcessor p;
    const auto expected = expectedParameters();
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 31);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& row = expected[i];
        SCOPED_TRACE (row.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), row.id);
        EXPECT_EQ (param->getName (100), row.name);
        EXPECT_EQ (param->getLabel(), "");
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FALSE (param->isMetaParameter());
        EXPECT_EQ (param->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr, row.isSwitch);

        if (! row.isSwitch)
        {
            const auto& range = param->getNormalisableRange();
            EXPECT_EQ (range.start, row.start);
            EXPECT_EQ (range.end, row.end);
            EXPECT_EQ (range.interval, row.interval);
            EXPECT_EQ (range.skew, row.skew);
            EXPECT_FALSE (range.symmetricSkew);
        }
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

TEST (Parameters, DefaultsSitWhereTheHostExpectsThem)
{
    CorvantaProcessor p;
    struct Row { const char* id; float normalised; };
    const Row rows[] = {
        { "attack_mult", 0.4472136f }, { "release_mult", 0.4472136f },
        { "pre_hpf", 0.0f }, { "post_hpf", 0.0f }, { "pre_lpf", 1.0f }, { "post_lpf", 1.0f },
        { "slot0_trim", 0.5f }, { "slot6_trim", 0.5f }, { "pre_gain", 0.5f }, { "output_gain", 0.5f },
        { "slot3_enabled", 1.0f }, { "mix", 1.0f }, { "deharsh", 0.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        EXPECT_NEAR (p.valueTreeState.getParameter (row.id)->getValue(), row.normalised, 1.0e-6f);
    }
}

TEST (Parameters, CachedPointersAreTheParametersRawValues)
{
    CorvantaProcessor p;
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (p.slotParams[(size_t) i].enabled, p.valueTreeState.getRawParameterValue ("slot" + juce::String (i) + "_enabled"));
        EXPECT_EQ (p.slotParams[(size_t) i].blend, p.valueTreeState.getRawParameterValue ("slot" + juce::String (i) + "_blend"));
        EXPECT_EQ (p.slotParams[(size_t) i].trim, p.valueTreeState.getRawParameterValue ("slot" + juce::String (i) + "_trim"));
    }
    const std::pair<std::atomic<float>*, const char*> globals[] = {
        { p.preGainParam, "pre_gain" }, { p.outputGainParam, "output_gain" }, { p.attackMultParam, "attack_mult" },
        { p.releaseMultParam, "release_mult" }, { p.preHpfParam, "pre_hpf" }, { p.preLpfParam, "pre_lpf" },
        { p.postHpfParam, "post_hpf" }, { p.postLpfParam, "post_lpf" }, { p.mixParam, "mix" }, { p.deharshParam, "deharsh" },
    };
    for (const auto& [pointer, id] : globals)
    {
        SCOPED_TRACE (id);
        EXPECT_NE (pointer, nullptr);
        EXPECT_EQ (pointer, p.valueTreeState.getRawParameterValue (id));
    }
}

TEST (SavedState, BlobIsWrappedXmlOfPlainValues)
{
    CorvantaProcessor p;
    p.valueTreeState.getParameter ("slot4_enabled")->setValueNotifyingHost (0.0f);
    p.valueTreeState.getParameter ("pre_lpf")->setValueNotifyingHost (
        p.valueTreeState.getParameterRange ("pre_lpf").convertTo0to1 (5000.0f));

    const auto blob = saveState (p);
    ASSERT_GE (blob.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (blob.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    EXPECT_EQ (xml->getNumChildElements(), 31);
    EXPECT_FALSE (juce::String::fromUTF8 (bytes + 8).containsChar ('\n'));

    auto valueOf = [&] (const char* id) { return xml->getChildByAttribute ("id", id)->getStringAttribute ("value"); };
    EXPECT_EQ (valueOf ("slot4_enabled").getFloatValue(), 0.0f);
    EXPECT_EQ (valueOf ("slot0_enabled").getFloatValue(), 1.0f);
    EXPECT_EQ (valueOf ("pre_lpf").getFloatValue(), 5000.0f);
    EXPECT_EQ (valueOf ("pre_hpf").getFloatValue(), 20.0f);
}

TEST (SavedState, RoundTripRestoresEveryValueAndLeavesSoloAlone)
{
    juce::Random random (42);
    CorvantaProcessor source;
    scatterParameters (source, random);
    for (int i = 0; i < 7; i += 2)
        source.getParameters()[i * 3]->setValueNotifyingHost (0.0f); // some switches off
    const auto expected = snapshot (source);

    CorvantaProcessor target;
    target.slotSolo[3] = true;
    const auto blob = saveState (source);
    target.setStateInformation (blob.getData(), (int) blob.getSize());

    const auto restored = snapshot (target);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("parameter " + std::to_string (i));
        EXPECT_NEAR (restored[i], expected[i], 1.0e-6f);
    }
    EXPECT_EQ (target.getParameters()[0]->getValue(), 0.0f);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (target.slotSolo[i].load(), i == 3);

    source.slotSolo[1] = true;
    EXPECT_EQ (saveState (source), blob) << "solo flags are never saved";
}

TEST (SavedState, RootTagIsComparedWithoutLetterCase)
{
    CorvantaProcessor source;
    source.valueTreeState.getParameter ("mix")->setValueNotifyingHost (0.3f);
    auto text = juce::String::fromUTF8 (static_cast<const char*> (saveState (source).getData()) + 8);
    text = text.replace ("<Parameters", "<PARAMETERS").replace ("</Parameters>", "</PARAMETERS>");

    CorvantaProcessor target;
    const auto blob = blobFrom (text);
    target.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_NEAR (target.valueTreeState.getParameter ("mix")->getValue(), 0.3f, 1.0e-6f);
}

TEST (SavedState, CountLargerThanTheDataParsesWhatIsThere)
{
    CorvantaProcessor source;
    source.valueTreeState.getParameter ("deharsh")->setValueNotifyingHost (0.7f);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (saveState (source).getData()) + 8);

    CorvantaProcessor target;
    const auto blob = blobFrom (text, 1 << 20);
    target.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_NEAR (target.valueTreeState.getParameter ("deharsh")->getValue(), 0.7f, 1.0e-6f);
}

TEST (SavedState, DamagedBlobsChangeNothing)
{
    CorvantaProcessor good;
    good.valueTreeState.getParameter ("mix")->setValueNotifyingHost (0.2f);
    const auto goodBlob = saveState (good);
    const auto goodText = juce::String::fromUTF8 (static_cast<const char*> (goodBlob.getData()) + 8);

    auto withHeader = [] (const char* header, const juce::MemoryBlock& blob)
    {
        juce::MemoryBlock copy (blob);
        std::memcpy (copy.getData(), header, 4);
        return copy;
    };

    struct Row { const char* name; juce::MemoryBlock blob; };
    const Row rows[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (goodBlob.getData(), 8) },
        { "no VC2! header", withHeader ("VC3!", goodBlob) },
        { "plain XML text", juce::MemoryBlock (goodText.toRawUTF8(), goodText.getNumBytesAsUTF8()) },
        { "count of zero", blobFrom (goodText, 0) },
        { "count with its top bit set", blobFrom (goodText, 0x80000010u) },
        { "text that does not parse", blobFrom ("<Parameters><PARAM id=\"mix\" value=") },
        { "not XML at all", blobFrom ("just some words") },
        { "another root tag", blobFrom (goodText.replace ("Parameters", "Settings")) },
        { "a similar root tag", blobFrom (goodText.replace ("Parameters", "Parameter")) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::Random random (7);
        CorvantaProcessor p;
        scatterParameters (p, random);
        const auto before = snapshot (p);
        p.setStateInformation (row.blob.getData(), (int) row.blob.getSize());
        EXPECT_EQ (snapshot (p), before);
    }
}

TEST (SavedState, NonFiniteValuesKeepTheCurrentSetting)
{
    CorvantaProcessor p;
    p.valueTreeState.getParameter ("mix")->setValueNotifyingHost (0.4f);
    p.valueTreeState.getParameter ("pre_gain")->setValueNotifyingHost (0.6f);
    const auto blob = blobFrom ("<Parameters><PARAM id=\"mix\" value=\"nan\"/><PARAM id=\"pre_gain\" value=\"-inf\"/>"
                                "<PARAM id=\"deharsh\" value=\"0.5\"/></Parameters>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_NEAR (p.valueTreeState.getParameter ("mix")->getValue(), 0.4f, 1.0e-6f);
    EXPECT_NEAR (p.valueTreeState.getParameter ("pre_gain")->getValue(), 0.6f, 1.0e-6f);
    EXPECT_NEAR (p.valueTreeState.getParameter ("deharsh")->getValue(), 0.5f, 1.0e-6f);
    for (auto* raw : { p.mixParam, p.preGainParam })
        EXPECT_TRUE (std::isfinite (raw->load()));
}

TEST (SavedState, FuzzedBlobsNeverCrashOrLeaveAParameterOutsideItsRange)
{
    CorvantaProcessor reference;
    juce::Random scatter (99);
    scatterParameters (reference, scatter);
    const auto goodBlob = saveState (reference);

    juce::Random random (20261221);
    CorvantaProcessor p;
    for (int round = 0; round < 4000; ++round)
    {
        juce::MemoryBlock blob;
        if (round % 4 == 0)
        {
            // Random bytes, sometimes behind a plausible header.
            blob.setSize ((size_t) random.nextInt (200));
            random.fillBitsRandomly (blob.getData(), blob.getSize());
            if (blob.getSize() >= 8 && random.nextBool())
                std::memcpy (blob.getData(), "VC2!", 4);
        }
        else
        {
            blob = goodBlob;
            const int mutations = 1 + random.nextInt (8);
            for (int m = 0; m < mutations; ++m)
            {
                auto* bytes = static_cast<juce::uint8*> (blob.getData());
                const auto at = (size_t) random.nextInt ((int) blob.getSize());
                switch (random.nextInt (3))
                {
                    case 0: bytes[at] = (juce::uint8) random.nextInt (256); break;
                    case 1: bytes[at] ^= (juce::uint8) (1 << random.nextInt (8)); break;
                    default: blob.setSize (at); break; // truncate
                }
                if (blob.getSize() == 0)
                    break;
            }
        }

        p.setStateInformation (blob.getData(), (int) blob.getSize());

        for (auto* param : p.getParameters())
        {
            const float v = param->getValue();
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << "round " << round;
        }
    }

    // A good blob still restores exactly after all of that.
    p.setStateInformation (goodBlob.getData(), (int) goodBlob.getSize());
    EXPECT_EQ (saveState (p), goodBlob);
}
} // namespace
