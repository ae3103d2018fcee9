#pragma once
// Notify-only update check: reads the maker's update feed on a worker thread
// (with time-outs) and tells the owner, on the message thread, when the feed
// names a newer version. It never downloads or installs anything.
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <thread>

namespace sx
{
class UpdateChecker
{
public:
    /** version: dotted text of the running version ("1.0.41"). */
    UpdateChecker (juce::String feedAddress, juce::String currentVersion);
    ~UpdateChecker();

    /** Called on the message thread with the newer version's text; with an
        empty text when a check asked for by the user found nothing newer. */
    std::function<void (const juce::String& newerVersion, bool userAsked)> onResult;

    /** Starts a check unless one runs; userAsked also reports "nothing newer". */
    void checkNow (bool userAsked);
    bool isChecking() const;
    const juce::String& getFeedAddress() const noexcept { return feed; }

    /** The highest dotted version in the titles of the feed's items, or "". */
    static juce::String newestVersionInFeed (const juce::String& feedText);
    /** Compares dotted versions numerically: <0, 0, >0. */
    static int compareVersions (const juce::String& a, const juce::String& b);

private:
    struct Shared;
    juce::String feed, current;
    std::shared_ptr<Shared> shared;
    // Joined by the destructor: a worker left running would outlive the
    // owner and the message manager it posts to.
    std::thread worker;
};
} // namespace sx
