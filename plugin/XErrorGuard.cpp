/*
 * Installs a process-wide Xlib error handler that counts and logs, and puts back the one it found
 * when destroyed. Guards that overlap must therefore end in reverse order, or a stale handler
 * returns.
 */
#include "plugin/XErrorGuard.h"

#include <X11/Xlib.h>

#include <atomic>
#include <syslog.h>

namespace sx::plugin
{
namespace
{
std::atomic<int> seen { 0 };

int logError (Display*, XErrorEvent* e)
{
    ++seen;
    ::syslog (LOG_USER | LOG_NOTICE, "Prismal Rimfold plug-in: X error %d (request %d)", int (e->error_code),
              int (e->request_code));
    return 0;
}
} // namespace

XErrorGuard::XErrorGuard()
{
    previous = reinterpret_cast<void*> (XSetErrorHandler (logError));
}

XErrorGuard::~XErrorGuard()
{
    XSetErrorHandler (reinterpret_cast<XErrorHandler> (previous));
}

int XErrorGuard::errorsSeen()
{
    return seen.load();
}
} // namespace sx::plugin
