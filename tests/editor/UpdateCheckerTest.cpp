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
        // ...would add up these exponent digits in an int until it overflows.
        { "huge exponent, truncated", "{\"b\":1e5443372055",                                 "Invalid response", 0,          {},       false },
        { "huge exponent elsewhere",  "{\"build\": 163, \"size\": 1e5443372055}",            "Invalid response", 0,          {},       false },
        { "huge negative exponent",   "{\"build\": 163, \"size\": -2.5E-5443372055}",        "Invalid response", 0,          {},       false },
        { "zero-padded exponent",     "{\"build\": 163, \"size\": 1e+0000000005}",           "Invalid response", 0,          {},       false },
        { "nine exponent digits",     "{\"build\": 163, \"size\": 1e+999999999}",            "",                 163,        {},       false },
        { "ordinary exponents",       "{\"build\": 163, \"a\": 1.5e-300, \"b\": 2E+8}",      "",                 163,        {},       false },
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

    // Malformed UTF-8: a lead byte whose decoder would step over what follows it, the string's own
    // terminating zero included. Every byte counts, so none of these is openable or fetchable.
    UpdateChecker::Rules loopback;
    loopback.loopbackHttpInPlaceOfHttps = true;
    const std::string malformed[] = {
        "https://a/\xf0\";/usr/bin/touc[h\xf0] /tmp/pwned;#",
        std::string ("https://a/\xf0\0\0\0pwned", 20),
        std::string ("https://a/\xe0\0\0", 13),
        "https://a/\xc3",
        "https://a/\xf8\x80\x80\x80\x80",
        "https://a/\x80",
    };

    for (const auto& bytes : malformed)
    {
        const auto address = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        SCOPED_TRACE (address.toStdString());
        EXPECT_FALSE (UpdateChecker::isOpenableAddress (address));
        EXPECT_FALSE (UpdateChecker::isFetchableAddress (address, UpdateChecker::Rules {}));
        // Built from the bytes: JUCE's own string functions step past the end of malformed text.
        const auto onLoopback = "http://127.0.0.1:8080/" + bytes.substr (10);
        EXPECT_FALSE (UpdateChecker::isFetchableAddress (juce::String::fromUTF8 (onLoopback.data(), (int) onLoopback.size()),
                                                         loopback));
    }
}

TEST (UpdateCheckerParse, FetchableAddresses)
{
    UpdateChecker::Rules shipped;
    UpdateChecker::Rules loopback;
    loopback.loopbackHttpInPlaceOfHttps = true;

    const struct { const char* address; bool shippedFetches; bool loopbackFetches; } cases[] = {
        { "https://example.invalid/latest.json",            true,  false },
        { "https://example.invalid/$(id)",                  false, false },
        { "http://example.invalid/latest.json",             false, false },
        { "http://127.0.0.1:8080/latest.json",              false, true  },
        { "http://127.0.0.1:8080",                          false, true  },
        { "http://127.0.0.1:/latest.json",                  false, false },
        { "http://127.0.0.1/latest.json",                   false, false },
        { "http://127.0.0.1:8080@example.invalid/",         false, false },
        { "http://127.0.0.1:8080.example.invalid/",         false, false },
        { "http://127.0.0.1:8080/a b",                      false, false },
        { "http://localhost:8080/latest.json",              false, false },
        { "ftp://127.0.0.1:8080/latest.json",               false, false },
        { "file:///etc/passwd",                             false, false },
        { "",                                               false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (UpdateChecker::isFetchableAddress (c.address, shipped), c.shippedFetches);
        EXPECT_EQ (UpdateChecker::isFetchableAddress (c.address, loopback), c.loopbackFetches);
    }
}

TEST (UpdateCheckerParse, RedirectTargets)
{
    const juce::String from { "https://a.invalid/software/corvanta/latest.json?v=1#top" };

    const struct { const char* location; const char* target; } cases[] = {
        { "https://b.invalid/latest.json",   "https://b.invalid/latest.json" },
        { "http://b.invalid/latest.json",    "http://b.invalid/latest.json" },
        { "ftp://b.invalid/latest.json",     "ftp://b.invalid/latest.json" },
        { "javascript:alert(1)",             "javascript:alert(1)" },
        { "//b.invalid/latest.json",         "https://b.invalid/latest.json" },
        { "/storage/latest.json",            "https://a.invalid/storage/latest.json" },
        { "next.json",                       "https://a.invalid/software/corvanta/next.json" },
        { "../next.json",                    "https://a.invalid/software/corvanta/../next.json" },
        { "b.invalid:443/x",                 "b.invalid:443/x" },
        { "?v=2",                            "https://a.invalid/software/corvanta/latest.json?v=2" },
        { "#end",                            "https://a.invalid/software/corvanta/latest.json?v=1#end" },
        { "",                                "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.location);
        EXPECT_EQ (UpdateChecker::resolveRedirect (from, c.location), juce::String (c.target));
    }

    // A reference relative to an address without a path starts at its root.
    EXPECT_EQ (UpdateChecker::resolveRedirect ("https://a.invalid", "next.json"), juce::String ("https://a.invalid/next.json"));
    EXPECT_EQ (UpdateChecker::resolveRedirect ("https://a.invalid?q", "next.json"), juce::String ("https://a.invalid/next.json"));
}

namespace
{
    // A body that counts the reads asked of it and can make each one wait, as a network stream does.
    class CountingStream : public juce::MemoryInputStream
    {
    public:
        CountingStream (const std::string& text, int waitPerReadMs)
            : juce::MemoryInputStream (text.data(), text.size(), true), waitMs (waitPerReadMs)
        {
        }

        int read (void* dest, int bytes) override
        {
            ++reads;
            largest = juce::jmax (largest, bytes);

            if (waitMs > 0)
                juce::Thread::sleep (waitMs);

            return juce::MemoryInputStream::read (dest, bytes);
        }

        int reads = 0;
        int largest = 0;

    private:
        int waitMs;
    };

    double msFromNow (double ms) { return juce::Time::getMillisecondCounterHiRes() + ms; }
}

TEST (UpdateCheckerBody, ReadInBlocksWithinTheSizeCapAndTheDeadline)
{
    const auto limit = (size_t) UpdateChecker::maxManifestBytes;
    const auto padded = [] (size_t size) { return "{\"build\": 170, \"pad\": \"" + std::string (size - 25, ' ') + "\"}"; };

    // A body that arrives at once is read in whole blocks, not byte by byte.
    {
        const auto text = padded (limit);
        ASSERT_EQ (text.size(), limit);
        CountingStream stream (text, 0);
        const auto body = UpdateChecker::readManifestBody (stream, msFromNow (10000));
        ASSERT_TRUE (body.has_value());
        EXPECT_EQ (body->length(), (int) limit);
        EXPECT_LT (stream.reads, 60);
        EXPECT_EQ (stream.largest, 4096);
    }

    // One byte over the cap gives nothing, and no more than one byte past it is asked for.
    {
        CountingStream stream (padded (limit + 1000), 0);
        EXPECT_FALSE (UpdateChecker::readManifestBody (stream, msFromNow (10000)).has_value());
        EXPECT_EQ (stream.getPosition(), (juce::int64) limit + 1);
    }

    // Reads that wait keep the block at a byte, so the deadline is checked between bytes.
    {
        CountingStream stream (padded (2000), 30);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto body = UpdateChecker::readManifestBody (stream, msFromNow (300));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
        ASSERT_TRUE (body.has_value());
        EXPECT_LT (body->length(), 100);
        EXPECT_EQ (stream.largest, 1);
    }
}

TEST (UpdateCheckerSettings, ShippedRulesRequireHttpsWithinTenSecondsPerEndpoint)
{
    const auto rules = UpdateChecker::getRules();
    EXPECT_EQ (rules.endpointDeadlineMs, 10000);
    EXPECT_FALSE (rules.loopbackHttpInPlaceOfHttps);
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
        double elapsedMs = 0.0;
        UpdateChecker::Result result;
    };

    class UpdateCheckerFetch : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            setenv ("NO_PROXY", "127.0.0.1", 1);
            saved = UpdateChecker::getEndpoints();
            savedRules = UpdateChecker::getRules();
            useRules (UpdateChecker::defaultEndpointDeadlineMs);
            ASSERT_TRUE (server.isListening());
        }

        void TearDown() override
        {
            UpdateChecker::setEndpoints (saved);
            UpdateChecker::setRules (savedRules);
        }

        // The local server speaks plain http on 127.0.0.1, which then takes the place of https.
        static void useRules (int endpointDeadlineMs)
        {
            UpdateChecker::Rules rules;
            rules.endpointDeadlineMs = endpointDeadlineMs;
            rules.loopbackHttpInPlaceOfHttps = true;
            UpdateChecker::setRules (rules);
        }

        static juce::String closedAddress (const juce::String& path)
        {
            return "http://127.0.0.1:" + juce::String (LocalHttpServer::closedPort()) + path;
        }

        // Runs one request and waits for its delivery, then a little longer to catch a second one.
        std::shared_ptr<Delivery> runCheck (int timeoutMs = 30000)
        {
            auto delivery = std::make_shared<Delivery>();
            const auto start = juce::Time::getMillisecondCounterHiRes();

            UpdateChecker::checkAsync ([delivery, start] (UpdateChecker::Result r)
            {
                delivery->elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
                ++delivery->calls;
                delivery->onMessageThread = delivery->onMessageThread
                                            && juce::MessageManager::getInstance()->isThisTheMessageThread();
                delivery->result = std::move (r);
            });

            EXPECT_TRUE (pumpMessagesUntil ([&] { return delivery->calls > 0; }, timeoutMs));
            pumpMessagesFor (200);
            return delivery;
        }

        LocalHttpServer server;
        UpdateChecker::Endpoints saved;
        UpdateChecker::Rules savedRules;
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
        auto address = [&] (const Endpoint& e, const std::string& path)
        {
            if (! e.up)
                return closedAddress (path);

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

TEST_F (UpdateCheckerFetch, ShippedRulesRequestNothingButHttps)
{
    UpdateChecker::setRules ({});
    server.serve ("/p", { 200, manifest ("170", goodUrl.toStdString()) });
    UpdateChecker::setEndpoints ({ server.urlFor ("/p"), server.urlFor ("/p") });

    const auto delivery = runCheck();

    EXPECT_EQ (delivery->calls, 1);
    EXPECT_EQ (delivery->result.error, juce::String ("Could not connect"));
    EXPECT_EQ (server.requestCount ("/p"), 0);
}

TEST_F (UpdateCheckerFetch, RedirectsAreFollowedOnlyWhileTheyKeepTheScheme)
{
    // Under the test rules plain http to 127.0.0.1 stands for https, so https itself plays the part
    // of the scheme a redirect must not switch to.
    const auto valid = manifest ("170", goodUrl.toStdString());
    const auto port = juce::String (server.getPort());

    const struct
    {
        const char* name;
        int status;
        const char* location;   // {next} is the next hop's path, {port} the server's port
        int hops;
        bool followed;
    } cases[] = {
        { "absolute address",              302, "http://127.0.0.1:{port}{next}",   1, true  },
        { "absolute path",                 301, "{next}",                          1, true  },
        { "relative path",                 307, "t",                               1, true  },
        { "scheme-relative",               308, "//127.0.0.1:{port}{next}",        1, true  },
        { "see other",                     303, "{next}",                          1, true  },
        { "five redirects",                302, "{next}",                          5, true  },
        { "six redirects",                 302, "{next}",                          6, false },
        { "to https",                      302, "https://127.0.0.1:{port}{next}",  1, false },
        { "to another host",               302, "http://localhost:{port}{next}",   1, false },
        { "host behind user info",         302, "http://127.0.0.1:{port}@localhost:{port}{next}", 1, false },
        { "scheme-relative, another host", 302, "//localhost:{port}{next}",        1, false },
        { "to ftp",                        302, "ftp://127.0.0.1:{port}{next}",    1, false },
        { "to a file",                     302, "file:///etc/passwd",              1, false },
        { "white space inside",            302, "{next} x",                        1, false },
        { "empty location",                302, "",                                1, false },
        { "not a redirect status",         300, "{next}",                          1, false },
    };

    int caseIndex = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto prefix = "/redirect" + std::to_string (caseIndex++) + "/d/";
        const auto target = prefix + "t";

        for (int hop = 0; hop < c.hops; ++hop)
        {
            const auto next = hop + 1 < c.hops ? prefix + std::to_string (hop + 1) : target;
            const auto location = juce::String (c.location).replace ("{next}", next).replace ("{port}", port);
            server.serve (prefix + std::to_string (hop), { c.status, {}, location.toStdString() });
        }

        server.serve (target, { 200, valid });
        UpdateChecker::setEndpoints ({ server.urlFor (prefix + "0"), closedAddress ("/fallback") });

        const auto delivery = runCheck();

        EXPECT_EQ (delivery->calls, 1);
        EXPECT_EQ (delivery->result.error, juce::String (c.followed ? "" : "Could not connect"));
        EXPECT_EQ (delivery->result.build, c.followed ? 170 : 0);

        for (int hop = 0; hop < c.hops; ++hop)
            EXPECT_EQ (server.requestCount (prefix + std::to_string (hop)), 1) << "hop " << hop;

        EXPECT_EQ (server.requestCount (target), c.followed ? 1 : 0);
    }
}

TEST_F (UpdateCheckerFetch, SlowOrStalledServersEndAtTheDeadline)
{
    constexpr int deadlineMs = 1500;
    useRules (deadlineMs);

    const auto valid = manifest ("170", goodUrl.toStdString());
    // At 300 bytes/s this takes about 20 s, far beyond the deadline and well below the size limit.
    const auto longValid = "{\"build\": 170, \"pad\": \"" + std::string (6000, ' ') + "\"}";
    const auto headSize = [] (const LocalHttpServer::Response& r)
    {
        return (int) ("HTTP/1.1 200 Status\r\nContent-Type: application/json\r\nContent-Length: "
                      + std::to_string (r.body.size()) + "\r\nConnection: close\r\n\r\n").size();
    };

    LocalHttpServer::Response drippingBody { 200, longValid, {}, 300 };
    LocalHttpServer::Response silent { 200, valid, {}, 0, 0 };
    LocalHttpServer::Response headThenSilence { 200, valid };
    headThenSilence.stallAfterBytes = headSize (headThenSilence);
    LocalHttpServer::Response halfHead { 200, valid, {}, 0, 30 };
    LocalHttpServer::Response slowButInTime { 200, valid, {}, 2000 };
    LocalHttpServer::Response good { 200, valid };

    // A server that falls silent leaves the request blocked inside WinINet until something cuts it.
    // Windows' own WinINet ends it at the remaining deadline or when its handle is closed; Wine's,
    // which runs the Windows suite here, does neither, so those rows need a real Windows.
   #if JUCE_WINDOWS
    constexpr bool silenceIsCut = false;
   #else
    constexpr bool silenceIsCut = true;
   #endif

    const struct
    {
        const char* name;
        LocalHttpServer::Response primary, fallback;
        const char* error;
        bool needsSilenceCut;
    } cases[] = {
        { "both bodies drip",                  drippingBody,    drippingBody, "Could not connect", false },
        { "both send nothing",                 silent,          silent,       "Could not connect", true  },
        { "both stall inside the head",        halfHead,        halfHead,     "Could not connect", true  },
        { "body stalls, fallback good",        headThenSilence, good,         "",                  true  },
        { "primary drips, fallback good",      drippingBody,    good,         "",                  false },
        { "slow but within the deadline",      slowButInTime,   good,         "",                  false },
    };

    int caseIndex = 0;

    for (const auto& c : cases)
    {
        if (c.needsSilenceCut && ! silenceIsCut)
            continue;

        SCOPED_TRACE (c.name);
        const auto prefix = "/slow" + std::to_string (caseIndex++);
        server.serve (prefix + "/p", c.primary);
        server.serve (prefix + "/f", c.fallback);
        UpdateChecker::setEndpoints ({ server.urlFor (prefix + "/p"), server.urlFor (prefix + "/f") });

        const auto delivery = runCheck (60000);

        EXPECT_EQ (delivery->calls, 1);
        EXPECT_EQ (delivery->result.error, juce::String (c.error));
        EXPECT_EQ (delivery->result.build, juce::String (c.error).isEmpty() ? 170 : 0);
        EXPECT_EQ (server.requestCount (prefix + "/p"), 1);
        // Generous for a loaded machine, yet far below what the slow replies would take.
        EXPECT_LT (delivery->elapsedMs, 2 * deadlineMs + 8000);
    }
}

TEST_F (UpdateCheckerFetch, ShippedDeadlineIsTenSecondsPerEndpoint)
{
    useRules (UpdateChecker::Rules {}.endpointDeadlineMs);

    // At 300 bytes/s this body would take about 30 s.
    server.serve ("/p", { 200, "{\"build\": 170, \"pad\": \"" + std::string (9000, ' ') + "\"}", {}, 300 });
    UpdateChecker::setEndpoints ({ server.urlFor ("/p"), closedAddress ("/f") });

    const auto delivery = runCheck (60000);

    EXPECT_EQ (delivery->calls, 1);
    EXPECT_EQ (delivery->result.error, juce::String ("Could not connect"));
    EXPECT_GE (delivery->elapsedMs, 10000.0);
    EXPECT_LT (delivery->elapsedMs, 10000.0 + 8000.0);
}
