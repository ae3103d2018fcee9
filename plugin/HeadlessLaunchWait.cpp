/*
 * Replaces the dialog with JUCE's message loop, run in 50 ms slices so that a stop set by a
 * callback is noticed between them.
 */
#include "plugin/HeadlessLaunchWait.h"

#include <juce_events/juce_events.h>

#include <syslog.h>

namespace sx::plugin
{
void HeadlessLaunchWait::runModal()
{
    while (! stopped)
        if (! juce::MessageManager::getInstance()->runDispatchLoopUntil (50))
            break;
}

void HeadlessLaunchWait::showAlert (const std::string& title, const std::string& text)
{
    alerts.push_back (title + ": " + text);
    ::syslog (LOG_USER | LOG_NOTICE, "Prismal Rimfold plug-in: %s: %s", title.c_str(), text.c_str());
}
} // namespace sx::plugin
