#include "engine/SavedState.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

namespace
{
    // A real state is about 1.3 KB; anything this large is not one.
    constexpr int maxStateBlobSize = 64 * 1024;
    // The root and its PARAM children, and room for what another writer nests inside them (which a
    // restore drops); far too shallow to trouble JUCE's recursive parser.
    constexpr int maxElementDepth = 8;
    // "VC2!" and the text's byte count.
    constexpr int wrapperHeaderSize = 8;

    bool equalsIgnoringCase (std::string_view a, std::string_view b) noexcept
    {
        if (a.size() != b.size())
            return false;

        for (std::size_t i = 0; i < a.size(); ++i)
        {
            auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };

            if (lower (a[i]) != lower (b[i]))
                return false;
        }

        return true;
    }

    bool isXmlWhitespace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    // Expat checks well-formedness (including UTF-8 and duplicated attributes) without recursion; these
    // handlers stop it at the first thing a saved state never holds.
    struct ShapeCheck
    {
        XML_Parser parser = nullptr;
        int depth = 0;
        bool sawRoot = false;
        // JUCE would apply the last of two PARAMs with one id and keep both; a state never has two.
        std::set<std::string> ids;

        void reject() noexcept { XML_StopParser (parser, XML_FALSE); }

        static ShapeCheck& from (void* userData) noexcept { return *static_cast<ShapeCheck*> (userData); }

        // A restore takes only the id and value of each PARAM under the root and drops every other
        // attribute and element, so those need not fit. A PARAM may lack a value: JUCE itself saves one
        // without for a parameter that a restored state left out and that has not moved since.
        bool isLoadableChild (const XML_Char* name, const XML_Char** attributes)
        {
            if (std::strcmp (name, "PARAM") != 0)
                return true;

            for (auto** a = attributes; *a != nullptr; a += 2)
            {
                const std::string_view attribute (a[0]);
                double value = 0.0;

                if (attribute == "id" && ! ids.insert (a[1]).second)
                    return false;

                if (attribute == "value" && ! readStateNumber (a[1], std::strlen (a[1]), value))
                    return false;
            }

            return true;
        }

        static void startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& check = from (userData);
            ++check.depth;

            const bool fits = check.depth == 1   ? (! check.sawRoot && equalsIgnoringCase (name, "Parameters"))
                            : check.depth == 2 ? check.isLoadableChild (name, attributes)
                                               : check.depth <= maxElementDepth;
            check.sawRoot = true;

            if (! fits)
                check.reject();
        }

        static void endElement (void* userData, const XML_Char*)
        {
            --from (userData).depth;
        }

        static void characterData (void* userData, const XML_Char* text, int length)
        {
            for (int i = 0; i < length; ++i)
            {
                if (! isXmlWhitespace (text[i]))
                {
                    from (userData).reject();
                    return;
                }
            }
        }

        static void xmlDeclaration (void* userData, const XML_Char*, const XML_Char* encoding, int)
        {
            // The text is read as UTF-8 whatever it declares; a declaration of anything else is a lie.
            if (encoding != nullptr && ! equalsIgnoringCase (encoding, "UTF-8"))
                from (userData).reject();
        }

        static void processingInstruction (void* userData, const XML_Char*, const XML_Char*) { from (userData).reject(); }
        static void comment (void* userData, const XML_Char*) { from (userData).reject(); }
        static void cdataStart (void* userData) { from (userData).reject(); }

        static void doctypeStart (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            from (userData).reject();
        }
    };

    bool hasTheShapeOfAState (const char* text, int length)
    {
        const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)>
            parser (XML_ParserCreate ("UTF-8"), &XML_ParserFree);

        if (parser == nullptr)
            return false;

        ShapeCheck check;
        check.parser = parser.get();

        XML_SetUserData (parser.get(), &check);
        XML_SetElementHandler (parser.get(), &ShapeCheck::startElement, &ShapeCheck::endElement);
        XML_SetCharacterDataHandler (parser.get(), &ShapeCheck::characterData);
        XML_SetXmlDeclHandler (parser.get(), &ShapeCheck::xmlDeclaration);
        XML_SetProcessingInstructionHandler (parser.get(), &ShapeCheck::processingInstruction);
        XML_SetCommentHandler (parser.get(), &ShapeCheck::comment);
        XML_SetStartCdataSectionHandler (parser.get(), &ShapeCheck::cdataStart);
        XML_SetStartDoctypeDeclHandler (parser.get(), &ShapeCheck::doctypeStart);

        return XML_Parse (parser.get(), text, length, XML_TRUE) == XML_STATUS_OK && check.sawRoot && check.depth == 0;
    }
}

bool isLoadableStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= wrapperHeaderSize || sizeInBytes > maxStateBlobSize)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto* text = reinterpret_cast<const char*> (bytes + wrapperHeaderSize);

    const std::uint32_t declaredLength = (std::uint32_t) bytes[4] | ((std::uint32_t) bytes[5] << 8)
                                       | ((std::uint32_t) bytes[6] << 16) | ((std::uint32_t) bytes[7] << 24);

    // JUCE reads no text for a count of zero or one it takes as negative.
    if (std::memcmp (bytes, "VC2!", 4) != 0 || declaredLength == 0 || declaredLength > 0x7fffffffu)
        return false;

    // Exactly the text JUCE's reader goes on to parse: the counted bytes that are present, up to the
    // first zero byte. Whatever follows it JUCE never reads.
    auto textLength = std::min ((std::size_t) (sizeInBytes - wrapperHeaderSize), (std::size_t) declaredLength);

    if (const auto* zero = std::memchr (text, 0, textLength))
        textLength = (std::size_t) (static_cast<const char*> (zero) - text);

    // JUCE would skip a byte-order mark that Expat reads differently.
    if (textLength >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
        return false;

    return hasTheShapeOfAState (text, (int) textLength);
}

bool readStateNumber (const char* text, std::size_t length, double& result) noexcept
{
    if (length == 0 || length > maxStateNumberLength)
        return false;

    const char* p = text;
    const char* const end = text + length;
    const bool negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    const std::string_view word (p, (std::size_t) (end - p));

    if (equalsIgnoringCase (word, "nan"))
    {
        result = std::numeric_limits<double>::quiet_NaN();
        return true;
    }

    if (equalsIgnoringCase (word, "inf") || equalsIgnoringCase (word, "infinity"))
    {
        result = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }

    const char* const number = p;

    auto skipDigits = [&p, end]
    {
        const char* start = p;

        while (p < end && *p >= '0' && *p <= '9')
            ++p;

        return p - start;
    };

    auto digits = skipDigits();

    if (p < end && *p == '.')
    {
        ++p;
        digits += skipDigits();
    }

    if (digits == 0)
        return false;

    bool negativeExponent = false;

    if (p < end && (*p == 'e' || *p == 'E'))
    {
        ++p;

        if (p < end && (*p == '-' || *p == '+'))
            negativeExponent = *p++ == '-';

        if (skipDigits() == 0)
            return false;
    }

    if (p != end)
        return false;

    double magnitude = 0.0;
    const auto parsed = std::from_chars (number, end, magnitude);

    if (parsed.ptr != end)
        return false;

    // Within the length limit only an exponent can take a value out of range; its sign says which way.
    if (parsed.ec == std::errc::result_out_of_range)
        magnitude = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    else if (parsed.ec != std::errc())
        return false;

    result = negative ? -magnitude : magnitude;
    return true;
}
