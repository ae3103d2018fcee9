/*
 * Counts the processors in the affinity mask, where pid 0 stands for the calling thread.
 */
#include "platform/ProcessorCount.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace sx
{
int usableProcessorCount() noexcept
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO (&set);
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        return CPU_COUNT (&set);
#endif
    return 0;
}
} // namespace sx
