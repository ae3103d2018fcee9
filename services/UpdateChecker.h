#pragma once
// Notify-only update check: reads the maker's update feed on a worker thread
// (with time-outs) and tells the owner, on the message thread, when the feed
// names a newer version, and for a check the user asked for also that none
// is newer or why the feed could not be read. It never downloads or installs
// anything.
#include "platform/WebRequest.h"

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

    struct Result
    {
        enum class Outcome
        {
            newer,    ///< the feed names newerVersion, above the running one
            upToDate, ///< a feed was read and names nothing newer
            failed    ///< no feed was read; reason says why
        };
        Outcome outcome = Outcome::failed;
        juce::String newerVersion;
        juce::String reason;
        bool userAsked = false;
    };

    /** Called on the message thread: with every newer version, and with the
        other outcomes only when the user asked for the check. */
    std::function<void (const Result&)> onResult;

    /** Starts a check; while one runs, a request by the user makes that one
        report as asked for. */
    void checkNow (bool userAsked);
    bool isChecking() const;
    const juce::String& getFeedAddress() const noexcept { return feed; }

    /** What a reply to the feed request says against the running version:
        a failed transfer, an answer other than 2xx or a reply that is no RSS
        or Atom feed is a failure with its reason. */
    static Result evaluate (const WebRequest::Reply& reply, const juce::String& currentVersion);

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
