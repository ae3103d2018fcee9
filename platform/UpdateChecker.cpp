/*
 * Fetches an update feed on a worker thread, picks the highest version in it and compares that
 * with the running one. checkNow starts the worker unless a check is under way, evaluate turns the
 * reply into a result, and the result reaches onResult on the message thread. The worker and the
 * posted call share a state block that both keep alive, because a posted call may run after the
 * checker is gone. A check nobody asked for reports only a newer version.
 */
#include "platform/UpdateChecker.h"

#include "platform/SystemLog.h"
#include "platform/Utf8Text.h"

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
    // ownerAlive silences a result already posted, and cancel is the flag the request was given.
    // Both are set before the join, which waits for the worker to end.
    shared->ownerAlive = false;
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
        // Only ever raised here, so a start-up check joining one the user asked for does not turn
        // it into a silent one.
        shared->userAsked = shared->userAsked || userAsked;
        if (shared->running.exchange (true))
            return;
    }

    if (worker.joinable())
        worker.join(); // the previous check has ended: only its thread is left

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
            // The request flag is taken and running cleared under one lock: a request before this
            // point is answered by this result, and one after it starts a new check.
            result.userAsked = std::exchange (state->userAsked, false);
            state->running = false;
        }
        if (state->cancel)
            return; // the owner is going
        if (result.outcome == Result::Outcome::failed)
            logLine ("The update check could not be made: " + result.reason);
        if (result.outcome != Result::Outcome::newer && ! result.userAsked)
            return;
        juce::MessageManager::callAsync ([state, self, result] {
            // self is used only after this test. The checker must therefore be destroyed on the
            // message thread, or it could go away between the test and the call.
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
    // A web page sent with status 200 would pass the checks above; without this test it would
    // count as a feed with no newer version.
    if (! (text.containsIgnoreCase ("<rss") || text.containsIgnoreCase ("<feed")))
    {
        result.reason = "the update server's reply is not an update feed";
        return result;
    }
    const auto newest = newestVersionInFeed (text);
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

juce::String UpdateChecker::newestVersionInFeed (const juce::String& feedText)
{
    juce::String best;
    int from = 0;
    for (;;)
    {
        // Searching from the first item skips the feed's own title, whose digits could be taken
        // for a version. The items may be in any order, since the highest version is kept.
        const int item = feedText.indexOfIgnoreCase (from, "<item");
        if (item < 0)
            break;
        const int open = feedText.indexOfIgnoreCase (item, "<title>");
        const int close = open >= 0 ? feedText.indexOfIgnoreCase (open, "</title>") : -1;
        if (close < 0)
            break;
        from = close;
        // 7 is the length of "<title>".
        const auto title = feedText.substring (open + 7, close);
        // The first run of digits and dots in the title is the version.
        int start = 0;
        while (start < title.length() && ! juce::CharacterFunctions::isDigit (title[start]))
            ++start;
        int end = start;
        while (end < title.length() && (juce::CharacterFunctions::isDigit (title[end]) || title[end] == '.'))
            ++end;
        // "Release 2.4.1 for Linux" gives "2.4.1", and "Now at 2.4." gives "2.4" once the full
        // stop is cut.
        const auto candidate = title.substring (start, end).trimCharactersAtEnd (".");
        if (candidate.isNotEmpty() && (best.isEmpty() || compareVersions (candidate, best) > 0))
            best = candidate;
    }
    return best;
}

int UpdateChecker::compareVersions (const juce::String& a, const juce::String& b)
{
    // Fields are compared as numbers, so "1.10" is above "1.9". A field past the end reads as an
    // empty string, whose value is 0, which makes "1.2" equal to "1.2.0".
    auto pa = juce::StringArray::fromTokens (a, ".", ""), pb = juce::StringArray::fromTokens (b, ".", "");
    for (int i = 0; i < juce::jmax (pa.size(), pb.size()); ++i)
    {
        const auto x = pa[i].getLargeIntValue(), y = pb[i].getLargeIntValue();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
} // namespace sx
