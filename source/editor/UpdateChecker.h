#pragma once

#include <juce_core/juce_core.h>

#include "editor/BuildInfo.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Asks the published manifest latest.json whether a newer build exists. Each check runs on a
// short-lived worker thread, each endpoint's request on one of its own, and reports exactly once, on
// the message thread, unless JUCE shuts down first: then it reports nothing.
//
// Nothing that can wait on the network runs on the message thread or under a lock it takes: a
// request that overruns its deadline is given up and cut from the check's own thread, and one that
// still runs at shutdown is left to end on its own, with the module's code pinned in memory for it.
class UpdateChecker
{
public:
    struct Result
    {
        bool updateAvailable = false;
        int build = 0;
        juce::String url;
        juce::String error;
    };

    // Called on the message thread; it is also copied and destroyed on the worker thread.
    using Callback = std::function<void (Result)>;

    // The two manifest addresses, tried in this order.
    struct Endpoints
    {
        juce::String primary;
        juce::String fallback;
    };

    // Each endpoint's whole request, redirects and body included, so that a slow or stalled server
    // holds a check for at most twice this.
    static constexpr int defaultEndpointDeadlineMs = 10000;

    // How each endpoint's request is bounded. The defaults are the only rules of a shipped program;
    // tests shorten the deadline, and let plain http to 127.0.0.1 take the place of https because a
    // local test server cannot speak TLS (https is then refused, so every rule keeps its shape).
    struct Rules
    {
        int endpointDeadlineMs = defaultEndpointDeadlineMs;
        bool loopbackHttpInPlaceOfHttps = false;
    };

    // A running check's shared state: whether it was cancelled, and the threads it may start.
    class Cancellation;

    UpdateChecker() = delete;

    static void checkAsync (Callback callback);

    // Runs on the check's thread: asks each endpoint in turn, each on a thread of its own, and gives
    // up on one at its deadline whether or not its request has returned.
    static Result fetchLatest (const Endpoints& endpoints, const Rules& rules, Cancellation& cancellation);
    static Result parseResponse (const juce::String& body);

    // The body of an answer, read until it ends, the deadline passes (a Time::getMillisecondCounterHiRes
    // value) or it proves longer than maxManifestBytes, which gives nothing.
    static std::optional<juce::String> readManifestBody (juce::InputStream& stream, double deadlineMs);

    // True for an address that may be handed to the desktop's browser launcher: it begins with
    // "https://" and holds only plain URL characters. On Linux the launcher passes the address
    // through /bin/sh inside double quotes, so '$', '`', '"', '\' and white space must never reach it.
    static bool isOpenableAddress (const juce::String& address);

    // True for an address the check may request under these rules: an openable https address, or
    // with the loopback rule a plain http address on 127.0.0.1 and nothing else.
    static bool isFetchableAddress (const juce::String& address, const Rules& rules);

    // The absolute address a redirect's Location names, relative references resolved against the
    // address that answered; empty when the Location is empty.
    static juce::String resolveRedirect (const juce::String& from, const juce::String& location);

    // The build settings unless replaced; tests point them at a local server. Message thread only.
    static Endpoints getEndpoints();
    static void setEndpoints (Endpoints endpoints);
    static Rules getRules();
    static void setRules (Rules rules);

    static constexpr int runningBuild = buildNumber;
    static constexpr int connectionTimeoutMs = 10000;
    static constexpr int maxRedirects = 5;

    // A manifest is a few hundred bytes; these bounds keep a hostile or broken server from
    // exhausting memory or the parser's stack.
    static constexpr int maxManifestBytes = 64 * 1024;
    static constexpr int maxNestingDepth = 32;

    static constexpr const char* couldNotConnect = "Could not connect";
    static constexpr const char* invalidResponse = "Invalid response";

    // Posted to the message thread when a check ends. A check cut short by shutdown is never
    // delivered, not even if its delivery was already queued.
    struct deliverResult
    {
        Callback callback;
        Result result;
        std::shared_ptr<const std::atomic<bool>> cancelled;

        void operator()() const
        {
            if (cancelled == nullptr || ! cancelled->load())
                callback (result);
        }
    };
};
