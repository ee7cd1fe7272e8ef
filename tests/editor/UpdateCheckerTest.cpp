#include "editor/UpdateChecker.h"

#include "editor/LocalHttpServer.h"
#include "editor/MessagePump.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>

namespace
{
    const juce::String goodUrl { "https://example.invalid/corvanta-setup.exe" };

    std::string manifest (const std::string& build, const std::string& url)
    {
        return "{\"build\": " + build + ", \"windows\": {\"url\": \"" + url + "\"}}";
    }

    struct ParseCase
    {
        const char* name;
        std::string body;
        const char* error;
        int build;
        juce::String url;
        bool updateAvailable;
    };

    std::string repeated (const std::string& s, size_t n)
    {
        std::string out;
        out.reserve (s.size() * n);
        for (size_t i = 0; i < n; ++i)
            out += s;
        return out;
    }

    std::string binaryBytes()
    {
        std::mt19937 rng (7);
        std::string bytes (4096, '\0');
        for (auto& b : bytes)
            b = (char) (rng() & 0xff);
        bytes[0] = '{';   // looks like a start, then garbage
        return bytes;
    }
}

TEST (UpdateCheckerParse, ManifestTable)
{
    const std::string good = manifest ("163", goodUrl.toStdString());
    const std::string hugeIgnoredValue = "{\"notes\": \"" + std::string (4 * 1024 * 1024, 'x') + "\", \"build\": 170, "
                                         "\"windows\": {\"url\": \"" + goodUrl.toStdString() + "\"}}";
    const std::string nestedInLimit = "{\"build\": 163, \"extra\": " + repeated ("[", 8) + "1" + repeated ("]", 8) + "}";

    const ParseCase cases[] = {
        // name                       body                                                error               build       url       update
        { "valid update",             good,                                               "",                 163,        goodUrl,  true  },
        { "array",                    "[]",                                               "Invalid response", 0,          {},       false },
        { "array holding a manifest", "[" + good + "]",                                   "Invalid response", 0,          {},       false },
        { "build as string",          manifest ("\"163\"", goodUrl.toStdString()),        "Invalid response", 0,          {},       false },
        { "build 163.0",              manifest ("163.0", goodUrl.toStdString()),          "Invalid response", 0,          {},       false },
        { "build 1.63e2",             manifest ("1.63e2", goodUrl.toStdString()),         "Invalid response", 0,          {},       false },
        { "build 2^31",               manifest ("2147483648", goodUrl.toStdString()),     "Invalid response", 0,          {},       false },
        { "build -2^31",              manifest ("-2147483648", goodUrl.toStdString()),    "Invalid response", 0,          {},       false },
        { "build 2^31 - 1",           manifest ("2147483647", goodUrl.toStdString()),     "",                 2147483647, goodUrl,  true  },
        { "build true",               manifest ("true", goodUrl.toStdString()),           "Invalid response", 0,          {},       false },
        { "build null",               manifest ("null", goodUrl.toStdString()),           "Invalid response", 0,          {},       false },
        { "build in an array",        manifest ("[163]", goodUrl.toStdString()),          "Invalid response", 0,          {},       false },
        { "build missing",            "{\"windows\": {\"url\": \"" + goodUrl.toStdString() + "\"}}",
                                                                                          "Invalid response", 0,          {},       false },
        { "negative build",           manifest ("-5", goodUrl.toStdString()),             "",                 -5,         goodUrl,  false },
        { "no windows key",           "{\"build\": 163}",                                 "",                 163,        {},       false },
        { "windows not an object",    "{\"build\": 163, \"windows\": \"" + goodUrl.toStdString() + "\"}",
                                                                                          "",                 163,        {},       false },
        { "url not a string",         "{\"build\": 163, \"windows\": {\"url\": 5}}",      "",                 163,        {},       false },
        { "http scheme",              manifest ("163", "http://example.invalid/a.exe"),   "",                 163,        {},       false },
        { "upper-case scheme",        manifest ("163", "HTTPS://example.invalid/a.exe"),  "",                 163,        {},       false },
        { "build 162 with a url",     manifest ("162", goodUrl.toStdString()),            "",                 162,        goodUrl,  false },
        { "https:// alone",           manifest ("163", "https://"),                       "",                 163,        "https://", true },
        { "other keys ignored",       "{\"name\": \"x\", \"build\": 170, \"mac\": {\"url\": \"https://m.invalid\"}, "
                                      "\"windows\": {\"sha\": \"ab\", \"url\": \"" + goodUrl.toStdString() + "\"}}",
                                                                                          "",                 170,        goodUrl,  true  },
        { "moderate nesting",         nestedInLimit,                                      "",                 163,        {},       false },
        { "empty body",               "",                                                 "Invalid response", 0,          {},       false },
        { "bare number",              "163",                                              "Invalid response", 0,          {},       false },
        { "truncated",                good.substr (0, good.size() - 3),                   "Invalid response", 0,          {},       false },
        { "truncated in a string",    good.substr (0, 40),                                "Invalid response", 0,          {},       false },
        { "deep nesting",             "{\"build\": 163, \"x\": " + repeated ("[", 200000) + repeated ("]", 200000) + "}",
                                                                                          "Invalid response", 0,          {},       false },
        { "deep unclosed nesting",    repeated ("{\"a\":", 100000),                       "Invalid response", 0,          {},       false },
        { "brackets inside strings",  "{\"build\": 163, \"x\": \"" + repeated ("[", 1000) + "\"}",
                                                                                          "",                 163,        {},       false },
        { "very long valid body",     hugeIgnoredValue,                                   "",                 170,        goodUrl,  true  },
        { "very long garbage",        std::string (2 * 1024 * 1024, '7'),                 "Invalid response", 0,          {},       false },
        { "binary bytes",             binaryBytes(),                                      "Invalid response", 0,          {},       false },
        // JUCE's reader would wrap this to 163 in its int64 accumulator.
        { "build 2^64 + 163",         manifest ("18446744073709551779", goodUrl.toStdString()),
                                                                                          "Invalid response", 0,          {},       false },
        // ...would read the letter after the minus sign as the digit 17, giving -17...
        { "minus then a letter",      manifest ("-A", goodUrl.toStdString()),             "Invalid response", 0,          {},       false },
        // ...and would skip the space, giving -163.
        { "spaced minus sign",        manifest ("- 163", goodUrl.toStdString()),          "Invalid response", 0,          {},       false },
        { "url with command",         manifest ("163", "https://example.invalid/$(touch x)"),
                                                                                          "",                 163,        {},       false },
        { "url with back-quotes",     manifest ("163", "https://example.invalid/`id`"),   "",                 163,        {},       false },
        { "url with a quote",         manifest ("163", "https://example.invalid/\\\"; id; \\\""),
                                                                                          "",                 163,        {},       false },
        { "url with a space",         manifest ("163", "https://example.invalid/a b"),    "",                 163,        {},       false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto body = juce::String::createStringFromData (c.body.data(), (int) c.body.size());
        const auto result = UpdateChecker::parseResponse (body);
        EXPECT_EQ (result.error, juce::String (c.error));
        EXPECT_EQ (result.build, c.build);
        EXPECT_EQ (result.url, c.url);
        EXPECT_EQ (result.updateAvailable, c.updateAvailable);
    }
}

TEST (UpdateCheckerParse, OpenableAddresses)
{
    const struct { const char* address; bool openable; } cases[] = {
        { "https://example.invalid/a/b?c=d&e=f#g", true  },
        { "https://",                               true  },
        { "https://example.invalid/%24%28id%29",    true  },
        { "http://example.invalid/",                false },
        { "HTTPS://example.invalid/",               false },
        { " https://example.invalid/",              false },
        { "https://example.invalid/$(id)",          false },
        { "https://example.invalid/$HOME",          false },
        { "https://example.invalid/`id`",           false },
        { "https://example.invalid/\"; id; \"",     false },
        { "https://example.invalid/a\\b",           false },
        { "https://example.invalid/a b",            false },
        { "https://example.invalid/a\nb",           false },
        { "https://example.invalid/\xc3\xa9",       false },
        { "",                                       false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (UpdateChecker::isOpenableAddress (juce::String::fromUTF8 (c.address)), c.openable);
    }
}

TEST (UpdateCheckerSettings, BuiltInEndpointsAreHttpsWithTheManifestPaths)
{
    const auto endpoints = UpdateChecker::getEndpoints();
    EXPECT_TRUE (endpoints.primary.startsWith ("https://"));
    EXPECT_TRUE (endpoints.primary.endsWith ("/software/corvanta/latest.json"));
    EXPECT_TRUE (endpoints.fallback.startsWith ("https://"));
    EXPECT_TRUE (endpoints.fallback.endsWith ("/storage/v1/object/public/corvanta-app/latest.json"));
}

namespace
{
    struct Delivery
    {
        int calls = 0;
        bool onMessageThread = true;
        UpdateChecker::Result result;
    };

    class UpdateCheckerFetch : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            setenv ("NO_PROXY", "127.0.0.1", 1);
            saved = UpdateChecker::getEndpoints();
            ASSERT_TRUE (server.isListening());
        }

        void TearDown() override { UpdateChecker::setEndpoints (saved); }

        // Runs one request and waits for its delivery, then a little longer to catch a second one.
        std::shared_ptr<Delivery> runCheck()
        {
            auto delivery = std::make_shared<Delivery>();

            UpdateChecker::checkAsync ([delivery] (UpdateChecker::Result r)
            {
                ++delivery->calls;
                delivery->onMessageThread = delivery->onMessageThread
                                            && juce::MessageManager::getInstance()->isThisTheMessageThread();
                delivery->result = std::move (r);
            });

            EXPECT_TRUE (pumpMessagesUntil ([&] { return delivery->calls > 0; }, 30000));
            pumpMessagesFor (200);
            return delivery;
        }

        LocalHttpServer server;
        UpdateChecker::Endpoints saved;
    };

    struct Endpoint
    {
        bool up;
        int status;
        std::string body;
    };

    const Endpoint down { false, 0, {} };
}

TEST_F (UpdateCheckerFetch, EndpointTable)
{
    const auto valid = manifest ("170", goodUrl.toStdString());
    const auto oversized = "{\"build\": 170, \"pad\": \"" + std::string (70 * 1024, ' ') + "\"}";

    const struct
    {
        const char* name;
        Endpoint primary, fallback;
        const char* error;
        int build;
        bool updateAvailable;
        int primaryRequests, fallbackRequests;
    } cases[] = {
        { "primary down, fallback good",            down,                    { true, 200, valid },  "",                  170, true,  0, 1 },
        { "primary 404, fallback down",             { true, 404, valid },    down,                  "Could not connect", 0,   false, 1, 0 },
        { "primary 500, fallback good",             { true, 500, valid },    { true, 200, valid },  "",                  170, true,  1, 1 },
        { "primary rejected body, fallback down",   { true, 200, "[]" },     down,                  "Invalid response",  0,   false, 1, 0 },
        { "primary string build, fallback down",    { true, 200, manifest ("\"163\"", goodUrl.toStdString()) },
                                                                             down,                  "Invalid response",  0,   false, 1, 0 },
        { "primary rejected body, fallback 404",    { true, 200, "{" },      { true, 404, valid },  "Invalid response",  0,   false, 1, 1 },
        { "primary rejected body, fallback good",   { true, 200, "{" },      { true, 200, valid },  "",                  170, true,  1, 1 },
        { "primary oversized body, fallback down",  { true, 200, oversized },down,                  "Invalid response",  0,   false, 1, 0 },
        { "valid primary, fallback never asked",    { true, 200, valid },    { true, 200, valid },  "",                  170, true,  1, 0 },
        { "both down",                              down,                    down,                  "Could not connect", 0,   false, 0, 0 },
    };

    int caseIndex = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto prefix = "/case" + std::to_string (caseIndex++);
        const auto closed = "http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort());

        auto address = [&] (const Endpoint& e, const std::string& path)
        {
            if (! e.up)
                return closed + juce::String (path);

            server.serve (path, { e.status, e.body });
            return server.urlFor (path);
        };

        const auto primaryPath = prefix + "/software/corvanta/latest.json";
        const auto fallbackPath = prefix + "/storage/v1/object/public/corvanta-app/latest.json";
        UpdateChecker::setEndpoints ({ address (c.primary, primaryPath), address (c.fallback, fallbackPath) });

        const auto delivery = runCheck();

        EXPECT_EQ (delivery->calls, 1);
        EXPECT_TRUE (delivery->onMessageThread);
        EXPECT_EQ (delivery->result.error, juce::String (c.error));
        EXPECT_EQ (delivery->result.build, c.build);
        EXPECT_EQ (delivery->result.updateAvailable, c.updateAvailable);
        EXPECT_EQ (delivery->result.url, c.updateAvailable ? goodUrl : juce::String());
        EXPECT_EQ (server.requestCount (primaryPath), c.primaryRequests);
        EXPECT_EQ (server.requestCount (fallbackPath), c.fallbackRequests);
    }

    // Every request is a plain GET.
    EXPECT_EQ (server.nonGetRequestCount(), 0);
}

TEST_F (UpdateCheckerFetch, ConcurrentRequestsEachDeliverOnce)
{
    server.serve ("/p", { 200, manifest ("171", goodUrl.toStdString()) });
    UpdateChecker::setEndpoints ({ server.urlFor ("/p"), server.urlFor ("/f") });

    constexpr int numRequests = 4;
    auto deliveries = std::make_shared<std::array<Delivery, numRequests>>();

    for (int i = 0; i < numRequests; ++i)
    {
        UpdateChecker::checkAsync ([deliveries, i] (UpdateChecker::Result r)
        {
            auto& d = (*deliveries)[(size_t) i];
            ++d.calls;
            d.onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            d.result = std::move (r);
        });
    }

    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        for (const auto& d : *deliveries)
            if (d.calls == 0)
                return false;
        return true;
    }, 30000));
    pumpMessagesFor (200);

    for (int i = 0; i < numRequests; ++i)
    {
        SCOPED_TRACE (i);
        const auto& d = (*deliveries)[(size_t) i];
        EXPECT_EQ (d.calls, 1);
        EXPECT_TRUE (d.onMessageThread);
        EXPECT_EQ (d.result.build, 171);
        EXPECT_TRUE (d.result.updateAvailable);
    }

    EXPECT_EQ (server.requestCount ("/p"), numRequests);
    EXPECT_EQ (server.requestCount ("/f"), 0);
}
