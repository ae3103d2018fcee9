#pragma once
// One running application per user. The first start takes a lock in the
// user's private runtime folder and listens on a Unix socket beside it; a
// later start finds the lock taken, hands its arguments over the socket and
// ends. Peers of another user, and over-long messages, are refused.
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <thread>

namespace sx
{
class SingleInstance
{
public:
    enum class Outcome
    {
        primary,   ///< this process runs and receives later starts' arguments
        forwarded, ///< another process runs; the arguments went to it
        alone      ///< no usable lock or socket: runs without either
    };

    /** Called on the listener thread with another start's arguments. */
    using Receiver = std::function<void (const juce::StringArray& args)>;

    SingleInstance() = default;
    /** Stops listening (the process normally ends without it). */
    ~SingleInstance();

    /** <runtime folder>/prismal-rimfold, kept private (0700). */
    static juce::File defaultFolder();

    Outcome claim (const juce::StringArray& args, Receiver receiver, const juce::File& folder = defaultFolder());

    /** Largest message accepted, and its wire form (count, then each
        argument, as little-endian 32-bit lengths with their bytes). */
    static constexpr size_t maxMessageBytes = 256 * 1024;
    static juce::MemoryBlock encode (const juce::StringArray& args);
    /** False when the payload is malformed. */
    static bool decode (const void* data, size_t size, juce::StringArray& args);

    juce::File getSocketFile() const { return socketFile; }

private:
    void listen();
    void serve (int connection);
    bool forward (const juce::StringArray& args) const;

    juce::File socketFile;
    int lockFd = -1, listenFd = -1, wakeRead = -1, wakeWrite = -1;
    Receiver receiver;
    std::thread listener;

    JUCE_DECLARE_NON_COPYABLE (SingleInstance)
};
} // namespace sx
