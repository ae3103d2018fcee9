#include "platform/ProcessorCount.h"

#include <gtest/gtest.h>

#include <sched.h>

// A thread kept to one processor, as under taskset, counts one; given its
// processors back it counts them all again.
TEST (ProcessorCount, FollowsTheThreadsAffinity)
{
    cpu_set_t all;
    CPU_ZERO (&all);
    ASSERT_EQ (sched_getaffinity (0, sizeof (all), &all), 0);
    const int allowed = CPU_COUNT (&all);
    EXPECT_EQ (sx::usableProcessorCount(), allowed);

    int first = 0;
    while (! CPU_ISSET (first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO (&one);
    CPU_SET (first, &one);
    ASSERT_EQ (sched_setaffinity (0, sizeof (one), &one), 0);
    EXPECT_EQ (sx::usableProcessorCount(), 1);

    ASSERT_EQ (sched_setaffinity (0, sizeof (all), &all), 0);
    EXPECT_EQ (sx::usableProcessorCount(), allowed);
}
