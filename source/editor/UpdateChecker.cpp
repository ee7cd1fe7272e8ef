#include "editor/UpdateChecker.h"

#include "editor/ModulePin.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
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

namespace
{
    // Every thread the update check starts. A thread's function drops all it holds, streams included,
    // before the thread counts as done, so joining a done thread never waits on the network.
    class Workers
    {
    public:
        // Runs fn on a new thread named name; false when the thread cannot start or shutdown has begun.
        bool start (const char* name, std::function<void()> fn)
        {
            auto done = std::make_shared<std::atomic<bool>> (false);
            const std::lock_guard<std::mutex> sl (lock);

            if (closed)
                return false;

            joinDoneLocked();

            // The slot comes first, so that a thread once started always has one.
            try
            {
                threads.push_back ({ {}, done });
            }
            catch (const std::exception&)
            {
                return false;
            }

            try
            {
                threads.back().thread = std::thread ([name, fn = std::move (fn), done]() mutable
                {
                    juce::Thread::setCurrentThreadName (name);
                    fn();
                    fn = nullptr;
                    done->store (true);
                });
            }
            catch (const std::exception&)
            {
                threads.pop_back();
                return false;
            }

            return true;
        }

        // At shutdown: starts nothing more, gives the threads graceMs to end, joins those that have,
        // and leaves the others to end on their own. Their code must then stay loaded for good, since
        // a host may unload the module as soon as this returns.
        void close (int graceMs)
        {
            const auto end = juce::Time::getMillisecondCounterHiRes() + graceMs;
            const std::lock_guard<std::mutex> sl (lock);
            closed = true;

            while (! allDoneLocked() && juce::Time::getMillisecondCounterHiRes() < end)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));

            joinDoneLocked();

            if (threads.empty())
                return;

            pinThisModule();

            for (auto& t : threads)
                t.thread.detach();

            threads.clear();
        }

    private:
        struct Worker
        {
            std::thread thread;
            std::shared_ptr<std::atomic<bool>> done;
        };

        bool allDoneLocked() const
        {
            return std::all_of (threads.begin(), threads.end(), [] (const auto& t) { return t.done->load(); });
        }

        void joinDoneLocked()
        {
            for (auto& t : threads)
                if (t.done->load() && t.thread.joinable())
                    t.thread.join();

            threads.erase (std::remove_if (threads.begin(), threads.end(), [] (const auto& t) { return ! t.thread.joinable(); }),
                           threads.end());
        }

        std::mutex lock;
        std::vector<Worker> threads;
        bool closed = false;
    };

    // One endpoint's request, run on a thread of its own so that the check can give up on it at its
    // deadline even while it sits in a lookup that nothing can interrupt. The streams it makes are
    // shared with whoever cuts them, so that neither can free one under the other.
    class Attempt
    {
    public:
        // wake is the check's event, which a cancel signals too.
        explicit Attempt (std::shared_ptr<juce::WaitableEvent> wakeToUse) : wake (std::move (wakeToUse)) {}

        // A new stream for the next hop, or null once the attempt has been cut. The previous hop's
        // stream has finished its request, so letting it go cannot wait on a lookup.
        std::shared_ptr<juce::WebInputStream> open (const juce::String& address)
        {
            auto next = std::make_shared<juce::WebInputStream> (juce::URL (address), false);
            std::shared_ptr<juce::WebInputStream> previous;
            const std::lock_guard<std::mutex> sl (lock);

            if (cut)
                return nullptr;

            previous = std::exchange (stream, next);
            return next;
        }

        bool isCut()
        {
            const std::lock_guard<std::mutex> sl (lock);
            return cut;
        }

        // Ends the request in flight. JUCE's cancel waits for a lookup in progress to end, so this is
        // called only on a thread that nothing else waits for.
        void cutRequest()
        {
            std::shared_ptr<juce::WebInputStream> current;

            {
                const std::lock_guard<std::mutex> sl (lock);
                cut = true;
                current = stream;
            }

            if (current != nullptr)
                current->cancel();
        }

        // The attempt's outcome, handed over before its last stream goes.
        void finish (std::optional<UpdateChecker::Result> outcome)
        {
            {
                const std::lock_guard<std::mutex> sl (lock);
                result = std::move (outcome);
                finished = true;
            }

            wake->signal();
        }

        // Lets the last stream go; it may wait for curl's resolver thread, so only the attempt's own
        // thread calls it.
        void releaseStream()
        {
            std::shared_ptr<juce::WebInputStream> last;
            const std::lock_guard<std::mutex> sl (lock);
            last = std::exchange (stream, nullptr);
        }

        // Waits until the attempt has finished, the check is cancelled or the deadline passes.
        bool waitUntilFinished (double deadlineMs, const std::atomic<bool>& cancelled)
        {
            for (;;)
            {
                {
                    const std::lock_guard<std::mutex> sl (lock);

                    if (finished)
                        return true;
                }

                const auto left = deadlineMs - juce::Time::getMillisecondCounterHiRes();

                if (cancelled.load() || left <= 0.0)
                    return false;

                wake->wait ((int) std::ceil (left));
            }
        }

        std::optional<UpdateChecker::Result> takeResult()
        {
            const std::lock_guard<std::mutex> sl (lock);
            return std::move (result);
        }

    private:
        std::mutex lock;
        std::shared_ptr<juce::WebInputStream> stream;
        std::optional<UpdateChecker::Result> result;
        bool cut = false;
        bool finished = false;
        const std::shared_ptr<juce::WaitableEvent> wake;
    };
}

// A running check's shared state. The message thread only ever sets the flag and signals the event,
// so a cancel never waits on the network.
class UpdateChecker::Cancellation
{
public:
    explicit Cancellation (std::shared_ptr<Workers> workersToUse) : workers (std::move (workersToUse)) {}

    void cancel()
    {
        const std::lock_guard<std::mutex> sl (postLock);
        cancelled->store (true);
        wake->signal();
    }

    bool isCancelled() const { return cancelled->load(); }
    std::shared_ptr<const std::atomic<bool>> getCancelledFlag() const { return cancelled; }

    // Posts the delivery unless the check was cancelled; shutdown's cancel waits for this, and this
    // waits for nothing but the message queue.
    void post (UpdateChecker::deliverResult delivery)
    {
        const std::lock_guard<std::mutex> sl (postLock);

        if (! cancelled->load())
            juce::MessageManager::callAsync (std::move (delivery));
    }

    const std::shared_ptr<Workers> workers;
    const std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>> (false);
    const std::shared_ptr<juce::WaitableEvent> wake = std::make_shared<juce::WaitableEvent>();
    std::atomic<bool> finished { false };

private:
    std::mutex postLock;
};

namespace
{
    // One endpoint's request with its redirects and its body, all within one deadline. Empty when
    // the endpoint fails: no answer with status 200 in time, or a redirect that leaves https.
    std::optional<UpdateChecker::Result> fetchEndpoint (juce::String address, const UpdateChecker::Rules& rules,
                                                        double deadline, Attempt& attempt)
    {
        for (int redirects = 0;; ++redirects)
        {
            if (! UpdateChecker::isFetchableAddress (address, rules))
                return std::nullopt;

            const auto remainingMs = (int) std::ceil (deadline - juce::Time::getMillisecondCounterHiRes());

            if (remainingMs <= 0)
                return std::nullopt;

            auto stream = attempt.open (address);

            if (stream == nullptr)
                return std::nullopt;

            // JUCE would follow redirects to any scheme, so it follows none and each one is judged here.
            // WinINet applies this time-out to every send and receive too, so a server that stalls
            // is given no more than what is left of the deadline.
            stream->withConnectionTimeout (juce::jlimit (1, UpdateChecker::connectionTimeoutMs, remainingMs))
                   .withNumRedirectsToFollow (0);

            const auto connected = stream->connect (nullptr);

            if (attempt.isCut() || ! connected || stream->isError())
                return std::nullopt;

            const auto status = stream->getStatusCode();

            if (status == 200)
            {
                const auto body = UpdateChecker::readManifestBody (*stream, deadline);

                if (attempt.isCut() || juce::Time::getMillisecondCounterHiRes() >= deadline)
                    return std::nullopt;

                if (body.has_value())
                    return UpdateChecker::parseResponse (*body);

                UpdateChecker::Result oversized;
                oversized.error = UpdateChecker::invalidResponse;
                return oversized;
            }

            if (! isRedirectStatus (status) || redirects == UpdateChecker::maxRedirects)
                return std::nullopt;

            address = UpdateChecker::resolveRedirect (address, stream->getResponseHeaders()["Location"].trim());
        }
    }

    // Owns the state of every running check, so that shutdown can cancel them. JUCE deletes this
    // object at shutdown, before the message manager and before a host may unload the module (the
    // plug-in wrappers and the standalone application call DeletedAtShutdown::deleteAll first).
    class RunningChecks : public juce::DeletedAtShutdown
    {
    public:
        // Long enough for a cancelled check that is not stuck to end and be joined, so that the module
        // needs no pin, and short enough for a host that quits or unloads while a check runs.
        static constexpr int shutdownGraceMs = 25;

        ~RunningChecks() override
        {
            {
                const std::lock_guard<std::mutex> sl (lock);

                for (auto& check : checks)
                    check->cancel();

                checks.clear();
            }

            workers->close (shutdownGraceMs);
            clearSingletonInstance();
        }

        bool start (UpdateChecker::Callback callback, UpdateChecker::Endpoints endpoints, UpdateChecker::Rules rules)
        {
            auto check = std::make_shared<UpdateChecker::Cancellation> (workers);
            const std::lock_guard<std::mutex> sl (lock);

            checks.erase (std::remove_if (checks.begin(), checks.end(), [] (const auto& c) { return c->finished.load(); }),
                          checks.end());

            auto run = [check, callback = std::move (callback), endpoints = std::move (endpoints), rules]() mutable
            {
                auto result = UpdateChecker::fetchLatest (endpoints, rules, *check);
                check->post (UpdateChecker::deliverResult { std::move (callback), std::move (result), check->getCancelledFlag() });
                callback = nullptr;
                check->finished.store (true);
            };

            if (! workers->start ("UpdateCheck", std::move (run)))
                return false;

            checks.push_back (std::move (check));
            return true;
        }

        JUCE_DECLARE_SINGLETON (RunningChecks, false)

    private:
        std::mutex lock;
        std::vector<std::shared_ptr<UpdateChecker::Cancellation>> checks;
        const std::shared_ptr<Workers> workers = std::make_shared<Workers>();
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
        if (cancellation.isCancelled())
            break;

        const auto deadline = juce::Time::getMillisecondCounterHiRes() + rules.endpointDeadlineMs;
        auto attempt = std::make_shared<Attempt> (cancellation.wake);

        auto request = [attempt, address = *endpoint, rules, deadline]
        {
            attempt->finish (fetchEndpoint (address, rules, deadline, *attempt));
            attempt->releaseStream();
        };

        if (! cancellation.workers->start ("UpdateRequest", std::move (request)))
            break;

        if (! attempt->waitUntilFinished (deadline, *cancellation.cancelled))
        {
            // Given up on: the cut may wait for a lookup to end, so it runs on a thread of its own
            // while this one goes on to the next endpoint. The server sees the hang-up at once.
            auto cut = [attempt] { attempt->cutRequest(); };

            if (! cancellation.workers->start ("UpdateCut", cut))
                cut();

            continue;
        }

        if (auto answer = attempt->takeResult())
        {
            result = std::move (*answer);

            if (result.error.isEmpty())
                break;
        }
    }

    return result;
}

// Reads at most maxManifestBytes; a longer body is refused rather than truncated. A read returns
// only once its block is full or the stream ends or is cut. curl's stream is cut at the deadline,
// but not every WinINet (Wine's) lets another thread end a read, so the block grows only while
// reads fill it at once, and drops back to a byte as soon as one waits: a body that trickles in is
// then checked against the deadline between bytes, and a fast one is read in whole blocks.
std::optional<juce::String> UpdateChecker::readManifestBody (juce::InputStream& stream, double deadlineMs)
{
    constexpr size_t maxBlockBytes = 4096;
    constexpr double promptReadMs = 20.0;
    constexpr auto limit = (size_t) maxManifestBytes;
    juce::MemoryOutputStream body;
    char block[maxBlockBytes];
    size_t blockBytes = 1;

    for (auto now = juce::Time::getMillisecondCounterHiRes();
         body.getDataSize() <= limit && now < deadlineMs;)
    {
        // One byte past the limit is enough to tell an oversized body.
        const auto wanted = std::min (blockBytes, limit + 1 - body.getDataSize());
        const auto got = stream.read (block, (int) wanted);

        if (got <= 0)
            break;

        body.write (block, (size_t) got);

        const auto before = std::exchange (now, juce::Time::getMillisecondCounterHiRes());
        blockBytes = (size_t) got == wanted && now - before < promptReadMs ? std::min (2 * blockBytes, maxBlockBytes) : 1;
    }

    if (body.getDataSize() > limit)
        return std::nullopt;

    return body.toString();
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
