// Each test here runs an update check against a network that stalls in one way, for real, and times
// what the message thread spends starting checks, closing the dialog and shutting JUCE down, and how
// long the result takes. The program moves itself into network and mount namespaces of its own
// before anything starts, so a test can give the process its own resolver and never reaches beyond
// its private loopback. Each test is a ctest entry of its own, so they run side by side.
#include "editor/AboutDialog.h"
#include "editor/ModulePin.h"
#include "editor/UpdateChecker.h"

#include "editor/LocalHttpServer.h"
#include "editor/MessagePump.h"
#include "shutdown/ThreadNames.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
 #include <arpa/inet.h>
 #include <dlfcn.h>
 #include <fcntl.h>
 #include <net/if.h>
 #include <netinet/in.h>
 #include <sched.h>
 #include <sys/ioctl.h>
 #include <sys/mount.h>
 #include <sys/socket.h>
 #include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Why the process could not get a network of its own; empty when it did.
    std::string namespaceFailure = "not attempted";

    // The address the private resolver configuration names; nothing outside the namespace is asked.
    constexpr const char* silentResolverAddress = "127.0.0.2";

    // A lookup that the silent resolver lets run this long outlasts an endpoint's deadline.
    constexpr int lookupSeconds = 14;

   #if JUCE_LINUX
    bool writeFile (const std::string& path, const std::string& text)
    {
        std::ofstream out (path, std::ios::trunc);
        out << text;
        return static_cast<bool> (out);
    }

    std::string errnoText (const char* what)
    {
        return std::string (what) + ": " + std::strerror (errno);
    }

    // Called before any thread exists, since unshare applies to the calling thread only.
    std::string enterPrivateNetwork()
    {
        if (unshare (CLONE_NEWNET | CLONE_NEWNS) != 0)
            return errnoText ("unshare(CLONE_NEWNET | CLONE_NEWNS)");

        if (mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return errnoText ("making / private");

        const int fd = socket (AF_INET, SOCK_DGRAM, 0);
        ifreq request {};
        std::strncpy (request.ifr_name, "lo", IFNAMSIZ - 1);

        const auto loUp = fd >= 0 && ioctl (fd, SIOCGIFFLAGS, &request) == 0
                          && (request.ifr_flags |= IFF_UP, ioctl (fd, SIOCSIFFLAGS, &request) == 0);

        if (fd >= 0)
            close (fd);

        if (! loUp)
            return errnoText ("bringing lo up");

        // The name service asks only the silent resolver, once, for lookupSeconds.
        char dir[] = "/tmp/corvanta-stall-XXXXXX";

        if (mkdtemp (dir) == nullptr)
            return errnoText ("mkdtemp");

        const std::string base (dir);
        const struct { const char* target; std::string text; } files[] = {
            { "/etc/resolv.conf",   std::string ("nameserver ") + silentResolverAddress
                                    + "\noptions timeout:" + std::to_string (lookupSeconds) + " attempts:1\n" },
            { "/etc/hosts",         "127.0.0.1 localhost\n" },
            { "/etc/nsswitch.conf", "hosts: files dns\n" },
        };

        for (const auto& f : files)
        {
            const auto source = base + "/" + juce::File (f.target).getFileName().toStdString();

            if (! writeFile (source, f.text))
                return "writing " + source;

            const auto mounted = mount (source.c_str(), f.target, nullptr, MS_BIND, nullptr) == 0;
            const auto error = errnoText ((std::string ("bind-mounting over ") + f.target).c_str());

            // The mount keeps the file; its name is not needed, and nothing is left behind in /tmp.
            unlink (source.c_str());

            if (! mounted)
            {
                rmdir (dir);
                return error;
            }
        }

        rmdir (dir);
        return {};
    }

    sockaddr_in ipv4Address (const char* ip, int port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons ((uint16_t) port);
        inet_pton (AF_INET, ip, &address.sin_addr);
        return address;
    }

    // A DNS server that reads every query and answers none.
    class SilentResolver
    {
    public:
        SilentResolver()
        {
            fd = socket (AF_INET, SOCK_DGRAM, 0);
            auto address = ipv4Address (silentResolverAddress, 53);

            if (fd < 0 || bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
                return;

            listening = true;
            reader = std::thread ([this]
            {
                char packet[2048];

                while (! stop.load())
                    if (recv (fd, packet, sizeof (packet), 0) > 0)
                        ++queries;
            });
        }

        ~SilentResolver()
        {
            stop.store (true);

            if (fd >= 0)
                shutdown (fd, SHUT_RDWR);

            if (reader.joinable())
                reader.join();

            if (fd >= 0)
                close (fd);
        }

        bool isListening() const { return listening; }
        int queryCount() const { return queries.load(); }

    private:
        int fd = -1;
        bool listening = false;
        std::atomic<bool> stop { false };
        std::atomic<int> queries { 0 };
        std::thread reader;
    };

    // A listener whose accept queue is full, so that the kernel drops every further SYN: a connect
    // to it waits, unanswered, until the client gives up.
    class SynDroppingListener
    {
    public:
        SynDroppingListener()
        {
            listener = socket (AF_INET, SOCK_STREAM, 0);
            auto address = ipv4Address ("127.0.0.1", 0);
            socklen_t length = sizeof (address);

            if (listener < 0 || bind (listener, reinterpret_cast<sockaddr*> (&address), length) != 0
                || listen (listener, 0) != 0 || getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
                return;

            port = ntohs (address.sin_port);

            // Fill the queue: connections complete until it is full, then one stays pending.
            for (int i = 0; i < 8; ++i)
            {
                const int client = socket (AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
                const auto connected = ::connect (client, reinterpret_cast<sockaddr*> (&address), length) == 0;
                fillers.push_back (client);

                if (! connected)
                {
                    full = true;
                    break;
                }
            }
        }

        ~SynDroppingListener()
        {
            for (auto fd : fillers)
                close (fd);

            if (listener >= 0)
                close (listener);
        }

        bool isDroppingSyns() const { return full && port > 0; }
        int getPort() const { return port; }

    private:
        int listener = -1;
        int port = 0;
        bool full = false;
        std::vector<int> fillers;
    };

   #endif

    // Accepts every connection and then says nothing, which leaves a TLS client waiting for the
    // server's reply to its ClientHello.
    class MuteServer : private juce::Thread
    {
    public:
        MuteServer() : juce::Thread ("MuteServer")
        {
            if (listener.createListener (0, "127.0.0.1"))
                startThread();
        }

        ~MuteServer() override
        {
            signalThreadShouldExit();
            stopThread (5000);
            listener.close();
        }

        int getPort() const { return listener.getBoundPort(); }
        int connectionCount() const { return connections.load(); }

    private:
        void run() override
        {
            std::vector<std::unique_ptr<juce::StreamingSocket>> open;
            char scratch[4096];

            while (! threadShouldExit())
            {
                if (listener.waitUntilReady (true, 20) == 1)
                    if (auto* s = listener.waitForNextConnection())
                    {
                        open.emplace_back (s);
                        ++connections;
                    }

                // Read and drop what the clients send; hold every connection open.
                for (auto& s : open)
                    if (s->isConnected() && s->waitUntilReady (true, 0) == 1 && s->read (scratch, sizeof (scratch), false) <= 0)
                        s->close();
            }
        }

        juce::StreamingSocket listener;
        std::atomic<int> connections { 0 };
    };

    // The update check's threads, or -1 where threads cannot be told by name.
    int countCheckThreads()
    {
       #if JUCE_LINUX
        return countThreadsNamed ("UpdateCheck") + countThreadsNamed ("UpdateRequest") + countThreadsNamed ("UpdateCut");
       #else
        return -1;
       #endif
    }

    double msSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

    template <typename Fn>
    double timeMs (Fn&& fn)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        fn();
        return msSince (start);
    }

    // The one bound for every call the message thread makes; generous for a loaded machine, and far
    // below any network time-out.
    constexpr double messageThreadBoundMs = 100.0;

    // A check against two stalled endpoints reports after twice the endpoint deadline, plus slack.
    constexpr double resultBoundMs = 2.0 * UpdateChecker::defaultEndpointDeadlineMs + 3000.0;

    struct Results
    {
        std::atomic<int> delivered { 0 };
        std::atomic<int> failures { 0 };
        std::atomic<int> afterShutdown { 0 };
        std::atomic<bool> sessionOver { false };
    };

    UpdateChecker::Callback counting (std::shared_ptr<Results> results, std::atomic<double>* arrivedMs = nullptr, double start = 0.0)
    {
        return [results, arrivedMs, start] (UpdateChecker::Result r)
        {
            if (results->sessionOver.load())
                ++results->afterShutdown;

            if (arrivedMs != nullptr)
                arrivedMs->store (msSince (start));

            if (r.error == UpdateChecker::couldNotConnect)
                ++results->failures;

            ++results->delivered;
        };
    }

    // The whole course of a stall: a click, a second check some seconds into it, the result, then a
    // third check stuck in the stall when the dialog is closed and JUCE is shut down. Afterwards the
    // threads left behind must end on their own without harm, and a new session must work.
    enum class AtShutdown { stuck, mayEnd };

    void runStall (const UpdateChecker::Endpoints& endpoints, const UpdateChecker::Rules& rules, AtShutdown atShutdown)
    {
        ASSERT_FALSE (isThisModulePinned());
        setenv ("NO_PROXY", "*", 1);
        auto results = std::make_shared<Results>();
        std::atomic<double> firstResultMs { -1.0 };
        std::atomic<double> secondResultMs { -1.0 };

        AboutDialog::startUpdateCheck = [results, &firstResultMs] (UpdateChecker::Callback callback)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            auto inner = counting (results, &firstResultMs, start);
            UpdateChecker::checkAsync ([inner, callback] (UpdateChecker::Result r) { inner (r); callback (r); });
        };

        double shutdownStart = 0.0;

        {
            juce::ScopedJuceInitialiser_GUI session;
            UpdateChecker::setEndpoints (endpoints);
            UpdateChecker::setRules (rules);

            auto dialog = std::make_unique<AboutDialog>();
            EXPECT_LT (timeMs ([&] { dialog->checkForUpdates(); }), messageThreadBoundMs) << "the click";

            // A second check while the first is inside its stall must start at once and end on time too.
            pumpMessagesFor (3000);
            const auto secondStart = juce::Time::getMillisecondCounterHiRes();
            EXPECT_LT (timeMs ([&] { UpdateChecker::checkAsync (counting (results, &secondResultMs, secondStart)); }),
                       messageThreadBoundMs) << "a second check during the stall";

            EXPECT_TRUE (pumpMessagesUntil ([&] { return results->delivered.load() == 2; }, (int) resultBoundMs + 5000));
            EXPECT_GT (firstResultMs.load(), 0.0);
            EXPECT_LT (firstResultMs.load(), resultBoundMs) << "the click's result";
            EXPECT_GT (secondResultMs.load(), 0.0);
            EXPECT_LT (secondResultMs.load(), resultBoundMs) << "the second check's result";
            EXPECT_EQ (results->failures.load(), 2);

            // A third check, caught in the stall by the closing of the dialog and by shutdown.
            EXPECT_LT (timeMs ([&] { UpdateChecker::checkAsync (counting (results)); }), messageThreadBoundMs)
                << "a third check";
            pumpMessagesFor (1500);
            EXPECT_NE (countCheckThreads(), 0);

            EXPECT_LT (timeMs ([&] { dialog.reset(); }), messageThreadBoundMs) << "closing the dialog";
            results->sessionOver.store (true);
            shutdownStart = juce::Time::getMillisecondCounterHiRes();
        }   // JUCE shuts down here, as when a host unloads the plug-in or the program quits.

        const auto shutdownMs = msSince (shutdownStart);
        EXPECT_LT (shutdownMs, messageThreadBoundMs) << "shutting JUCE down";
        // A thread still stuck in the stall was left to end on its own, so the code stays loaded for it.
        if (atShutdown == AtShutdown::stuck)
        {
            EXPECT_TRUE (isThisModulePinned());
        }

        std::printf ("results after %.0f and %.0f ms; shutdown took %.1f ms\n",
                     firstResultMs.load(), secondResultMs.load(), shutdownMs);

        // The threads left behind end on their own, at the latest when their stall gives up, and
        // harm nothing on the way.
        if (countCheckThreads() < 0)
        {
            juce::Thread::sleep ((UpdateChecker::connectionTimeoutMs * 3) / 2);   // what the requests may still take
        }
        else
        {
            EXPECT_TRUE (waitUntil ([] { return countCheckThreads() == 0; }, (lookupSeconds + 15) * 1000));
        }
        EXPECT_EQ (results->afterShutdown.load(), 0);

        // A later session, as when a host loads the plug-in again, checks as usual.
        {
            juce::ScopedJuceInitialiser_GUI session;
            LocalHttpServer server;
            ASSERT_TRUE (server.isListening());
            server.serve ("/good", { 200, "{\"build\": 170}" });
            UpdateChecker::Rules loopback;
            loopback.loopbackHttpInPlaceOfHttps = true;
            UpdateChecker::setRules (loopback);
            UpdateChecker::setEndpoints ({ server.urlFor ("/good"), server.urlFor ("/good") });

            std::atomic<int> build { 0 };
            UpdateChecker::checkAsync ([&build] (UpdateChecker::Result r) { build = r.build; });
            EXPECT_TRUE (pumpMessagesUntil ([&] { return build.load() == 170; }, 20000));
        }

        AboutDialog::startUpdateCheck = &UpdateChecker::checkAsync;
    }

    UpdateChecker::Rules loopbackRules()
    {
        UpdateChecker::Rules rules;
        rules.loopbackHttpInPlaceOfHttps = true;
        return rules;
    }
}

// A resolver that never answers holds each lookup for longer than an endpoint's deadline, and JUCE's
// curl stream cannot be cut or destroyed while its lookup runs.
TEST (NetworkStall, UnansweredLookup)
{
    if (! namespaceFailure.empty())
        GTEST_SKIP() << "no private network namespace (" << namespaceFailure << "), and a silent resolver must not "
                        "replace the machine's own";

   #if JUCE_LINUX
    SilentResolver resolver;
    ASSERT_TRUE (resolver.isListening());

    runStall ({ "https://updates.stall.test/software/corvanta/latest.json",
                "https://storage.stall.test/storage/v1/object/public/corvanta-app/latest.json" },
              UpdateChecker::Rules {}, AtShutdown::stuck);

    EXPECT_GT (resolver.queryCount(), 0) << "the lookups never reached the silent resolver";
   #endif
}

TEST (NetworkStall, DroppedSyns)
{
   #if ! JUCE_LINUX
    GTEST_SKIP() << "the listener that drops SYNs is written against Linux sockets";
   #else
    SynDroppingListener listener;
    ASSERT_TRUE (listener.isDroppingSyns());
    const auto address = "http://127.0.0.1:" + juce::String (listener.getPort()) + "/latest.json";

    runStall ({ address, address }, loopbackRules(), AtShutdown::stuck);
   #endif
}

TEST (NetworkStall, TlsHandshakeNeverAnswered)
{
    MuteServer server;
    ASSERT_GT (server.getPort(), 0);
    const auto address = "https://127.0.0.1:" + juce::String (server.getPort()) + "/latest.json";

    runStall ({ address, address }, UpdateChecker::Rules {}, AtShutdown::stuck);

    EXPECT_GT (server.connectionCount(), 0);
}

TEST (NetworkStall, DrippingBody)
{
    LocalHttpServer server;
    ASSERT_TRUE (server.isListening());
    // One byte a second: each read waits in curl for a second at a time.
    server.serve ("/drip", { 200, "{\"build\": 170, \"pad\": \"" + std::string (60000, ' ') + "\"}", {}, 1 });

    // A cut read ends at curl's next wake-up, which may or may not fall within shutdown's grace.
    runStall ({ server.urlFor ("/drip"), server.urlFor ("/drip") }, loopbackRules(), AtShutdown::mayEnd);

    // Every check reached the server, which serves one connection at a time: each request it gave up
    // on was cut, so the server saw the hang-up. Wine's WinINet lets no such read go before the body
    // ends, so there the first request holds the server, and only the timings above can be checked.
   #if JUCE_LINUX
    EXPECT_GE (server.requestCount ("/drip"), 3);
   #endif
}

#if JUCE_LINUX
// What keeps a module's code in memory for a thread left running when its host unloads it.
TEST (ModulePin, APinnedModuleStaysLoadedWhenItsHostUnloadsIt)
{
    const auto isLoaded = [] { return dlopen (CORVANTA_PIN_PROBE, RTLD_NOW | RTLD_NOLOAD) != nullptr; };

    // Unpinned, the probe really goes away; otherwise this test would prove nothing.
    auto* handle = dlopen (CORVANTA_PIN_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    dlclose (handle);
    ASSERT_FALSE (isLoaded());

    handle = dlopen (CORVANTA_PIN_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    auto* pin = reinterpret_cast<void (*)()> (dlsym (handle, "corvantaProbePin"));
    ASSERT_NE (pin, nullptr);
    pin();
    dlclose (handle);

    auto* again = dlopen (CORVANTA_PIN_PROBE, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE (again, nullptr);

    // The handle that NOLOAD gave counts too; giving it back leaves the pin in place.
    if (again != nullptr)
        dlclose (again);

    EXPECT_TRUE (isLoaded());
}

#endif

int main (int argc, char** argv)
{
   #if JUCE_LINUX
    namespaceFailure = enterPrivateNetwork();
   #else
    namespaceFailure = "Windows has no network namespaces";
   #endif
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
