/*
 * Turns an e-mail address into one request and sends it in the background. submit joins the
 * service address from the settings with the parameters, and submitTo fetches the result on a
 * detached thread. The pending counter rises before that thread starts and falls when the fetch
 * returns, whatever its outcome.
 */
#include "services/SxNewsletterSignup.h"

#include "core/GenericAppComponent.h"
#include "platform/ImmediateExit.h"
#include "services/SxWebFetcher.h"

#include <atomic>
#include <memory>
#include <thread>

namespace
{
std::atomic<int> pending { 0 };
}

juce::String SxNewsletterSignup::requestURL (const juce::String& base, const juce::String& email, const juce::String& appName)
{
    // The true passed to toString keeps the parameters in the text; without it the bare address
    // would be returned.
    return juce::URL (base)
        .withParameter ("email", email)
        .withParameter ("message", "InApp Email Signup:" + appName)
        .toString (true);
}

juce::String SxNewsletterSignup::getServiceURL()
{
    auto* app = GenericAppComponent::getInstance();
    auto* settings = app != nullptr ? app->getUserSettings() : nullptr;
    // "makerWebHost" replaces just the host in the fallback, while "newsletterURL" replaces the
    // whole address.
    const juce::String host = settings != nullptr ? settings->getValue ("makerWebHost", "www.korvolab.example")
                                                  : juce::String ("www.korvolab.example");
    const auto fallback = "https://" + host + "/style/js/newsletterparams.php";
    return settings != nullptr ? settings->getValue ("newsletterURL", fallback) : fallback;
}

void SxNewsletterSignup::submit (const juce::String& email)
{
    auto* app = GenericAppComponent::getInstance();
    const auto name = app != nullptr ? app->getApplicationName() : juce::String ("Prismal Rimfold");
    submitTo (requestURL (getServiceURL(), email, name));
}

void SxNewsletterSignup::submitTo (const juce::String& url)
{
    // Never joined and never killed: the fetch ends at its own deadline. A quit
    // meanwhile waits for it a little, so a sign-up made just before still goes out.
    ++pending;
    // Made on the calling thread and shared with the worker's lambda, so the scope exists before
    // submitTo returns and lasts until the worker is done.
    auto scope = std::make_shared<sx::PendingRequestScope>();
    std::thread ([url, scope] {
        juce::MemoryBlock reply;
        SxWebFetcher::fetch (url, SxWebFetcher::maxTextBytes, reply);
        --pending;
    }).detach();
}

int SxNewsletterSignup::getNumPending() noexcept { return pending.load(); }
