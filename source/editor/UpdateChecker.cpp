#include "editor/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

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

    UpdateChecker::Rules& rulesStore()
    {
        static UpdateChecker::Rules rules;
        return rules;
    }

    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    template <typename CharPointer>
    int skipDigits (CharPointer& p) noexcept
    {
        int digits = 0;

        for (; isDigit (*p); ++p)
            ++digits;

        return digits;
    }

    // JUCE's JSON reader recurses once per nesting level and accumulates an integer's digits in an
    // int64, and an exponent's digits in an int, without an overflow check; after a '-' it skips
    // white space and takes any character as the first digit.
    // A hostile manifest could thus exhaust the stack, or make a huge or garbled number read as a
    // small int. This scan, which follows the reader's own string rules, rejects such text first.
    bool isWithinParserLimits (const juce::String& body)
    {
        constexpr int maxIntegerDigits = 18;   // 10^18 - 1 still fits an int64
        constexpr int maxExponentDigits = 9;   // and 10^9 - 1 an int, where the reader adds up an exponent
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
                const auto digits = (isDigit (c) ? 1 : 0) + skipDigits (p);

                if (digits == 0 || digits > maxIntegerDigits)
                    return false;

                if (*p == '.')
                {
                    ++p;
                    skipDigits (p);
                }

                if (*p == 'e' || *p == 'E')
                {
                    ++p;

                    if (*p == '+' || *p == '-')
                        ++p;

                    if (skipDigits (p) > maxExponentDigits)
                        return false;
                }
            }
        }

        return true;
    }

    // Reads at most maxManifestBytes; a longer body is refused rather than truncated. A blocking read
    // returns only once all it asked for has arrived, and not every WinINet (Wine's) lets another
    // thread cut it, so the body is read a byte at a time and the deadline checked between bytes: a
    // body that trickles in then ends the read within moments of the deadline.
    std::optional<juce::String> readManifestBody (juce::InputStream& stream, double deadlineMs)
    {
        juce::MemoryOutputStream body;
        char byte = 0;

        while (body.getDataSize() <= (size_t) UpdateChecker::maxManifestBytes
               && juce::Time::getMillisecondCounterHiRes() < deadlineMs
               && stream.read (&byte, 1) == 1)
            body.writeByte (byte);

        if (body.getDataSize() > (size_t) UpdateChecker::maxManifestBytes)
            return std::nullopt;

        return body.toString();
    }

    bool isPlainUrlCharacter (unsigned char c) noexcept
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit (c))
            return true;

        // RFC 3986 unreserved and reserved characters, without '$'; strchr also finds the terminating zero.
        return c != 0 && c < 128 && std::strchr ("-._~:/?#[]@!&'()*+,;=%", (int) c) != nullptr;
    }

    // Byte by byte, not by decoded character: JUCE's UTF-8 reader steps over the bytes after a lead byte
    // without looking at them, so a malformed sequence could carry any byte past a character check.
    bool hasOnlyPlainUrlCharacters (const char* text) noexcept
    {
        for (; *text != 0; ++text)
            if (! isPlainUrlCharacter ((unsigned char) *text))
                return false;

        return true;
    }

    // "http://127.0.0.1:" and a port, then a path or nothing: no other host can hide behind it.
    bool isLoopbackHttpAddress (const juce::String& address) noexcept
    {
        constexpr const char* prefix = "http://127.0.0.1:";

        if (! address.startsWith (prefix))
            return false;

        auto p = address.getCharPointer() + (int) std::strlen (prefix);

        if (skipDigits (p) == 0 || ! (p.isEmpty() || *p == '/'))
            return false;

        return hasOnlyPlainUrlCharacters (p.getAddress());
    }

    // A scheme is a letter, then letters, digits, '+', '-' or '.', then ':'.
    bool hasScheme (const juce::String& reference) noexcept
    {
        auto p = reference.getCharPointer();

        if (! juce::CharacterFunctions::isLetter (*p) || *p >= 128)
            return false;

        for (++p; ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (c == ':')
                return true;

            if (c >= 128 || ! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '+' || c == '-' || c == '.'))
                return false;
        }

        return false;
    }

    bool isRedirectStatus (int status) noexcept
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }
}

// Lets another thread cut the worker's request in flight: the watchdog when the request passes
// its deadline, the shutdown for good. JUCE's cancel() ends a blocking connect or read on both
// of its backends (curl's clean-up, WinINet's closing of the handle).
class UpdateChecker::Cancellation
{
public:
    // Registers the request until unwatch(); false when it must not start because the check was
    // cancelled or the deadline has passed.
    bool watch (juce::WebInputStream& request, double deadlineMs)
    {
        const juce::ScopedLock sl (lock);

        if (cancelled->load() || juce::Time::getMillisecondCounterHiRes() >= deadlineMs)
            return false;

        stream = &request;
        deadline = deadlineMs;
        cut = false;
        return true;
    }

    // True when the request was cut while it ran; its answer must not be used then.
    bool unwatch()
    {
        const juce::ScopedLock sl (lock);
        stream = nullptr;
        return cut || cancelled->load();
    }

    void cutIfOverdue (double nowMs)
    {
        const juce::ScopedLock sl (lock);

        if (stream != nullptr && nowMs >= deadline)
            cutLocked();
    }

    void cancel()
    {
        const juce::ScopedLock sl (lock);
        cancelled->store (true);

        if (stream != nullptr)
            cutLocked();
    }

    bool isCancelled() const { return cancelled->load(); }
    std::shared_ptr<const std::atomic<bool>> getCancelledFlag() const { return cancelled; }

private:
    void cutLocked()
    {
        stream->cancel();
        stream = nullptr;
        cut = true;
    }

    juce::CriticalSection lock;
    juce::WebInputStream* stream = nullptr;
    double deadline = 0.0;
    bool cut = false;
    const std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>> (false);
};

namespace
{
    // One endpoint's request with its redirects and its body, all within one deadline. Empty when
    // the endpoint fails: no answer with status 200 in time, or a redirect that leaves https.
    std::optional<UpdateChecker::Result> fetchEndpoint (juce::String address,
                                                        const UpdateChecker::Rules& rules,
                                                        UpdateChecker::Cancellation& cancellation)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + rules.endpointDeadlineMs;

        for (int redirects = 0;; ++redirects)
        {
            if (! UpdateChecker::isFetchableAddress (address, rules))
                return std::nullopt;

            // JUCE would follow redirects to any scheme, so it follows none and each one is judged here.
            // WinINet applies this time-out to every send and receive too, so a server that stalls
            // is given no more than what is left of the deadline.
            const auto remainingMs = (int) std::ceil (deadline - juce::Time::getMillisecondCounterHiRes());
            juce::WebInputStream stream (juce::URL (address), false);
            stream.withConnectionTimeout (juce::jlimit (1, UpdateChecker::connectionTimeoutMs, remainingMs))
                  .withNumRedirectsToFollow (0);

            if (! cancellation.watch (stream, deadline))
                return std::nullopt;

            const auto connected = stream.connect (nullptr);

            // Status and headers are read only once the stream is no longer watched, since the
            // watchdog may cancel it from its own thread until then.
            if (cancellation.unwatch() || ! connected || stream.isError())
                return std::nullopt;

            const auto status = stream.getStatusCode();

            if (status == 200)
            {
                if (! cancellation.watch (stream, deadline))
                    return std::nullopt;

                const auto body = readManifestBody (stream, deadline);

                if (cancellation.unwatch() || juce::Time::getMillisecondCounterHiRes() >= deadline)
                    return std::nullopt;

                if (body.has_value())
                    return UpdateChecker::parseResponse (*body);

                UpdateChecker::Result oversized;
                oversized.error = UpdateChecker::invalidResponse;
                return oversized;
            }

            if (! isRedirectStatus (status) || redirects == UpdateChecker::maxRedirects)
                return std::nullopt;

            address = UpdateChecker::resolveRedirect (address, stream.getResponseHeaders()["Location"].trim());
        }
    }

    // One check's worker thread. Its owner, not the thread itself, deletes it, so that a check can
    // be waited for before the module that holds its code goes away.
    class CheckThread : public juce::Thread
    {
    public:
        CheckThread (UpdateChecker::Callback callbackToUse, UpdateChecker::Endpoints endpointsToUse,
                     UpdateChecker::Rules rulesToUse, juce::WaitableEvent& finishedEvent)
            : juce::Thread ("UpdateCheck"),
              rules (rulesToUse),
              callback (std::move (callbackToUse)),
              endpoints (std::move (endpointsToUse)),
              finished (finishedEvent)
        {
        }

        ~CheckThread() override { stopThread (-1); }

        void run() override
        {
            auto result = UpdateChecker::fetchLatest (endpoints, rules, cancellation);

            if (! cancellation.isCancelled())
                juce::MessageManager::callAsync (UpdateChecker::deliverResult { std::move (callback), std::move (result),
                                                                                cancellation.getCancelledFlag() });

            callback = nullptr;
            finished.signal();
        }

        UpdateChecker::Cancellation cancellation;
        const UpdateChecker::Rules rules;

    private:
        UpdateChecker::Callback callback;
        const UpdateChecker::Endpoints endpoints;
        juce::WaitableEvent& finished;
    };

    // Owns every running check and cuts each request at its deadline. JUCE deletes this object at
    // shutdown, before the message manager and before a host may unload the module (the plug-in
    // wrappers and the standalone application call DeletedAtShutdown::deleteAll first); it then
    // cancels every check and waits for its thread.
    class RunningChecks : public juce::DeletedAtShutdown, private juce::Thread
    {
    public:
        RunningChecks() : juce::Thread ("UpdateDeadline")
        {
            startThread();
        }

        ~RunningChecks() override
        {
            signalThreadShouldExit();

            {
                const juce::ScopedLock sl (lock);

                for (auto& check : checks)
                    check->cancellation.cancel();
            }

            wake.signal();
            stopThread (-1);

            // A cancelled request returns within moments; the deadline bounds the wait all the same.
            // A thread that still runs then is left alone rather than deleted under its feet.
            for (auto& check : checks)
                if (! check->waitForThreadToExit (check->rules.endpointDeadlineMs))
                    check.release();

            checks.clear();
            clearSingletonInstance();
        }

        bool start (UpdateChecker::Callback callback, UpdateChecker::Endpoints endpoints, UpdateChecker::Rules rules)
        {
            auto check = std::make_unique<CheckThread> (std::move (callback), std::move (endpoints), rules, wake);
            const juce::ScopedLock sl (lock);

            if (! isThreadRunning() || ! check->startThread())
                return false;

            checks.push_back (std::move (check));
            wake.signal();
            return true;
        }

        JUCE_DECLARE_SINGLETON (RunningChecks, false)

    private:
        void run() override
        {
            // Fine enough for a deadline of seconds, and idle while no check runs.
            constexpr int pollMs = 50;

            while (! threadShouldExit())
            {
                bool anyRunning = false;

                {
                    const juce::ScopedLock sl (lock);
                    const auto now = juce::Time::getMillisecondCounterHiRes();

                    checks.erase (std::remove_if (checks.begin(), checks.end(),
                                                  [] (const auto& check) { return ! check->isThreadRunning(); }),
                                  checks.end());

                    for (auto& check : checks)
                        check->cancellation.cutIfOverdue (now);

                    anyRunning = ! checks.empty();
                }

                wake.wait (anyRunning ? pollMs : -1);
            }
        }

        juce::CriticalSection lock;
        juce::WaitableEvent wake;
        std::vector<std::unique_ptr<CheckThread>> checks;
    };

    JUCE_IMPLEMENT_SINGLETON (RunningChecks)
}

UpdateChecker::Endpoints UpdateChecker::getEndpoints()
{
    return endpointStore();
}

void UpdateChecker::setEndpoints (Endpoints endpoints)
{
    endpointStore() = std::move (endpoints);
}

UpdateChecker::Rules UpdateChecker::getRules()
{
    return rulesStore();
}

void UpdateChecker::setRules (Rules rules)
{
    rulesStore() = rules;
}

bool UpdateChecker::isOpenableAddress (const juce::String& address)
{
    return address.startsWith ("https://") && hasOnlyPlainUrlCharacters (address.toRawUTF8());
}

bool UpdateChecker::isFetchableAddress (const juce::String& address, const Rules& rules)
{
    return rules.loopbackHttpInPlaceOfHttps ? isLoopbackHttpAddress (address)
                                            : isOpenableAddress (address);
}

juce::String UpdateChecker::resolveRedirect (const juce::String& from, const juce::String& location)
{
    if (location.isEmpty() || hasScheme (location))
        return location;

    const auto schemeEnd = from.indexOf ("://");

    if (schemeEnd < 0)
        return {};

    if (location.startsWith ("//"))
        return from.substring (0, schemeEnd + 1) + location;

    auto authorityEnd = from.indexOfAnyOf ("/?#", schemeEnd + 3);
    authorityEnd = authorityEnd < 0 ? from.length() : authorityEnd;

    auto pathEnd = from.indexOfAnyOf ("?#", authorityEnd);
    pathEnd = pathEnd < 0 ? from.length() : pathEnd;

    const auto origin = from.substring (0, authorityEnd);
    const auto path = from.substring (authorityEnd, pathEnd);

    if (location.startsWithChar ('/'))
        return origin + location;

    if (location.startsWithChar ('?'))
        return origin + path + location;

    if (location.startsWithChar ('#'))
        return from.upToFirstOccurrenceOf ("#", false, false) + location;

    const auto directory = path.upToLastOccurrenceOf ("/", true, false);
    return origin + (directory.isEmpty() ? juce::String ("/") : directory) + location;
}

void UpdateChecker::checkAsync (Callback callback)
{
    // Calling an empty function object would throw on the message thread.
    if (callback == nullptr)
    {
        jassertfalse;
        return;
    }

    // The caller waits for exactly one result, so a thread that cannot start still reports one.
    if (! RunningChecks::getInstance()->start (callback, getEndpoints(), getRules()))
    {
        Result failed;
        failed.error = couldNotConnect;
        juce::MessageManager::callAsync (deliverResult { std::move (callback), std::move (failed), nullptr });
    }
}

UpdateChecker::Result UpdateChecker::fetchLatest (const Endpoints& endpoints, const Rules& rules, Cancellation& cancellation)
{
    Result result;
    result.error = couldNotConnect;

    for (const auto* endpoint : { &endpoints.primary, &endpoints.fallback })
    {
        if (auto answer = fetchEndpoint (*endpoint, rules, cancellation))
        {
            result = std::move (*answer);

            if (result.error.isEmpty())
                break;
        }
    }

    return result;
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
