#include "platform/UpdateChecker.h"
#include "platform/Utf8Text.h"

#include "platform/WebRequest.h"

#include <atomic>
#include <thread>

namespace sx
{
struct UpdateChecker::Shared
{
    std::atomic<bool> running { false };
    std::atomic<bool> ownerAlive { true };
    std::atomic<bool> cancel { false };
};

UpdateChecker::UpdateChecker (juce::String feedAddress, juce::String currentVersion)
    : feed (std::move (feedAddress)), current (std::move (currentVersion)), shared (std::make_shared<Shared>())
{}

UpdateChecker::~UpdateChecker()
{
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
    if (shared->running.exchange (true))
        return;

    if (worker.joinable())
        worker.join(); // the previous check has ended: only its thread is left

    auto state = shared;
    auto address = feed, version = current;
    auto* self = this;
    worker = std::thread ([state, address, version, userAsked, self] {
        WebRequest request;
        request.cancel = &state->cancel;
        request.url = address;
        request.timeoutMs = 15000;
        request.maxReplyBytes = 1024 * 1024;
        const auto reply = request.perform();
        juce::String newer;
        if (reply.ok)
        {
            const auto newest = newestVersionInFeed (stringFromUtf8 (static_cast<const char*> (reply.data.getData()), reply.data.getSize()));
            if (newest.isNotEmpty() && compareVersions (newest, version) > 0)
                newer = newest;
        }
        state->running = false;
        if (newer.isEmpty() && ! userAsked)
            return;
        juce::MessageManager::callAsync ([state, self, newer, userAsked] {
            if (state->ownerAlive && self->onResult)
                self->onResult (newer, userAsked);
        });
    });
}

juce::String UpdateChecker::newestVersionInFeed (const juce::String& feedText)
{
    juce::String best;
    int from = 0;
    for (;;)
    {
        const int item = feedText.indexOfIgnoreCase (from, "<item");
        if (item < 0)
            break;
        const int open = feedText.indexOfIgnoreCase (item, "<title>");
        const int close = open >= 0 ? feedText.indexOfIgnoreCase (open, "</title>") : -1;
        if (close < 0)
            break;
        from = close;
        const auto title = feedText.substring (open + 7, close);
        // The first run of digits and dots in the title is the version.
        int start = 0;
        while (start < title.length() && ! juce::CharacterFunctions::isDigit (title[start]))
            ++start;
        int end = start;
        while (end < title.length() && (juce::CharacterFunctions::isDigit (title[end]) || title[end] == '.'))
            ++end;
        const auto candidate = title.substring (start, end).trimCharactersAtEnd (".");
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
        const auto x = pa[i].getLargeIntValue(), y = pb[i].getLargeIntValue();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
} // namespace sx
