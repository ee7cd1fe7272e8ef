#pragma once

// The saved-state blobs that hung, crashed or changed settings through a real host, as they were handed
// over; shared by the engine tests and the host test.
#include <juce_core/juce_core.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace hostilestate
{
// JUCE's binary wrapper around raw text bytes: the count is the text's length, without the zero byte.
inline juce::MemoryBlock wrap (const std::string& text)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out (blob, false);
    out.write ("VC2!", 4);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return blob;
}

inline juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock blob;
    for (int v : values)
    {
        const auto byte = (juce::uint8) v;
        blob.append (&byte, 1);
    }
    return blob;
}

inline std::string repeated (const std::string& piece, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += piece;
    return out;
}

struct Blob
{
    const char* name;
    juce::MemoryBlock blob;
};

// stateText is a real state of the instance under test; one row is that state with a value whose
// exponent overflowed JUCE's number reader.
inline std::vector<Blob> fromTheAttack (const juce::String& stateText)
{
    auto xml = juce::parseXML (stateText);
    jassert (xml != nullptr && xml->getChildByAttribute ("id", "mix") != nullptr);
    xml->getChildByAttribute ("id", "mix")->setAttribute ("value", "1e99999999999");

    return {
        { "a processing instruction inside an element (hung for good)",
          bytes ({ 0x56, 0x43, 0x32, 0x21, 0x0e, 0x00, 0x00, 0x00, 0x3c, 0x61, 0x3e, 0x3c, 0x3f, 0x78, 0x3f, 0x3e,
                   0x62, 0x3c, 0x2f, 0x61, 0x3e, 0x00 }) },
        { "26,000 nested elements (overflowed the stack)",
          wrap ("<Parameters>" + repeated ("<a>", 26000) + repeated ("</a>", 26000) + "</Parameters>") },
        { "60,000 unclosed elements (overflowed the stack)", wrap (repeated ("<a>", 60000)) },
        { "a stray byte after a tag (read past the end)",
          bytes ({ 0x56, 0x43, 0x32, 0x21, 0x04, 0x00, 0x00, 0x00, 0x3c, 0x72, 0x3e, 0xff, 0x00 }) },
        { "an unfinished character reference (read past the end)",
          bytes ({ 0x56, 0x43, 0x32, 0x21, 0x06, 0x00, 0x00, 0x00, 0x3c, 0x65, 0x3e, 0x26, 0x23, 0x78, 0x00 }) },
        { "a duplicated attribute (applied the first value, saved the last)",
          wrap ("<Parameters><PARAM id=\"attack_mult\" value=\"0.3\" value=\"1.82\"/></Parameters>") },
        { "overlong UTF-8 in a tag name (lost a byte on every save)",
          wrap ("<Parameters><PARAM id=\"mix\" value=\"0.5\"/><a\xc0\xaf/></Parameters>") },
        { "an exponent that overflowed JUCE's number reader",
          wrap (xml->toString (juce::XmlElement::TextFormat().singleLine()).toStdString()) },
    };
}
} // namespace hostilestate
