#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <map>
#include <string>

#if JUCE_WINDOWS
// The tests keep curl's proxy settings off the loopback with setenv, which MinGW's C library lacks.
inline int setenv (const char* name, const char* value, int) { return _putenv_s (name, value); }
#endif

// A tiny HTTP/1.1 server on 127.0.0.1 for the update-check tests. It answers each path with a fixed
// status and body, counts the requests per path and never touches anything beyond the loopback.
class LocalHttpServer : private juce::Thread
{
public:
    struct Response
    {
        int status = 200;
        std::string body;
    };

    LocalHttpServer() : juce::Thread ("LocalHttpServer")
    {
        if (listener.createListener (0, "127.0.0.1"))
            startThread();
    }

    ~LocalHttpServer() override
    {
        signalThreadShouldExit();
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
                            "Content-Length: " + std::to_string (response.body.size()) + "\r\n"
                            "Connection: close\r\n\r\n" + response.body;

        for (size_t sent = 0; sent < reply.size();)
        {
            const auto n = connection.write (reply.data() + sent, (int) juce::jmin<size_t> (reply.size() - sent, 65536));

            if (n <= 0)
                break;

            sent += (size_t) n;
        }

        connection.close();
    }

    juce::StreamingSocket listener;
    juce::CriticalSection lock;
    std::map<std::string, Response> routes;
    std::map<std::string, int> counts;
    int nonGetRequests = 0;
};
