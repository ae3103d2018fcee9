/*
 * Asks a feed for the newest version and reports the outcome through onResult. checkNow runs at
 * most one request at a time on a worker thread; evaluate turns the reply into a result by reading
 * versions from item titles and comparing them with the running one. The result is posted to the
 * message thread, where it is delivered only if the owner still exists. State that both sides need
 * lives in Shared, which the worker and the posted message keep alive.
 */
#include "services/UpdateChecker.h"

#include "core/SxXmlReader.h"
#include "platform/SystemLog.h"
#include "platform/Utf8Text.h"
#include "platform/WebRequest.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

namespace sx
{
struct UpdateChecker::Shared
{
    std::atomic<bool> running { false };
    std::atomic<bool> ownerAlive { true };
    std::atomic<bool> cancel { false };
    /** With running: a request by the user either joins the check that runs
        or starts one, never falls between the two. */
    std::mutex lock;
    bool userAsked = false;
};

UpdateChecker::UpdateChecker (juce::String feedAddress, juce::String currentVersion)
    : feed (std::move (feedAddress)), current (std::move (currentVersion)), shared (std::make_shared<Shared>())
{}

UpdateChecker::~UpdateChecker()
{
    // Set before joining, since a message already posted can run after this object is gone and
    // must find the flag false. Destroy the checker on the message thread, or it could vanish
    // between that test and the callback.
    shared->ownerAlive = false;
    // Ends the transfer early so that the join does not wait for the time-out.
    shared->cancel = true;
    if (worker.joinable())
        worker.join();
}

bool UpdateChecker::isChecking() const
{
    return shared->running;
}

void UpdateChecker::checkNow (bool userAsked)
{
    {
        // A user's request during the start-up check is answered by that
        // check, not dropped.
        const std::lock_guard<std::mutex> guard (shared->lock);
        // Only ever raised here: a later automatic check cannot take back a user's request.
        shared->userAsked = shared->userAsked || userAsked;
        if (shared->running.exchange (true))
            return;
    }

    // Assigning to a thread that is still joinable would terminate the program.
    if (worker.joinable())
        worker.join(); // the previous check has ended: only its thread is left

    // The worker uses copies and the shared state; self is touched only on the message thread
    // after the ownerAlive test.
    auto state = shared;
    auto address = feed, version = current;
    auto* self = this;
    worker = std::thread ([state, address, version, self] {
        WebRequest request;
        request.cancel = &state->cancel;
        request.url = address;
        request.timeoutMs = 15000;
        request.maxReplyBytes = 1024 * 1024;
        auto result = evaluate (request.perform(), version);
        {
            const std::lock_guard<std::mutex> guard (state->lock);
            // Taken and reset in the same locked step that clears running, so a request arriving
            // now either counts for this result or starts a new check.
            result.userAsked = std::exchange (state->userAsked, false);
            state->running = false;
        }
        if (state->cancel)
            return; // the owner is going
        if (result.outcome == Result::Outcome::failed)
            logLine ("The update check could not be made: " + result.reason);
        // An automatic check stays silent unless there is a newer version; a failure has been
        // logged by then.
        if (result.outcome != Result::Outcome::newer && ! result.userAsked)
            return;
        juce::MessageManager::callAsync ([state, self, result] {
            if (state->ownerAlive && self->onResult)
                self->onResult (result);
        });
    });
}

UpdateChecker::Result UpdateChecker::evaluate (const WebRequest::Reply& reply, const juce::String& currentVersion)
{
    Result result;
    if (! reply.ok)
    {
        // The outcome starts as failed, so the early returns need to set only the reason.
        result.reason =
            reply.error.isNotEmpty() ? reply.error : juce::String ("the update server could not be reached");
        return result;
    }
    if (reply.status < 200 || reply.status > 299)
    {
        result.reason = "the update server answered with HTTP status " + juce::String (reply.status);
        return result;
    }
    const auto text = stringFromUtf8 (static_cast<const char*> (reply.data.getData()), reply.data.getSize());
    const auto xml = parseXmlText (text);
    if (xml == nullptr || ! (xml->hasTagName ("rss") || xml->hasTagName ("feed")))
    {
        result.reason = "the update server's reply is not an update feed";
        return result;
    }
    const auto newest = newestVersionInFeed (text);
    // An equal or older version, or a feed in which no version is found, counts as up to date.
    if (newest.isNotEmpty() && compareVersions (newest, currentVersion) > 0)
    {
        result.outcome = Result::Outcome::newer;
        result.newerVersion = newest;
    }
    else
    {
        result.outcome = Result::Outcome::upToDate;
    }
    return result;
}

namespace
{
constexpr int maxVersionLength = 64;

// The first run of digits and dots in a title, without trailing dots; one
// pass over the characters (indexing a juce::String walks from its start).
juce::String versionInTitle (const juce::String& title)
{
    // "Release 1.0.42. Fixes" gives "1.0.42": the scan stops at the space and the trailing dot is
    // trimmed. A title without digits gives an empty string.
    auto p = title.getCharPointer();
    while (! p.isEmpty() && ! juce::CharacterFunctions::isDigit (*p))
        ++p;
    const auto start = p;
    while (! p.isEmpty() && (juce::CharacterFunctions::isDigit (*p) || *p == '.'))
        ++p;
    // No version is this long; a longer run would make every comparison slow.
    if (p.getAddress() - start.getAddress() > maxVersionLength)
        return {};
    return juce::String (start, p).trimCharactersAtEnd (".");
}

void collectItems (const juce::XmlElement& element, juce::Array<const juce::XmlElement*>& items)
{
    for (auto* child : element.getChildIterator())
    {
        // An item is not searched for further items inside it; other elements are descended into
        // at any depth.
        if (child->hasTagName ("item"))
            items.add (child);
        else
            collectItems (*child, items);
    }
}
} // namespace

juce::String UpdateChecker::newestVersionInFeed (const juce::String& feedText)
{
    // By the bounded reader: the feed comes from the network.
    const auto xml = parseXmlText (feedText);
    if (xml == nullptr)
        return {};
    juce::Array<const juce::XmlElement*> items;
    // collectItems looks only at children, so a root that is itself an item is added here.
    if (xml->hasTagName ("item"))
        items.add (xml.get());
    else
        collectItems (*xml, items);
    juce::String best;
    for (auto* item : items)
    {
        auto* title = item->getChildByName ("title");
        if (title == nullptr)
            continue;
        const auto candidate = versionInTitle (title->getAllSubText());
        // The order of the feed does not matter; of equal versions the first one is kept.
        if (candidate.isNotEmpty() && (best.isEmpty() || compareVersions (candidate, best) > 0))
            best = candidate;
    }
    return best;
}

int UpdateChecker::compareVersions (const juce::String& a, const juce::String& b)
{
    auto pa = juce::StringArray::fromTokens (a, ".", ""), pb = juce::StringArray::fromTokens (b, ".", "");
    for (int i = 0; i < juce::jmax (pa.size(), pb.size()); ++i)
    {
        // Parts compare as numbers, so "1.0.9" is below "1.0.10". An index past the end yields an
        // empty string, which reads as 0, so "1.2" equals "1.2.0".
        const auto x = pa[i].getLargeIntValue(), y = pb[i].getLargeIntValue();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
} // namespace sx
