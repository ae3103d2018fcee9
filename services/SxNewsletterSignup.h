#pragma once
// Sends a newsletter sign-up: one GET with the address and the application's
// message, on a worker of its own that outlives the dialog. The reply is
// discarded and the address is never logged.
#include <juce_core/juce_core.h>

class SxNewsletterSignup
{
public:
    /** The request address: base with "email", then "message", percent-encoded. */
    static juce::String requestURL (const juce::String& base, const juce::String& email, const juce::String& appName);
    /** The service address: the setting "newsletterURL", else the maker's host's. */
    static juce::String getServiceURL();
    /** Starts the request for email and returns at once. */
    static void submit (const juce::String& email);
    static void submitTo (const juce::String& url);
    /** Requests started and not yet ended (any thread). */
    static int getNumPending() noexcept;
};
