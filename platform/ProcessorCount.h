#pragma once
// How many processors the calling thread may run on.

namespace sx
{
/** The processors in the calling thread's affinity mask (a process started
    under taskset or in a container's cpuset may use fewer than the machine
    has); 0 when the system does not say. */
int usableProcessorCount() noexcept;
} // namespace sx
