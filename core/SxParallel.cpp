#include "core/SxParallel.h"

#include "core/SxKernelRect.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace sx
{
namespace
{
thread_local bool insideStrip = false;
std::atomic<int> threadLimit { 0 };

// A preview runs dozens of passes in a row with little between them: a thread
// that has just finished waits this many pauses (about a millisecond) for the
// next before it sleeps. Helpers woken from sleep pass after pass start late
// and leave the caller waiting for their last strips: about 2 ms of a 20 ms
// edge change on 4 threads with a tenth of this wait.
constexpr int workerSpins = 1 << 15;
// The caller waits as long: on a busy host a sleeping caller is woken late,
// after its helpers are done, and the whole pass waits for it (about a
// millisecond of pauses here, most passes' last strips end well within it).
constexpr int callerSpins = 1 << 15;

inline void pause() noexcept
{
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

struct StripJob
{
    const std::function<void (int, int)>* body;
    int begin, rowsPerStrip, strips, end;
    std::atomic<int> next { 0 };
    std::atomic<int> done { 0 };
    std::mutex mutex;
    std::condition_variable finished;
    bool callerSleeps = false; ///< under mutex

    // Claims and runs strips until none is left.
    void work()
    {
        const bool wasInside = insideStrip;
        insideStrip = true;
        for (int i; (i = next.fetch_add (1)) < strips;)
        {
            const int first = begin + i * rowsPerStrip;
            (*body) (first, std::min (end, first + rowsPerStrip));
            if (done.fetch_add (1) + 1 == strips)
            {
                std::lock_guard<std::mutex> lock (mutex);
                if (callerSleeps)
                    finished.notify_one();
            }
        }
        insideStrip = wasInside;
    }

    // The caller's wait for the strips the helpers still run.
    void waitForAll()
    {
        for (int i = 0; i < callerSpins; ++i)
        {
            if (done.load (std::memory_order_acquire) == strips)
                return;
            pause();
        }
        std::unique_lock<std::mutex> lock (mutex);
        callerSleeps = true;
        finished.wait (lock, [this] {
            return done.load() == strips;
        });
    }
};

/** A lock for a few instructions: waiting for it must never put a thread to
    sleep, which on a virtual machine costs tens of microseconds. */
class SpinLock
{
public:
    void lock() noexcept
    {
        while (held.exchange (true, std::memory_order_acquire))
            while (held.load (std::memory_order_relaxed))
                pause();
    }
    void unlock() noexcept { held.store (false, std::memory_order_release); }

private:
    std::atomic<bool> held { false };
};

// Workers live for the whole process; the pool is never destroyed so that no
// static destructor races a strip still running at exit.
class StripPool
{
public:
    explicit StripPool (int workers)
    {
        for (int i = 0; i < workers; ++i)
            std::thread ([this] { run(); }).detach();
        size = workers;
    }

    int getSize() const noexcept { return size; }

    void post (const std::shared_ptr<StripJob>& job, int helpers)
    {
        int waiting = 0;
        {
            std::lock_guard<SpinLock> lock (queueLock);
            for (int i = 0; i < helpers; ++i)
                queue.push_back (job);
            waiting = (int) queue.size();
            queued.store (waiting);
        }
        // Spinning workers take entries without a wake-up. For the rest one
        // sleeper is woken, and each woken worker wakes the next one needed:
        // a wake-up costs the waker a system call, which here delays the
        // caller's own strips once, not once per helper.
        if (sleeping.load() > 0 && waiting > spinning.load())
            wakeOne();
    }

    /** Takes back the entries of job no helper took: its strips are all claimed. */
    void withdraw (const StripJob* job)
    {
        std::lock_guard<SpinLock> lock (queueLock);
        queue.erase (std::remove_if (queue.begin(), queue.end(),
                                     [job] (const auto& j) {
                                         return j.get() == job;
                                     }),
                     queue.end());
        queued.store ((int) queue.size());
    }

private:
    void wakeOne()
    {
        std::lock_guard<std::mutex> lock (sleepMutex);
        wake.notify_one();
    }

    std::shared_ptr<StripJob> take()
    {
        if (queued.load (std::memory_order_relaxed) == 0)
            return {};
        std::lock_guard<SpinLock> lock (queueLock);
        if (queue.empty())
            return {};
        auto job = std::move (queue.front());
        queue.pop_front();
        queued.store ((int) queue.size());
        return job;
    }

    void run()
    {
        for (;;)
        {
            std::shared_ptr<StripJob> job;
            spinning.fetch_add (1);
            for (int i = 0; i < workerSpins && ! (job = take()); ++i)
                pause();
            spinning.fetch_sub (1);
            if (! job)
            {
                std::unique_lock<std::mutex> lock (sleepMutex);
                sleeping.fetch_add (1);
                // post reads sleeping after it queues: either it sees this
                // sleeper or this sees its entry.
                wake.wait (lock, [this] {
                    return queued.load() > 0;
                });
                sleeping.fetch_sub (1);
                lock.unlock();
                job = take();
                if (sleeping.load() > 0 && queued.load() > spinning.load())
                    wakeOne();
            }
            if (job)
                job->work();
        }
    }

    SpinLock queueLock;
    std::deque<std::shared_ptr<StripJob>> queue; ///< under queueLock
    std::atomic<int> queued { 0 };               ///< queue.size()
    std::atomic<int> spinning { 0 };             ///< workers looking for a job, awake
    std::atomic<int> sleeping { 0 };             ///< workers in wake.wait
    std::mutex sleepMutex;
    std::condition_variable wake;
    int size = 0;
};

StripPool& pool()
{
    static StripPool* thePool = new StripPool (std::clamp (getCachedCpuCount() - 1, 0, 15));
    return *thePool;
}
} // namespace
void setStripThreadLimit (int threads) { threadLimit = std::max (0, threads); }

int stripThreadCount()
{
    if (insideStrip)
        return 1;
    const int threads = pool().getSize() + 1;
    const int limit = threadLimit.load();
    return limit > 0 ? std::min (threads, limit) : threads;
}

void parallelRows (int begin, int end, int minRowsPerStrip, const std::function<void (int, int)>& body)
{
    const int rows = end - begin;
    if (rows <= 0)
        return;
    minRowsPerStrip = std::max (1, minRowsPerStrip);
    int threads = pool().getSize() + 1;
    if (const int limit = threadLimit.load(); limit > 0)
        threads = std::min (threads, limit);
    const int maxStrips = insideStrip ? 1 : std::min (rows / minRowsPerStrip, threads);
    if (maxStrips <= 1)
    {
        body (begin, end);
        return;
    }

    // A few more strips than threads, so a slow thread does not hold up the rest.
    const int wanted = std::min (rows / minRowsPerStrip, maxStrips * 3);
    auto job = std::make_shared<StripJob>();
    job->body = &body;
    job->begin = begin;
    job->end = end;
    job->rowsPerStrip = (rows + wanted - 1) / wanted;
    job->strips = (rows + job->rowsPerStrip - 1) / job->rowsPerStrip;

    pool().post (job, std::min (job->strips, maxStrips) - 1);
    job->work();
    pool().withdraw (job.get());
    job->waitForAll();
}
} // namespace sx
