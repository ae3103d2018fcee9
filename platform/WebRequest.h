#pragma once
// HTTP(S) requests of the application on libcurl, with time-outs and a reply
// size cap. A POST carries, after its content headers, the two fixed lines
// the maker's web server expects; other requests go out unchanged.
#include <juce_core/juce_core.h>

#include <atomic>

namespace sx
{
struct WebRequest
{
    juce::String url;
    /** Sent with POST when set; otherwise a GET. */
    bool post = false;
    juce::MemoryBlock body;
    /** Empty: "application/x-www-form-urlencoded" for a POST. */
    juce::String contentType;
    /** The maker's web host named in a POST's "Host:" line (a setting). */
    juce::String makerHost;
    int timeoutMs = 15000;
    size_t maxReplyBytes = 16 * 1024 * 1024;
    /** When above 0, a transfer that receives nothing for this long stops and
        the reply is not ok (a stalled server ends before timeoutMs). */
    int stallMs = 0;
    /** When set and it turns true, the transfer stops and the reply is not ok. */
    const std::atomic<bool>* cancel = nullptr;

    /** The header lines a POST of bodySize bytes carries, in order. */
    static juce::StringArray postHeaderLines (const juce::String& contentType, size_t bodySize,
                                              const juce::String& makerHost);

    struct Reply
    {
        bool ok = false;
        int status = 0;
        juce::MemoryBlock data;
        /** Why the transfer failed, in words, when ok is false. */
        juce::String error;
    };

    /** The schemes a redirect may go to: from https only https. */
    static juce::String redirectProtocolsFor (const juce::String& url);

    /** Blocking; call it from a worker thread. Only http and https; a
        redirect never goes from https to http. */
    Reply perform() const;
};
} // namespace sx
