// JUCE is started and shut down inside the test, as a host does when it loads and unloads the
// plug-in, so this program has a main of its own without the shared initialiser.
#include "editor/AboutDialog.h"
#include "editor/UpdateChecker.h"

#include "editor/LocalHttpServer.h"
#include "editor/MessagePump.h"
#include "shutdown/ThreadNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace
{
    void pointChecksAt (const LocalHttpServer& server, const std::string& path, int endpointDeadlineMs)
    {
        UpdateChecker::Rules rules;
        rules.endpointDeadlineMs = endpointDeadlineMs;
        rules.loopbackHttpInPlaceOfHttps = true;
        UpdateChecker::setRules (rules);
        UpdateChecker::setEndpoints ({ server.urlFor (path), server.urlFor (path) });
    }
}

TEST (UpdateCheckShutdown, ShutdownDuringASlowCheckCancelsItWithoutWaiting)
{
    setenv ("NO_PROXY", "127.0.0.1", 1);
    LocalHttpServer server;
    ASSERT_TRUE (server.isListening());

    // At 200 bytes/s this body would take minutes; the deadline is set longer still, so only a
    // cancel can end the check soon.
    server.serve ("/slow", { 200, "{\"build\": 170, \"pad\": \"" + std::string (30000, ' ') + "\"}", {}, 200 });
    server.serve ("/good", { 200, "{\"build\": 170}" });

    auto delivered = std::make_shared<std::atomic<int>> (0);
    AboutDialog::startUpdateCheck = [delivered] (UpdateChecker::Callback callback)
    {
        UpdateChecker::checkAsync ([delivered, callback] (UpdateChecker::Result r)
        {
            ++*delivered;
            callback (std::move (r));
        });
    };

    double shutdownStart = 0.0;

    {
        juce::ScopedJuceInitialiser_GUI session;
        pointChecksAt (server, "/slow", 300000);

        auto dialog = std::make_unique<AboutDialog>();
        dialog->checkForUpdates();

        ASSERT_TRUE (pumpMessagesUntil ([&] { return server.requestCount ("/slow") == 1; }, 10000));
        pumpMessagesFor (500);
        EXPECT_EQ (countThreadsNamed ("UpdateCheck"), 1);

        dialog.reset();
        shutdownStart = juce::Time::getMillisecondCounterHiRes();
    }   // JUCE shuts down here: DeletedAtShutdown::deleteAll, then the message manager goes.

    const auto shutdownMs = juce::Time::getMillisecondCounterHiRes() - shutdownStart;

    // Shutdown waits for no request; the threads end on their own once their requests are cut.
    EXPECT_LT (shutdownMs, 500.0);
    EXPECT_TRUE (waitUntilNoThreadNamed ("UpdateCheck", 5000));
    EXPECT_TRUE (waitUntilNoThreadNamed ("UpdateRequest", 5000));
    EXPECT_TRUE (waitUntilNoThreadNamed ("UpdateCut", 5000));
    EXPECT_EQ (*delivered, 0);
    // The cancelled check did not go on to its fallback.
    EXPECT_EQ (server.requestCount ("/slow"), 1);

    // A later session, as when a host loads the plug-in again: the cancelled check stays silent,
    // and a new check runs and reports.
    {
        juce::ScopedJuceInitialiser_GUI session;
        pointChecksAt (server, "/good", UpdateChecker::defaultEndpointDeadlineMs);

        auto later = std::make_shared<std::atomic<int>> (0);
        UpdateChecker::checkAsync ([later] (UpdateChecker::Result r) { if (r.build == 170) ++*later; });

        EXPECT_TRUE (pumpMessagesUntil ([&] { return *later == 1; }, 30000));
        pumpMessagesFor (300);
        EXPECT_EQ (*delivered, 0);
    }

    AboutDialog::startUpdateCheck = &UpdateChecker::checkAsync;
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
