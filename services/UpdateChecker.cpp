#include "services/UpdateChecker.h"

#include "core/SxXmlReader.h"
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

namespace
{
constexpr int maxVersionLength = 64;

// The first run of digits and dots in a title, without trailing dots; one
// pass over the characters (indexing a juce::String walks from its start).
juce::String versionInTitle (const juce::String& title)
{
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
