/*
 * Runs one blocking HTTP or HTTPS transfer through a libcurl easy handle and turns its outcome
 * into a Reply. While curl_easy_perform runs, libcurl calls back into this code: one callback
 * collects the body up to a cap, the other can stop the transfer on a cancel flag or a stall. Both
 * work on locals of perform(), which afterwards picks the error text from the overflow flag and
 * the curl result.
 */
#include "platform/WebRequest.h"

#include <curl/curl.h>
#include <mutex>

namespace sx
{
namespace
{
struct Sink
{
    juce::MemoryBlock* data;
    size_t limit;
    bool overflow = false;
};

size_t receive (char* ptr, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*> (user);
    const size_t n = size * count;
    // A reply of exactly limit bytes still fits. Returning 0 for a non-empty block makes libcurl
    // fail with a write error; the flag lets perform() tell that from other failures.
    if (sink->data->getSize() + n > sink->limit)
    {
        sink->overflow = true;
        return 0;
    }
    sink->data->append (ptr, n);
    return n;
}

struct Watch
{
    const std::atomic<bool>* cancel;
    int stallMs;
    // -1 matches no byte count, so the first callback counts as a change and the stall clock
    // starts there.
    curl_off_t lastBytes = -1;
    juce::uint32 lastChange = juce::Time::getMillisecondCounter();
};

// A non-zero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK.
int progress (void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    auto* watch = static_cast<Watch*> (user);
    if (watch->cancel != nullptr && watch->cancel->load())
        return 1;
    if (watch->stallMs > 0)
    {
        // The unsigned subtraction below survives the counter's wrap to 0: from 0xFFFFFFFB to 5 is
        // 10 ms.
        const auto now = juce::Time::getMillisecondCounter();
        if (received != watch->lastBytes)
        {
            watch->lastBytes = received;
            watch->lastChange = now;
        }
        else if ((int) (now - watch->lastChange) > watch->stallMs)
        {
            return 1;
        }
    }
    return 0;
}
} // namespace

juce::StringArray WebRequest::postHeaderLines (const juce::String& contentType, size_t bodySize,
                                               const juce::String& makerHost)
{
    juce::StringArray lines;
    lines.add ("Content-Type: "
               + (contentType.isNotEmpty() ? contentType : juce::String ("application/x-www-form-urlencoded")));
    lines.add ("Content-length: " + juce::String ((juce::int64) bodySize));
    // The space before the line end, and the spaces around the colon and the
    // dash, are what the maker's server has always received.
    lines.add ("Host: " + makerHost + " ");
    lines.add ("Connection : keep - alive");
    return lines;
}

juce::String WebRequest::redirectProtocolsFor (const juce::String& url)
{
    // What came over TLS never continues in the clear.
    return url.startsWithIgnoreCase ("https://") ? "https" : "http,https";
}

WebRequest::Reply WebRequest::perform() const
{
    static std::once_flag initialised;
    // Global set-up has to be done once before the first handle, even when several worker threads
    // start requests together.
    std::call_once (initialised, [] {
        curl_global_init (CURL_GLOBAL_DEFAULT);
    });

    Reply reply;
    if (! (url.startsWithIgnoreCase ("https://") || url.startsWithIgnoreCase ("http://")))
    {
        reply.error = "only http and https addresses are fetched";
        return reply;
    }

    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        reply.error = "the network library could not be started";
        return reply;
    }

    Sink sink { &reply.data, maxReplyBytes };
    curl_slist* headers = nullptr;
    curl_easy_setopt (curl, CURLOPT_URL, url.toRawUTF8());
    curl_easy_setopt (curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (curl, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocolsFor (url).toRawUTF8());
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (curl, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its time-outs, which would disturb a process with
    // several threads.
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (curl, CURLOPT_TIMEOUT_MS, (long) timeoutMs);
    // Connecting gets at most 10 s of the total: a timeoutMs of 15000 gives 10000, while 3000
    // stays 3000.
    curl_easy_setopt (curl, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmin (timeoutMs, 10000));
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, &sink);
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt (curl, CURLOPT_ERRORBUFFER, detail);
    Watch watch { cancel, stallMs };
    if (cancel != nullptr || stallMs > 0)
    {
        curl_easy_setopt (curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt (curl, CURLOPT_XFERINFODATA, &watch);
        curl_easy_setopt (curl, CURLOPT_NOPROGRESS, 0L);
    }

    if (post)
    {
        for (auto& line : postHeaderLines (contentType, body.getSize(), makerHost))
            headers = curl_slist_append (headers, line.toRawUTF8());
        curl_easy_setopt (curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer and does not copy the bytes, so body must stay unchanged
        // until the transfer ends.
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.getData());
        curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.getSize());
        curl_easy_setopt (curl, CURLOPT_HTTPHEADER, headers);
    }

    const auto result = curl_easy_perform (curl);
    long status = 0;
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
    reply.status = (int) status;
    // ok speaks of the transfer, not of the status: a 404 page that arrives whole is ok with
    // status 404.
    reply.ok = result == CURLE_OK && ! sink.overflow;
    if (! reply.ok)
    {
        // A partial body is not handed out. The status stays as received, or 0 when no response
        // came.
        reply.data.reset();
        if (sink.overflow)
            reply.error = "the reply was larger than " + juce::String ((juce::int64) maxReplyBytes) + " bytes";
        else if (result == CURLE_ABORTED_BY_CALLBACK)
            reply.error =
                cancel != nullptr && cancel->load() ? "the request was cancelled" : "the server stopped sending";
        else
            // The library's own detail names the host and the cause
            // ("Failed to connect to ... : Connection refused").
            reply.error = juce::String::fromUTF8 (detail[0] != 0 ? detail : curl_easy_strerror (result)).trim();
    }

    // Freed only now because libcurl holds a pointer to the list during the transfer. For a GET it
    // is null, which the call accepts.
    curl_slist_free_all (headers);
    curl_easy_cleanup (curl);
    return reply;
}
} // namespace sx
