#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <string>

#if JUCE_WINDOWS
// The tests keep curl's proxy settings off the loopback with setenv, which MinGW's C library lacks.
inline int setenv (const char* name, const char* value, int) { return _putenv_s (name, value); }
#else
 #include <sys/socket.h>
#endif

// A tiny HTTP/1.1 server on 127.0.0.1 for the update-check tests. It answers each path with a fixed
// status and body, counts the requests per path and never touches anything beyond the loopback.
class LocalHttpServer : private juce::Thread
{
public:
    struct Response
    {
        Response (int statusToUse = 200, std::string bodyToUse = {}, std::string locationToUse = {},
                  int bytesPerSecondToUse = 0, int stallAfterBytesToUse = -1)
            : status (statusToUse), body (std::move (bodyToUse)), location (std::move (locationToUse)),
              bytesPerSecond (bytesPerSecondToUse), stallAfterBytes (stallAfterBytesToUse)
        {
        }

        int status;
        std::string body;
        std::string location;   // sent as a Location header when not empty
        int bytesPerSecond;     // 0: the reply at once; otherwise it trickles out at about this rate
        int stallAfterBytes;    // >= 0: sends this much of the reply, then nothing until the client hangs up
    };

    LocalHttpServer() : juce::Thread ("LocalHttpServer")
    {
        // Port 0 lets the system pick a free one. If that fails the thread never starts, and
        // isListening reports it.
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LocalHttpServer() override
    {
        signalThreadShouldExit();
        // The thread ends before the listener closes, so run() does not lose its socket midway.
        // The limit leaves room for a 2000 ms wait in handle().
        stopThread (5000);
        listener.close();
    }

    bool isListening() const { return listener.isConnected() && listener.getBoundPort() > 0; }
    int getPort() const { return listener.getBoundPort(); }

    juce::String urlFor (const juce::String& path) const
    {
        return "http://127.0.0.1:" + juce::String (getPort()) + path;
    }

    void serve (const std::string& path, Response response)
    {
        const juce::ScopedLock sl (lock);
        // Replaces an earlier route for the same path; later requests see the new one.
        routes[path] = std::move (response);
    }

    int requestCount (const std::string& path) const
    {
        const juce::ScopedLock sl (lock);
        const auto it = counts.find (path);
        return it == counts.end() ? 0 : it->second;
    }

    // Requests whose method was anything but GET.
    int nonGetRequestCount() const
    {
        const juce::ScopedLock sl (lock);
        return nonGetRequests;
    }

    // A loopback port with nothing listening on it: connections are refused at once.
    static int closedPort()
    {
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        const auto port = probe.getBoundPort();
        probe.close();
        return port;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            // The short wait lets the loop notice an exit request within about 50 ms when idle.
            if (listener.waitUntilReady (true, 50) != 1)
                continue;

            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

            if (connection != nullptr)
                handle (*connection);
        }
    }

    void handle (juce::StreamingSocket& connection)
    {
        std::string request;
        char buffer[1024];

        // Read the request head only; the checker sends a GET without a body.
        while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 16384)
        {
            if (connection.waitUntilReady (true, 2000) != 1)
                return;

            const auto n = connection.read (buffer, (int) sizeof (buffer), false);

            if (n <= 0)
                return;

            request.append (buffer, (size_t) n);
        }

        const auto pathStart = request.find (' ');
        const auto pathEnd = request.find (' ', pathStart + 1);

        if (pathStart == std::string::npos || pathEnd == std::string::npos)
            return;

        const auto path = request.substr (pathStart + 1, pathEnd - pathStart - 1);
        Response response { 404, "not found" };

        {
            const juce::ScopedLock sl (lock);
            ++counts[path];

            if (request.compare (0, pathStart, "GET") != 0)
                ++nonGetRequests;

            if (const auto it = routes.find (path); it != routes.end())
                response = it->second;
        }

        std::string reply = "HTTP/1.1 " + std::to_string (response.status) + " Status\r\n"
                            "Content-Type: application/json\r\n"
                            + (response.location.empty() ? std::string() : "Location: " + response.location + "\r\n")
                            + "Content-Length: " + std::to_string (response.body.size()) + "\r\n"
                            "Connection: close\r\n\r\n" + response.body;

        if (response.stallAfterBytes >= 0)
            reply.resize (juce::jmin (reply.size(), (size_t) response.stallAfterBytes));

        // A paced reply goes out in tenths of a second, or a byte at a time below ten bytes a second,
        // and stops as soon as the client hangs up.
        const auto chunk = response.bytesPerSecond > 0 ? (size_t) juce::jmax (1, response.bytesPerSecond / 10) : reply.size();
        const auto pauseMs = response.bytesPerSecond >= 10 ? 100 : 1000 / juce::jmax (1, response.bytesPerSecond);

        for (size_t sent = 0; sent < reply.size() && ! threadShouldExit();)
        {
            if (response.bytesPerSecond > 0 && clientHungUp (connection, pauseMs))
                return;

            const auto n = send (connection, reply.data() + sent, juce::jmin (reply.size() - sent, chunk));

            if (n <= 0)
                return;

            sent += (size_t) n;
        }

        // A stalled reply waits, bounded, for the client to give up.
        if (response.stallAfterBytes >= 0)
            for (int i = 0; i < maxStallMs / 50 && ! threadShouldExit(); ++i)
                if (clientHungUp (connection, 50))
                    return;

        connection.close();
    }

    // True once the client has closed its end; waits up to waitMs for a sign of it.
    static bool clientHungUp (juce::StreamingSocket& connection, int waitMs)
    {
        const auto ready = connection.waitUntilReady (true, waitMs);

        if (ready == 0)
            return false;

        char scratch[256];
        return ready < 0 || connection.read (scratch, (int) sizeof (scratch), false) <= 0;
    }

    // Writes without raising SIGPIPE when the client has already gone.
    static int send (juce::StreamingSocket& connection, const char* data, size_t size)
    {
        const auto n = (int) juce::jmin<size_t> (size, 65536);
       #if JUCE_WINDOWS
        return connection.write (data, n);
       #else
        return (int) ::send (connection.getRawSocketHandle(), data, (size_t) n, MSG_NOSIGNAL);
       #endif
    }

    static constexpr int maxStallMs = 60000;

    juce::StreamingSocket listener;
    juce::CriticalSection lock;
    std::map<std::string, Response> routes;
    std::map<std::string, int> counts;
    int nonGetRequests = 0;
};
