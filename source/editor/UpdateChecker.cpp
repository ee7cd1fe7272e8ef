#include "editor/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <optional>

#if ! defined (CORVANTA_UPDATE_PRIMARY_URL) || ! defined (CORVANTA_UPDATE_FALLBACK_URL)
 #error "The manifest addresses are build settings (cmake/CorvantaSettings.cmake)"
#endif

namespace
{
    UpdateChecker::Endpoints& endpointStore()
    {
        static UpdateChecker::Endpoints endpoints { CORVANTA_UPDATE_PRIMARY_URL, CORVANTA_UPDATE_FALLBACK_URL };
        return endpoints;
    }

    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    bool isNumberTail (juce::juce_wchar c) noexcept
    {
        return isDigit (c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    }

    // JUCE's JSON reader recurses once per nesting level and accumulates an integer's digits in an
    // int64 without an overflow check; after a '-' it skips white space and takes any character as
    // the first digit.
    // A hostile manifest could thus exhaust the stack, or make a huge or garbled number read as a
    // small int. This scan, which follows the reader's own string rules, rejects such text first.
    bool isWithinParserLimits (const juce::String& body)
    {
        constexpr int maxIntegerDigits = 18;   // 10^18 - 1 still fits an int64
        int depth = 0;
        juce::juce_wchar quote = 0;
        auto p = body.getCharPointer();

        for (auto c = p.getAndAdvance(); c != 0; c = p.getAndAdvance())
        {
            if (quote != 0)
            {
                if (c == '\\')
                {
                    if (p.getAndAdvance() == 0)
                        break;
                }
                else if (c == quote)
                {
                    quote = 0;
                }

                continue;
            }

            if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '{' || c == '[')
            {
                if (++depth > UpdateChecker::maxNestingDepth)
                    return false;
            }
            else if (c == '}' || c == ']')
            {
                --depth;
            }
            else if (c == '-' || isDigit (c))
            {
                int digits = isDigit (c) ? 1 : 0;

                while (isDigit (*p))
                {
                    ++p;
                    ++digits;
                }

                if (digits == 0 || digits > maxIntegerDigits)
                    return false;

                while (isNumberTail (*p))
                    ++p;
            }
        }

        return true;
    }

    // Reads at most maxManifestBytes; a longer body is refused rather than truncated.
    std::optional<juce::String> readManifestBody (juce::InputStream& stream)
    {
        juce::MemoryOutputStream body;
        body.writeFromInputStream (stream, UpdateChecker::maxManifestBytes + 1);

        if (body.getDataSize() > (size_t) UpdateChecker::maxManifestBytes)
            return std::nullopt;

        return body.toString();
    }

    bool isPlainUrlCharacter (juce::juce_wchar c) noexcept
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c))
            return true;

        // RFC 3986 unreserved and reserved characters, without '$'.
        return c < 128 && std::strchr ("-._~:/?#[]@!&'()*+,;=%", (int) c) != nullptr;
    }
}

UpdateChecker::Endpoints UpdateChecker::getEndpoints()
{
    return endpointStore();
}

void UpdateChecker::setEndpoints (Endpoints endpoints)
{
    endpointStore() = std::move (endpoints);
}

bool UpdateChecker::isOpenableAddress (const juce::String& address)
{
    if (! address.startsWith ("https://"))
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isPlainUrlCharacter (*p))
            return false;

    return true;
}

void UpdateChecker::checkAsync (Callback callback)
{
    // Calling an empty function object would throw on the message thread.
    if (callback == nullptr)
    {
        jassertfalse;
        return;
    }

    const auto endpoints = getEndpoints();

    // The caller waits for exactly one result, so a thread that cannot start still reports one.
    if (! juce::Thread::launch (fetchTask { callback, endpoints }))
    {
        Result failed;
        failed.error = couldNotConnect;
        juce::MessageManager::callAsync (deliverResult { std::move (callback), std::move (failed) });
    }
}

void UpdateChecker::fetchLatest (Callback callback, const Endpoints& endpoints)
{
    Result result;
    result.error = couldNotConnect;

    for (const auto* endpoint : { &endpoints.primary, &endpoints.fallback })
    {
        int statusCode = 0;
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                 .withConnectionTimeoutMs (connectionTimeoutMs)
                                 .withStatusCode (&statusCode);

        auto stream = juce::URL (*endpoint).createInputStream (options);

        if (stream != nullptr && statusCode == 200)
        {
            if (const auto body = readManifestBody (*stream))
            {
                result = parseResponse (*body);
            }
            else
            {
                result = {};
                result.error = invalidResponse;
            }

            stream.reset();

            if (result.error.isEmpty())
                break;
        }
    }

    juce::MessageManager::callAsync (deliverResult { std::move (callback), std::move (result) });
}

UpdateChecker::Result UpdateChecker::parseResponse (const juce::String& body)
{
    Result result;

    if (! isWithinParserLimits (body))
    {
        result.error = invalidResponse;
        return result;
    }

    const auto manifest = juce::JSON::parse (body);

    if (! manifest.isObject())
    {
        result.error = invalidResponse;
        return result;
    }

    const auto build = manifest.getProperty ("build", {});

    if (! build.isInt())
    {
        result.error = invalidResponse;
        return result;
    }

    result.build = static_cast<int> (build);

    const auto url = manifest["windows"]["url"].toString();

    if (url.startsWith ("https://") && isOpenableAddress (url))
        result.url = url;

    result.updateAvailable = result.build > runningBuild && result.url.isNotEmpty();
    return result;
}
