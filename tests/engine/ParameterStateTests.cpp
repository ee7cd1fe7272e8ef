// The 31 host parameters and the saved-state blob, including damaged blobs.
#include "engine/CorvantaProcessor.h"
#include "engine/SavedState.h"
#include "common/HostileStateBlobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace
{
// These tests pin two contracts of the processor: the parameter list a host sees, and the byte
// format in which settings are saved and read back. Most follow one path: put parameters at known
// values, save or build a blob, hand it to setStateInformation, then compare normalised snapshots
// or a second save with what was expected. Damaged input must leave every value alone, while
// loadable input must settle into a state that saves to identical bytes again. The helpers below
// build the blobs by hand, so the header, the count and the text can each be made wrong
// separately.
const juce::String times = juce::String::fromUTF8 ("\xc3\x97");

// One expected parameter. The range fields and the default are in plain units such as dB or Hz,
// not the 0 to 1 scale a host uses.
struct ParamRow
{
    juce::String id, name;
    bool isSwitch;
    float start, end, interval, skew, defaultValue;
};

// The rows stand in host order, because the test compares row i with the processor's parameter i.
// Seven slots of three rows plus ten global rows give 31, and the enable switch of slot i lands at
// index 3 * i, which the round-trip test relies on.
std::vector<ParamRow> expectedParameters()
{
    std::vector<ParamRow> rows;
    for (int i = 0; i < 7; ++i)
    {
        const auto prefix = "slot" + juce::String (i) + "_";
        const auto number = juce::String (i + 1);
        // Ids count slots from 0 and display names from 1, so slot0_enabled is shown as "Slot 1
        // Enable".
        rows.push_back ({ prefix + "enabled", "Slot " + number + " Enable", true, 0, 1, 1, 1, 1 });
        rows.push_back ({ prefix + "blend", "Slot " + number + " Blend", false, 0, 1, 0.01f, 1, 1 });
        rows.push_back ({ prefix + "trim", "Slot " + number + " Trim", false, -18, 18, 0.1f, 1, 0 });
    }
    rows.push_back ({ "output_gain", "Output Gain", false, -18, 18, 0.1f, 1, 0 });
    rows.push_back ({ "pre_gain", "Pre Gain", false, -18, 18, 0.1f, 1, 0 });
    // With a skew of 0.5 the default of 1 sits at sqrt ((1 - 0.25) / 3.75) = sqrt (0.2), about
    // 0.447 of the host's travel.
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

// Normalised values in host order. Two snapshots can be compared index by index, or with == where
// not a single bit may change.
std::vector<float> snapshot (CorvantaProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

// Also called for its effect on the processor alone, with the returned blob dropped.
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
        // A switch gets exactly 0 or 1. Anything else lands between 0.05 and 0.95, clear of both
        // ends of its range, so a value that was reset or clamped to an end stands out. A switch
        // may still draw its default.
        const bool isSwitch = dynamic_cast<juce::AudioParameterBool*> (param) != nullptr;
        param->setValueNotifyingHost (isSwitch ? (float) random.nextBool() : 0.05f + 0.9f * random.nextFloat());
    }
}

// JUCE's wrapper around raw text bytes, with the count given or the right one.
juce::MemoryBlock blobFromBytes (const std::string& text, std::optional<juce::uint32> count = std::nullopt)
{
    // The wrapper is four header bytes, a four-byte little-endian count, the text and a closing
    // zero. An explicit count replaces only bytes 4 to 7, so the text keeps its real length and
    // the two can disagree.
    auto blob = hostilestate::wrap (text);
    if (count.has_value())
    {
        // Does nothing on a little-endian machine and swaps the bytes on a big-endian one, so the
        // stored count reads the same on both.
        const auto littleEndian = juce::ByteOrder::swapIfBigEndian (*count);
        std::memcpy (static_cast<char*> (blob.getData()) + 4, &littleEndian, sizeof (littleEndian));
    }
    return blob;
}

// For text without zero bytes or malformed UTF-8; rows that need either pass raw bytes to
// blobFromBytes.
juce::MemoryBlock blobFrom (const juce::String& xmlText, std::optional<juce::uint32> count = std::nullopt)
{
    return blobFromBytes (xmlText.toStdString(), count);
}

// Skips the 8 bytes of header and count and leaves out the closing zero, hence size - 9. The blob
// must therefore be at least 9 bytes long.
juce::String textOf (const juce::MemoryBlock& blob)
{
    return juce::String::fromUTF8 (static_cast<const char*> (blob.getData()) + 8, (int) blob.getSize() - 9);
}

TEST (Parameters, HostOrderIdsNamesRangesAndDefaults)
{
    CorvantaProcessor p;
    const auto expected = expectedParameters();
    const auto& params = p.getParameters();
    // Stops the test here on a mismatch, since the loop below indexes this list by the expected
    // rows.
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
        // Checked in both directions: a switch must be a bool parameter, and a continuous one must
        // not be.
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr, row.isSwitch);

        // Switches skip the range comparison; their default is still checked below.
        if (! row.isSwitch)
        {
            const auto& range = param->getNormalisableRange();
            EXPECT_EQ (range.start, row.start);
            EXPECT_EQ (range.end, row.end);
            EXPECT_EQ (range.interval, row.interval);
            EXPECT_EQ (range.skew, row.skew);
            EXPECT_FALSE (range.symmetricSkew);
        }
        // getDefaultValue is normalised, so it is converted back to plain units before comparing.
        // The raw value on the next line is already plain and shows that a new processor starts at
        // its defaults.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (p.valueTreeState.getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

// The normalised position is ((value - start) / (end - start)) ^ skew. A trim of 0 in -18 to 18
// gives 18 / 36 = 0.5, a high-pass at its start gives 0 and a low-pass at its end gives 1.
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

// Compares addresses, not values. pre_gain and output_gain both default to 0, so two swapped
// pointers would pass a comparison of what they point at.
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
        // The lookup returns null for an id it does not know, so without this check a null pointer
        // and a mistyped id would count as equal.
        EXPECT_NE (pointer, nullptr);
        EXPECT_EQ (pointer, p.valueTreeState.getRawParameterValue (id));
    }
}

TEST (SavedState, BlobIsWrappedXmlOfPlainValues)
{
    CorvantaProcessor p;
    p.valueTreeState.getParameter ("slot4_enabled")->setValueNotifyingHost (0.0f);
    // setValueNotifyingHost takes a normalised value, so 5000 Hz is converted first. The saved
    // text must hold the plain 5000, as checked at the end.
    p.valueTreeState.getParameter ("pre_lpf")->setValueNotifyingHost (
        p.valueTreeState.getParameterRange ("pre_lpf").convertTo0to1 (5000.0f));

    const auto blob = saveState (p);
    // 4 header bytes, 4 count bytes and the closing zero make 9, the smallest size for which the
    // reads below stay inside the blob.
    ASSERT_GE (blob.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (blob.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The count covers the text alone, leaving out the 8 bytes before it and the zero after it.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // Parameters still at their defaults are written too, so a saved state does not depend on what
    // the defaults are when it is loaded.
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
    // i * 3 is the enable switch of slot i, so slots 0, 2, 4 and 6 are off whatever the random
    // scatter drew.
    for (int i = 0; i < 7; i += 2)
        source.getParameters()[i * 3]->setValueNotifyingHost (0.0f); // some switches off
    const auto expected = snapshot (source);

    CorvantaProcessor target;
    // Set before the restore, so the check below shows both that this flag survives and that no
    // other slot gains one.
    target.slotSolo[3] = true;
    const auto blob = saveState (source);
    target.setStateInformation (blob.getData(), (int) blob.getSize());

    const auto restored = snapshot (target);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE ("parameter " + std::to_string (i));
        // The values travel as text in plain units and are normalised again on loading, so a
        // little rounding is allowed.
        EXPECT_NEAR (restored[i], expected[i], 1.0e-6f);
    }
    // Slot 0's switch defaults to on. Finding it off proves the saved 0 was applied rather than
    // skipped.
    EXPECT_EQ (target.getParameters()[0]->getValue(), 0.0f);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ (target.slotSolo[i].load(), i == 3);

    // The blob was taken while this flag was off. Saving again with it on must give the same
    // bytes.
    source.slotSolo[1] = true;
    EXPECT_EQ (saveState (source), blob) << "solo flags are never saved";
}

TEST (SavedState, RootTagIsComparedWithoutLetterCase)
{
    CorvantaProcessor source;
    source.valueTreeState.getParameter ("mix")->setValueNotifyingHost (0.3f);
    auto text = juce::String::fromUTF8 (static_cast<const char*> (saveState (source).getData()) + 8);
    // The start and end tags change together; otherwise the text would be badly formed and refused
    // for that reason instead.
    text = text.replace ("<Parameters", "<PARAMETERS").replace ("</Parameters>", "</PARAMETERS>");

    CorvantaProcessor target;
    const auto blob = blobFrom (text);
    target.setStateInformation (blob.getData(), (int) blob.getSize());
    // The default mix is 1, so 0.3 can only have come from the blob.
    EXPECT_NEAR (target.valueTreeState.getParameter ("mix")->getValue(), 0.3f, 1.0e-6f);
}

TEST (SavedState, DamagedBlobsChangeNothing)
{
    CorvantaProcessor good;
    good.valueTreeState.getParameter ("mix")->setValueNotifyingHost (0.2f);
    const auto goodBlob = saveState (good);
    const auto goodText = juce::String::fromUTF8 (static_cast<const char*> (goodBlob.getData()) + 8);

    // Works on a copy, so the shared good blob stays intact for the other rows.
    auto withHeader = [] (const char* header, const juce::MemoryBlock& blob)
    {
        juce::MemoryBlock copy (blob);
        std::memcpy (copy.getData(), header, 4);
        return copy;
    };

    // replace changes every occurrence. A row that swaps "<PARAM" for something longer inserts it
    // before each of the 31 elements, not just the first.
    auto goodWith = [&] (const char* from, const juce::String& to) { return blobFrom (goodText.replace (from, to)); };
    const auto goodBytes = goodText.toStdString();
    const auto goodLength = (juce::uint32) goodBytes.size();

    struct Row { const char* name; juce::MemoryBlock blob; };
    // Most rows spoil one thing in a state that would otherwise load. Counting one byte too few
    // cuts off the final '>', leaving an unclosed root. The 41-character value is "0." plus 39
    // digits, one past the 40 that readStateNumber accepts. The oversized state adds 70,000 spaces
    // after each of 31 elements, over two million bytes, and is otherwise valid XML.
    const Row rows[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (goodBlob.getData(), 8) },
        { "no VC2! header", withHeader ("VC3!", goodBlob) },
        { "plain XML text", juce::MemoryBlock (goodText.toRawUTF8(), goodText.getNumBytesAsUTF8()) },
        { "count of zero", blobFrom (goodText, 0) },
        { "count with its top bit set", blobFrom (goodText, 0x80000010u) },
        { "count smaller than the text", blobFrom (goodText, goodLength - 1) },
        { "a zero byte inside the text", blobFromBytes (goodBytes.substr (0, 20) + '\0' + goodBytes.substr (21)) },
        { "a zero byte inside the counted text, the rest after it",
          blobFromBytes (goodBytes.substr (0, 20) + '\0' + goodBytes.substr (20), goodLength + 1) },
        { "counted bytes after the root that are a comment", blobFromBytes (goodBytes + "<!--x-->", goodLength + 8) },
        { "counted bytes after the root that are text", blobFromBytes (goodBytes + "words", goodLength + 5) },
        { "a count with its top bit set, the text all there", blobFrom (goodText, 0xffffffffu) },
        { "an element nested too deep under a PARAM",
          goodWith ("\"/>", "\">" + juce::String::repeatedString ("<a>", 7)
                                           + juce::String::repeatedString ("</a>", 7) + "</PARAM>") },
        { "a PARAM with a value that is not a number and another attribute",
          goodWith ("<PARAM", "<PARAM x=\"1\" id=\"future\" value=\"high\"/><PARAM") },
        { "larger than any state", blobFrom (goodText.replace ("/>", "/>" + juce::String::repeatedString (" ", 70000))) },
        { "text that does not parse", blobFrom ("<Parameters><PARAM id=\"mix\" value=") },
        { "not XML at all", blobFrom ("just some words") },
        { "another root tag", goodWith ("Parameters", "Settings") },
        { "a similar root tag", goodWith ("Parameters", "Parameter") },
        { "a byte-order mark", blobFromBytes ("\xef\xbb\xbf" + goodBytes) },
        { "a document type", blobFrom ("<!DOCTYPE Parameters>" + goodText) },
        { "an entity declared in a document type",
          blobFrom ("<!DOCTYPE Parameters [<!ENTITY v \"0.5\">]><Parameters><PARAM id=\"mix\" value=\"&v;\"/></Parameters>") },
        { "an undeclared entity", blobFrom ("<Parameters><PARAM id=\"mix\" value=\"&v;\"/></Parameters>") },
        { "a processing instruction", goodWith ("<PARAM", "<?x y?><PARAM") },
        { "a declaration of another encoding",
          blobFromBytes ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Parameters><PARAM id=\"mix\" value=\"0.5\"/></Parameters>") },
        { "a comment", goodWith ("<PARAM", "<!-- x --><PARAM") },
        { "text in the root", goodWith ("<PARAM", "words<PARAM") },
        { "a CDATA section", goodWith ("<PARAM", "<![CDATA[ ]]><PARAM") },
        { "one id twice", blobFrom ("<Parameters><PARAM id=\"mix\" value=\"0.2\"/><PARAM id=\"mix\" value=\"0.9\"/></Parameters>") },
        { "one unknown id twice", goodWith ("<PARAM", "<PARAM id=\"x\"/><PARAM id=\"x\"/><PARAM") },
        { "a value that is not a number", blobFrom ("<Parameters><PARAM id=\"mix\" value=\"0.5x\"/></Parameters>") },
        { "an empty value", blobFrom ("<Parameters><PARAM id=\"mix\" value=\"\"/></Parameters>") },
        { "a value of 41 characters",
          blobFrom ("<Parameters><PARAM id=\"mix\" value=\"0." + juce::String::repeatedString ("1", 39) + "\"/></Parameters>") },
        { "invalid UTF-8 in a value", blobFromBytes ("<Parameters><PARAM id=\"mix\" value=\"0.5\xff\"/></Parameters>") },
        { "overlong UTF-8 in an id", blobFromBytes ("<Parameters><PARAM id=\"mi\xc1\xb8\" value=\"0.5\"/></Parameters>") },
        { "a UTF-16 surrogate in UTF-8", blobFromBytes ("<Parameters><PARAM id=\"\xed\xa0\x80\" value=\"0.5\"/></Parameters>") },
        { "a character reference to a control character", blobFrom ("<Parameters><PARAM id=\"&#1;\" value=\"0.5\"/></Parameters>") },
        { "two root elements", blobFrom (goodText + "<Parameters/>") },
        { "unclosed root", blobFrom (goodText.upToLastOccurrenceOf ("</", false, false)) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::Random random (7);
        // A new processor for each row, scattered from the same seed, so a row that does change
        // something cannot affect the rows after it.
        CorvantaProcessor p;
        scatterParameters (p, random);
        const auto before = snapshot (p);
        p.setStateInformation (row.blob.getData(), (int) row.blob.getSize());
        // An exact comparison: a value read and written back with a slight rounding error would
        // already count as a change.
        EXPECT_EQ (snapshot (p), before);
    }
}

// JUCE's reader parses the counted bytes that are present, up to the first zero byte, and ignores the
// rest; so does the loader.
TEST (SavedState, TheCountedTextThatIsPresentLoads)
{
    juce::Random random (17);
    CorvantaProcessor good;
    scatterParameters (good, random);
    const auto goodBlob = saveState (good);
    const auto goodBytes = textOf (goodBlob).toStdString();
    const auto goodLength = (juce::uint32) goodBytes.size();
    const auto expected = snapshot (good);

    // Puts a zero byte and then the tail after the good text. The wrapper adds its own closing
    // zero, which is cut off so that the blob really ends with the tail.
    auto withTail = [&] (const std::string& tail, juce::uint32 count)
    {
        auto blob = blobFromBytes (goodBytes + '\0' + tail, count);
        blob.setSize (blob.getSize() - 1); // without the wrapper's own closing zero
        return blob;
    };

    struct Row { const char* name; juce::MemoryBlock blob; };
    // Counts here may be too large but not negative: 0x7fffffff is the largest positive 32-bit
    // signed value and loads, while the counts with the top bit set in the test above are refused.
    // For the "<x" tail, goodLength + 3 covers the zero and both tail bytes.
    const Row rows[] = {
        { "a count that also counts the closing zero", blobFromBytes (goodBytes, goodLength + 1) },
        { "a count a kilobyte past the end", blobFromBytes (goodBytes, goodLength + 1024) },
        { "the largest count", blobFromBytes (goodBytes, 0x7fffffffu) },
        { "no closing zero byte", juce::MemoryBlock (goodBlob.getData(), goodBlob.getSize() - 1) },
        { "bytes after the closing zero", withTail ("<x", goodLength) },
        { "counted bytes after the closing zero", withTail ("<x", goodLength + 3) },
        { "counted bytes after the closing zero that are not UTF-8", withTail ("\xff\xfe<!--", goodLength + 6) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Checked before loading, so a blob that is refused is reported as such and not as a list
        // of wrong values.
        ASSERT_TRUE (isLoadableStateBlob (row.blob.getData(), (int) row.blob.getSize()));
        CorvantaProcessor p;
        p.setStateInformation (row.blob.getData(), (int) row.blob.getSize());
        EXPECT_EQ (snapshot (p), expected);
        // The re-save matches the original blob, not the altered one, so neither the odd count nor
        // the tail is carried along.
        EXPECT_EQ (saveState (p), goodBlob);
    }
}

// A restore keeps each known parameter's value and nothing else, so what a state carries besides (however
// long) is neither a reason to refuse it nor saved again: the re-save is the plain state, and a fresh
// instance restores every value from it.
TEST (SavedState, WhatAStateCarriesBesidesItsValuesIsDroppedSoEverySaveReopens)
{
    juce::Random random (23);
    CorvantaProcessor source;
    scatterParameters (source, random);
    // Several rows below offer a false mix of 0 or 0.9, and the default is 1. With 0.3 as the true
    // value, each of those mistakes would be visible.
    source.valueTreeState.getParameter ("mix")->setValueNotifyingHost (0.3f);
    const auto sourceBlob = saveState (source);
    const auto real = textOf (sourceBlob);
    const auto expected = snapshot (source);
    // A line break is one byte here, but five when written as the reference &#10;. Kept and saved
    // that way, 13,000 of them would grow to 65,000 bytes.
    const auto lineBreaks = juce::String::repeatedString ("\n", 13000);

    // Changes the first match only, so each row adds its extra content once.
    auto firstReplaced = [&] (const char* from, const juce::String& to) { return real.replaceFirstOccurrenceOf (from, to); };

    struct Row { const char* name; juce::String text; };
    // The element name PARAM is matched with its letter case, unlike the root tag, so "PaRAM" is
    // treated as some other element and its mix of 0.9 is ignored.
    const Row rows[] = {
        { "an unknown id of 13,000 line breaks", firstReplaced ("<PARAM", "<PARAM id=\"" + lineBreaks + "\"/><PARAM") },
        { "a long extra attribute on a known PARAM", firstReplaced ("<PARAM", "<PARAM note=\"" + lineBreaks + "\"") },
        { "a long extra attribute on the root", firstReplaced ("<Parameters", "<Parameters note=\"" + lineBreaks + "\"") },
        { "a child element in the root", firstReplaced ("<PARAM", "<Extra a=\"1\"><b c=\"2\"/></Extra><PARAM") },
        { "a child element inside a known PARAM", firstReplaced ("\"/>", "\"><Extra id=\"mix\" value=\"0\"/></PARAM>") },
        { "another element with a known id", firstReplaced ("<PARAM", "<Other id=\"mix\" value=\"0.9\"/><PARAM") },
        { "a PARAM in other letters with a known id", firstReplaced ("<PARAM", "<PaRAM id=\"mix\" value=\"0.9\"/><PARAM") },
        { "an unknown PARAM with a value", firstReplaced ("<PARAM", "<PARAM id=\"future\" value=\"3\"/><PARAM") },
        { "a PARAM without an id", firstReplaced ("<PARAM", "<PARAM value=\"0.5\"/><PARAM") },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto blob = blobFrom (row.text);
        // If the searched text were not found, the row would be the plain state and prove nothing;
        // this catches that.
        ASSERT_NE (blob, sourceBlob);

        CorvantaProcessor p;
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (snapshot (p), expected);

        const auto saved = saveState (p);
        // The message is cut to 200 characters, since a failing save could contain thousands of
        // line breaks.
        EXPECT_EQ (saved, sourceBlob) << textOf (saved).substring (0, 200);

        CorvantaProcessor fresh;
        fresh.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (snapshot (fresh), expected);
    }
}

// The blobs that hung, crashed or changed settings through a real host: each returns at once and leaves
// every parameter as it was.
TEST (SavedState, HostileBlobsFromTheAttackChangeNothing)
{
    juce::Random random (3);
    // One processor takes all the blobs in turn, so a later row also runs on whatever an earlier
    // one left behind.
    CorvantaProcessor p;
    scatterParameters (p, random);
    const auto before = snapshot (p);
    const auto savedBefore = saveState (p);

    for (const auto& row : hostilestate::fromTheAttack (textOf (savedBefore)))
    {
        SCOPED_TRACE (row.name);
        p.setStateInformation (row.blob.getData(), (int) row.blob.getSize());
        EXPECT_EQ (snapshot (p), before);
        // Compared besides the snapshot because the saved text can differ while every parameter
        // value is still the same.
        EXPECT_EQ (saveState (p), savedBefore);
    }
}

// Blobs that pass load as JUCE would read them, and saving, loading and saving again (into the same
// processor or another one) gives the same bytes.
TEST (SavedState, AcceptedBlobsLoadAndSaveBackByteForByte)
{
    CorvantaProcessor source;
    juce::Random scatter (5);
    scatterParameters (source, scatter);
    const auto real = textOf (saveState (source));
    const float nan = std::numeric_limits<float>::quiet_NaN();

    auto withMix = [] (const char* value) { return "<Parameters><PARAM id=\"mix\" value=\"" + juce::String (value) + "\"/></Parameters>"; };

    // expectedMix is NaN where the mix keeps its value; a parameter missing from a state goes to its default.
    struct Row { const char* name; juce::String text; float expectedMix; };
    // A finite number out of range is clamped, so 100 gives a mix of 1, while one too large for a
    // double reads as infinity and leaves the mix alone. 0.123 snaps to the 0.01 grid as 0.12.
    // Rows with just an unknown id expect 1, because mix is missing from them and goes to its
    // default.
    const Row rows[] = {
        { "a real state", real, source.mixParam->load() },
        { "a real state with its root in capitals", real.replace ("Parameters", "PARAMETERS"), source.mixParam->load() },
        { "no XML declaration", withMix ("0.25"), 0.25f },
        { "a UTF-8 declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + withMix ("0.25"), 0.25f },
        { "whitespace and line breaks between elements",
          "<Parameters>\r\n  <PARAM id=\"mix\" value=\"0.4\" />\n\t<PARAM id=\"deharsh\" value=\"0.1\"/>\n</Parameters>\n", 0.4f },
        { "single quotes and the value first", "<Parameters><PARAM value='0.6' id='mix'/></Parameters>", 0.6f },
        { "an id spelled with character references", "<Parameters><PARAM id=\"mi&#x78;\" value=\"0.7\"/></Parameters>", 0.7f },
        { "an explicit end tag", "<Parameters><PARAM id=\"mix\" value=\"0.8\"></PARAM></Parameters>", 0.8f },
        { "trailing zeros, a plus sign and an exponent", withMix ("+5.00e-1"), 0.5f },
        { "a leading point", withMix (".35"), 0.35f },
        { "a value above the range", withMix ("100"), 1.0f },
        { "a value far below the range", withMix ("-1e300"), 0.0f },
        { "an exponent too large for a double", withMix ("1e99999999999"), nan },
        { "an exponent too small for a double", withMix ("-1e-99999999999"), 0.0f },
        { "nan", withMix ("NaN"), nan },
        { "an unknown id with a number", "<Parameters><PARAM id=\"future\" value=\"0.123456789012345678\"/></Parameters>", 1.0f },
        { "an unknown id with nan", "<Parameters><PARAM id=\"future\" value=\"nan\"/></Parameters>", 1.0f },
        { "an unknown id of odd characters",
          juce::String::fromUTF8 ("<Parameters><PARAM id=\"\xf0\x9f\x8e\x9a&amp;&lt;\xc3\xa9\t&#10;\" value=\"2\"/></Parameters>"), 1.0f },
        { "a value between two steps of its parameter", withMix ("0.123"), 0.12f },
        { "an empty root: every parameter goes to its default", "<Parameters/>", 1.0f },
        { "a PARAM without a value: its parameter goes to its default", "<Parameters><PARAM id=\"mix\"/></Parameters>", 1.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto blob = blobFrom (row.text);
        ASSERT_TRUE (isLoadableStateBlob (blob.getData(), (int) blob.getSize()));

        juce::Random random (11);
        CorvantaProcessor p;
        scatterParameters (p, random);
        // Read after the scatter and before the load: this is the value that rows marked NaN must
        // keep.
        const float mixBefore = p.mixParam->load();
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        // NaN equals nothing, itself included, so it serves as a marker and has to be tested with
        // isnan.
        EXPECT_FLOAT_EQ (p.mixParam->load(), std::isnan (row.expectedMix) ? mixBefore : row.expectedMix);

        const auto saved = saveState (p);
        EXPECT_TRUE (isLoadableStateBlob (saved.getData(), (int) saved.getSize())) << textOf (saved);

        // Loads the processor's own save back into it. The first load may snap or drop things;
        // from this save on, the bytes must stay the same.
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (saveState (p), saved) << textOf (saved);

        CorvantaProcessor fresh;
        fresh.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (saveState (fresh), saved) << textOf (saved);

        // A processor at its defaults, where JUCE would leave the parameters a state left out without a
        // value, saves what a processor elsewhere saves again.
        CorvantaProcessor atDefaults;
        atDefaults.setStateInformation (blob.getData(), (int) blob.getSize());
        const auto savedAtDefaults = saveState (atDefaults);
        EXPECT_TRUE (isLoadableStateBlob (savedAtDefaults.getData(), (int) savedAtDefaults.getSize())) << textOf (savedAtDefaults);
        CorvantaProcessor elsewhere;
        // Continues the same random sequence, so this processor starts from other values than p
        // did, and equal saves cannot come from equal starting points.
        scatterParameters (elsewhere, random);
        elsewhere.setStateInformation (savedAtDefaults.getData(), (int) savedAtDefaults.getSize());
        EXPECT_EQ (saveState (elsewhere), savedAtDefaults) << textOf (savedAtDefaults);
    }
}

// A parameter already where a value between two of its steps snaps to keeps that value's text in the
// tree unless it is written back; another processor, moved there by the state, then saves it otherwise.
TEST (SavedState, AValueBetweenStepsSavesAsTheParameterHoldsIt)
{
    auto setPostHpf = [] (CorvantaProcessor& p, float hz)
    {
        // Takes Hz and converts, because the parameter is set through its normalised value.
        auto* param = p.valueTreeState.getParameter ("post_hpf");
        param->setValueNotifyingHost (param->convertTo0to1 (hz));
    };

    CorvantaProcessor p; // post_hpf on a 1 Hz grid, moved once and back, as a user would
    setPostHpf (p, 100.0f);
    setPostHpf (p, 20.0f);
    saveState (p);

    // On the 1 Hz grid 20.1 snaps to 20, where the parameter already stands, so loading it moves
    // nothing.
    const auto blob = blobFrom ("<Parameters><PARAM id=\"post_hpf\" value=\"20.1\"/></Parameters>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());
    const auto saved = saveState (p);
    EXPECT_EQ (p.postHpfParam->load(), 20.0f);

    CorvantaProcessor elsewhere;
    // Starts away from 20, so here the restore does have to move the parameter, unlike in p.
    setPostHpf (elsewhere, 100.0f);
    elsewhere.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (elsewhere.postHpfParam->load(), 20.0f);
    // A leftover 20.1 in p's save would show up here, as this processor would write 20 instead.
    EXPECT_EQ (saveState (elsewhere), saved) << textOf (saved);
}

TEST (SavedState, NumbersAreReadWithinBounds)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row { const char* text; bool isNumber; double value; };
    // The last two rows sit on either side of the length limit: "0." with 38 digits makes 40
    // characters and is read, and one more digit is refused. Exponents beyond the range of a
    // double still count as numbers and give infinity or zero.
    const Row rows[] = {
        { "0.5", true, 0.5 }, { "-17.9", true, -17.9 }, { "+2", true, 2.0 }, { ".25", true, 0.25 }, { "3.", true, 3.0 },
        { "5e-1", true, 0.5 }, { "1E+3", true, 1000.0 }, { "20000", true, 20000.0 }, { "-0", true, -0.0 },
        { "0.300000011920929", true, 0.300000011920929 },
        { "1e99999999999", true, inf }, { "-1e99999999999", true, -inf }, { "1e-99999999999", true, 0.0 },
        { "1e400", true, inf }, { "1e-400", true, 0.0 },
        { "nan", true, nan }, { "-NaN", true, nan }, { "inf", true, inf }, { "-Infinity", true, -inf },
        { "", false, 0.0 }, { "-", false, 0.0 }, { ".", false, 0.0 }, { "e5", false, 0.0 }, { "1e", false, 0.0 },
        { "1e+", false, 0.0 }, { "1.2.3", false, 0.0 }, { "0x10", false, 0.0 }, { " 1", false, 0.0 }, { "1 ", false, 0.0 },
        { "--1", false, 0.0 }, { "nanx", false, 0.0 }, { "in", false, 0.0 }, { "1,5", false, 0.0 },
        { "0.12345678901234567890123456789012345678", true, 0.12345678901234567890123456789012345678 },
        { "0.123456789012345678901234567890123456789", false, 0.0 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        // A starting value that no row expects, so a call that reports a number without storing
        // one fails the comparison below.
        double value = 12345.0;
        ASSERT_EQ (readStateNumber (row.text, std::strlen (row.text), value), row.isNumber);
        // For refused text only the return value is checked, not what is left in value.
        if (! row.isNumber)
            continue;
        if (std::isnan (row.value))
        {
            EXPECT_TRUE (std::isnan (value));
            continue;
        }
        EXPECT_EQ (value, row.value);
        // -0.0 == 0.0 is true, so the sign of the "-0" row needs a check of its own.
        EXPECT_EQ (std::signbit (value), std::signbit (row.value));
    }
}

TEST (SavedState, NonFiniteValuesKeepTheCurrentSetting)
{
    CorvantaProcessor p;
    // Neither setting is at its default (1 for mix, 0.5 for pre_gain), so keeping the current
    // value can be told apart from resetting it.
    p.valueTreeState.getParameter ("mix")->setValueNotifyingHost (0.4f);
    p.valueTreeState.getParameter ("pre_gain")->setValueNotifyingHost (0.6f);
    const auto blob = blobFrom ("<Parameters><PARAM id=\"mix\" value=\"nan\"/><PARAM id=\"pre_gain\" value=\"-inf\"/>"
                                "<PARAM id=\"deharsh\" value=\"0.5\"/></Parameters>");
    p.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_NEAR (p.valueTreeState.getParameter ("mix")->getValue(), 0.4f, 1.0e-6f);
    EXPECT_NEAR (p.valueTreeState.getParameter ("pre_gain")->getValue(), 0.6f, 1.0e-6f);
    // deharsh starts at 0. Reaching 0.5 shows that the blob was accepted and that the two
    // non-finite entries were skipped individually.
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

    // The seed is fixed, so the round number in a failure message is enough to produce the same
    // blob again.
    juce::Random random (20261221);
    // Shared by all 4000 rounds, so whatever an accepted blob changes stays in place for the next
    // ones.
    CorvantaProcessor p;
    for (int round = 0; round < 4000; ++round)
    {
        juce::MemoryBlock blob;
        // A quarter of the rounds use random bytes. The rest damage a real state, which gets
        // further into the loader than noise would.
        if (round % 4 == 0)
        {
            // Random bytes, sometimes behind a plausible header.
            blob.setSize ((size_t) random.nextInt (200));
            // The size is 0 to 199, so an empty blob is among the cases.
            random.fillBitsRandomly (blob.getData(), blob.getSize());
            // The count bytes stay random behind the valid header.
            if (blob.getSize() >= 8 && random.nextBool())
                std::memcpy (blob.getData(), "VC2!", 4);
        }
        else
        {
            blob = goodBlob;
            const int mutations = 1 + random.nextInt (8);
            for (int m = 0; m < mutations; ++m)
            {
                // Fetched again for each mutation, because a truncation may have moved the block's
                // memory.
                auto* bytes = static_cast<juce::uint8*> (blob.getData());
                const auto at = (size_t) random.nextInt ((int) blob.getSize());
                switch (random.nextInt (3))
                {
                    case 0: bytes[at] = (juce::uint8) random.nextInt (256); break;
                    case 1: bytes[at] ^= (juce::uint8) (1 << random.nextInt (8)); break;
                    // at is below the current size, so this removes at least one byte and can
                    // leave none.
                    default: blob.setSize (at); break; // truncate
                }
                // nextInt needs a range above 0, so the mutations stop once nothing is left to
                // pick from.
                if (blob.getSize() == 0)
                    break;
            }
        }

        p.setStateInformation (blob.getData(), (int) blob.getSize());

        for (auto* param : p.getParameters())
        {
            const float v = param->getValue();
            // These are normalised values, so 0 to 1 is the full range of every parameter whatever
            // its units.
            ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << "round " << round;
        }
    }

    // A good blob still restores exactly after all of that.
    p.setStateInformation (goodBlob.getData(), (int) goodBlob.getSize());
    // Whatever the accepted blobs left behind, loading the good state must bring back its exact
    // bytes.
    EXPECT_EQ (saveState (p), goodBlob);
}
} // namespace
