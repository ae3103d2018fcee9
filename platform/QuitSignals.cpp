/*
 * Keeps the signal handler down to one write: onSignal puts the signal's number into a pipe, and a
 * detached thread reads it and calls the installed function. The pipe and thread are made before
 * the handlers are registered, so a signal finds them ready.
 */
#include "platform/QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace sx
{
namespace
{
int wakeFds[2] = { -1, -1 };
std::mutex handlerLock;
// Never deleted, so the detached thread can still use it while static objects are destroyed at
// exit.
std::function<void (int)>* handler = nullptr;

void onSignal (int sig)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char byte = (unsigned char) sig;
    [[maybe_unused]] auto n = ::write (wakeFds[1], &byte, 1);
    errno = saved;
}
} // namespace

bool QuitSignals::install (std::function<void (int)> callback)
{
    {
        std::lock_guard<std::mutex> g (handlerLock);
        if (handler == nullptr)
            handler = new std::function<void (int)>();
        *handler = std::move (callback);
        if (wakeFds[0] >= 0)
            return true;
        if (::pipe2 (wakeFds, O_CLOEXEC) != 0)
            return false;
    }

    std::thread ([] {
        for (;;)
        {
            unsigned char sig = 0;
            const auto n = ::read (wakeFds[0], &sig, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            std::function<void (int)> f;
            {
                std::lock_guard<std::mutex> g (handlerLock);
                // Copied so that the function runs without the lock and may itself call install.
                f = *handler;
            }
            if (f)
                f (sig);
        }
    }).detach();

    struct sigaction action
    {};
    action.sa_handler = onSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction (SIGTERM, &action, nullptr) == 0 && ::sigaction (SIGINT, &action, nullptr) == 0;
}
} // namespace sx
