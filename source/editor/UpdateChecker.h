#pragma once

#include <juce_core/juce_core.h>

#include "editor/BuildInfo.h"

#include <functional>

// Asks the published manifest latest.json whether a newer build exists. Each request runs on a
// short-lived worker thread and reports exactly once, on the message thread.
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

    UpdateChecker() = delete;

    static void checkAsync (Callback callback);
    static void fetchLatest (Callback callback, const Endpoints& endpoints);
    static Result parseResponse (const juce::String& body);

    // True for an address that may be handed to the desktop's browser launcher: it begins with
    // "https://" and holds only plain URL characters. On Linux the launcher passes the address
    // through /bin/sh inside double quotes, so '$', '`', '"', '\' and white space must never reach it.
    static bool isOpenableAddress (const juce::String& address);

    // The build settings unless replaced; tests point them at a local server. Message thread only.
    static Endpoints getEndpoints();
    static void setEndpoints (Endpoints endpoints);

    static constexpr int runningBuild = buildNumber;
    static constexpr int connectionTimeoutMs = 10000;

    // A manifest is a few hundred bytes; these bounds keep a hostile or broken server from
    // exhausting memory or the parser's stack.
    static constexpr int maxManifestBytes = 64 * 1024;
    static constexpr int maxNestingDepth = 32;

    static constexpr const char* couldNotConnect = "Could not connect";
    static constexpr const char* invalidResponse = "Invalid response";

private:
    struct fetchTask
    {
        Callback callback;
        Endpoints endpoints;
        void operator()() const { fetchLatest (callback, endpoints); }
    };

    struct deliverResult
    {
        Callback callback;
        Result result;
        void operator()() const { callback (result); }
    };
};
