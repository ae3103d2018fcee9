#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests of the
// application's fetches: each path answers as configured, every request
// path is logged, and the proxy variables are cleared so that nothing
// leaves the machine.
#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sx::test
{
class LoopbackHttpServer
{
public:
    enum class Mode
    {
        normal,   ///< the status, the headers, then the whole body
        stall,    ///< the headers, then nothing until the server stops
        drip,     ///< the headers, then one byte of the body at a time, slowly
        held      ///< nothing until releaseHeld (or the server stops), then as normal
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    /** Answers path with status and body (Content-Type as given). */
    void addRoute (const juce::String& path, int status, const juce::MemoryBlock& body,
                   const juce::String& contentType = "application/octet-stream",
                   Mode mode = Mode::normal);
    void addText (const juce::String& path, const juce::String& text, int status = 200);
    /** Answers path with a 302 to location. */
    void addRedirect (const juce::String& path, const juce::String& location);

    juce::String url (const juce::String& path) const;
    /** The request targets (path and query) received so far, in order; routes
        match the path alone. */
    juce::StringArray requests() const;
    int countRequests (const juce::String& path) const;
    /** Lets every held reply, present and future, go out. */
    void releaseHeld();
    /** Closes the listening socket: later requests are refused. */
    void shutDown();

private:
    struct Route
    {
        int status = 200;
        juce::MemoryBlock body;
        juce::String contentType, location;
        Mode mode = Mode::normal;
    };

    void acceptLoop();
    void serve (int connection);

    int listener = -1, port = 0;
    std::atomic<bool> stopping { false }, released { false };
    mutable std::mutex lock;
    std::map<juce::String, Route> routes;
    juce::StringArray log;
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::vector<int> connections;
};
} // namespace sx::test
