// The strip helper every row kernel runs through.
#include <gtest/gtest.h>

#include "core/SxParallel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

TEST (StripPool, EveryRowOnceAlsoNestedAndFromSeveralCallers)
{
    auto check = [] (int begin, int end, int minRows) {
        std::vector<std::atomic<int>> seen ((size_t) std::max (end, 1));
        sx::parallelRows (begin, end, minRows, [&] (int a, int b) {
            for (int y = a; y < b; ++y)
                seen[(size_t) y]++;
        });
        for (int y = 0; y < (int) seen.size(); ++y)
            if (seen[(size_t) y].load() != (y >= begin && y < end ? 1 : 0))
                return false;
        return true;
    };
    EXPECT_TRUE (check (0, 1000, 1));
    EXPECT_TRUE (check (3, 997, 7));
    EXPECT_TRUE (check (0, 5, 100));
    EXPECT_TRUE (check (5, 5, 1));
    EXPECT_TRUE (check (7, 3, 1));

    // A strip that splits again runs its inner work inline.
    std::atomic<int> inner { 0 };
    sx::parallelRows (0, 64, 1, [&] (int a, int b) {
        for (int y = a; y < b; ++y)
            sx::parallelRows (0, 16, 1, [&] (int c, int d) { inner += d - c; });
    });
    EXPECT_EQ (inner.load(), 64 * 16);

    // Several threads may split work at the same time.
    std::atomic<int> failures { 0 };
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back ([&] {
            for (int i = 0; i < 50; ++i)
                if (! check (0, 300, 3))
                    ++failures;
        });
    for (auto& c : callers)
        c.join();
    EXPECT_EQ (failures.load(), 0);

    sx::setStripThreadLimit (1);
    EXPECT_TRUE (check (0, 500, 1));
    sx::setStripThreadLimit (0);
}

TEST (StripPool, PassesBackToBackAndAfterIdleKeepTheirThreadLimit)
{
    // Passes in a row find workers still awake; after a pause they have gone
    // to sleep and must be woken. Either way each row runs once, on no more
    // threads than the limit allows.
    for (int limit : { 2, 4, 0 })
    {
        sx::setStripThreadLimit (limit);
        const int allowed = sx::stripThreadCount();
        for (int round = 0; round < 6; ++round)
        {
            if (round % 2 == 1)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            for (int pass = 0; pass < 40; ++pass)
            {
                std::vector<std::atomic<int>> seen (203);
                std::mutex idsMutex;
                std::set<std::thread::id> ids;
                sx::parallelRows (0, 203, 1 + pass % 3, [&] (int a, int b) {
                    for (int y = a; y < b; ++y)
                        seen[(size_t) y]++;
                    const std::lock_guard<std::mutex> lock (idsMutex);
                    ids.insert (std::this_thread::get_id());
                });
                for (auto& s : seen)
                    ASSERT_EQ (s.load(), 1) << "limit " << limit;
                ASSERT_LE ((int) ids.size(), allowed) << "limit " << limit;
            }
        }
    }
    sx::setStripThreadLimit (0);
}

TEST (StripPool, APassAfterIdleWakesEveryHelperItMayUse)
{
    // The workers have gone to sleep; the pass wakes one and each woken
    // worker the next. Every strip waits until as many threads as the limit
    // allows hold one, so a helper left asleep would show as fewer threads.
    for (int limit : { 2, 4 })
    {
        sx::setStripThreadLimit (limit);
        const int allowed = sx::stripThreadCount();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
        std::mutex idsMutex;
        std::condition_variable joined;
        std::set<std::thread::id> ids;
        bool gaveUp = false;
        sx::parallelRows (0, 12 * allowed, 1, [&] (int, int) {
            std::unique_lock<std::mutex> lock (idsMutex);
            ids.insert (std::this_thread::get_id());
            joined.notify_all();
            // Bounded only so that a fault ends the test instead of hanging it.
            gaveUp = gaveUp || ! joined.wait_for (lock, std::chrono::seconds (10), [&] {
                return gaveUp || (int) ids.size() >= allowed;
            });
        });
        EXPECT_EQ ((int) ids.size(), allowed) << "limit " << limit;
    }
    sx::setStripThreadLimit (0);
}
