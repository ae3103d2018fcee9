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

namespace sx
{
namespace
{
thread_local bool insideStrip = false;
std::atomic<int> threadLimit { 0 };

struct StripJob
{
    const std::function<void (int, int)>* body;
    int begin, rowsPerStrip, strips, end;
    std::atomic<int> next { 0 };
    std::atomic<int> done { 0 };
    std::mutex mutex;
    std::condition_variable finished;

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
                finished.notify_all();
            }
        }
        insideStrip = wasInside;
    }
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
        {
            std::lock_guard<std::mutex> lock (mutex);
            for (int i = 0; i < helpers; ++i)
                queue.push_back (job);
        }
        if (helpers == 1)
            wake.notify_one();
        else
            wake.notify_all();
    }

private:
    void run()
    {
        for (;;)
        {
            std::shared_ptr<StripJob> job;
            {
                std::unique_lock<std::mutex> lock (mutex);
                wake.wait (lock, [this] { return ! queue.empty(); });
                job = std::move (queue.front());
                queue.pop_front();
            }
            job->work();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<StripJob>> queue;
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
    std::unique_lock<std::mutex> lock (job->mutex);
    job->finished.wait (lock, [&] { return job->done.load() == job->strips; });
}
} // namespace sx
