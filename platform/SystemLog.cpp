/*
 * Sends lines to syslog, opening the log once, on first use from whichever thread.
 */
#include "platform/SystemLog.h"

#include <mutex>
#include <syslog.h>

namespace sx
{
void logLine (const juce::String& text)
{
    static std::once_flag opened;
    std::call_once (opened, [] {
        ::openlog ("prismal-rimfold", LOG_PID | LOG_PERROR, LOG_USER);
    });
    ::syslog (LOG_INFO, "%s", text.toRawUTF8());
}
} // namespace sx
