#include "core/SxKernelRect.h"

#include "platform/ProcessorCount.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cmath>

void clipRectToBounds (SxKernelRect& rect, const SxKernelRect& bounds) noexcept
{
    if (rect.isUnset() || rect.isAllZero())
    {
        rect = bounds;
        return;
    }
    rect.left = std::min (std::max (rect.left, bounds.left), bounds.right);
    rect.right = std::max (std::min (rect.right, bounds.right), bounds.left);
    rect.top = std::min (std::max (rect.top, bounds.top), bounds.bottom);
    rect.bottom = std::max (std::min (rect.bottom, bounds.bottom), bounds.top);
}

int getCachedCpuCount()
{
    // Render and GPU threads may ask at the same time; -1 means not read yet.
    static std::atomic<int> count { -1 };
    int n = count.load (std::memory_order_relaxed);
    if (n < 0)
    {
        // A process kept to some of the processors runs no more threads than it has.
        n = std::max (1, juce::SystemStats::getNumCpus());
        if (const int usable = sx::usableProcessorCount(); usable > 0)
            n = std::min (n, usable);
        count.store (n, std::memory_order_relaxed);
    }
    return n;
}

namespace
{
// Float limits far outside any buffer are pinned before the int conversion,
// which is undefined for values an int cannot hold.
int truncatedStart (float v) noexcept
{
    return (int) std::clamp (v, -1.0e9f, 1.0e9f);
}
int flooredEnd (float v) noexcept
{
    return (int) std::floor (std::clamp (v, -1.0e9f, 1.0e9f));
}
} // namespace

SxPixelSpan kernelSpan (const SxKernelRect& rect, int limitWidth, int limitHeight) noexcept
{
    SxPixelSpan span;
    if (std::isnan (rect.left) || std::isnan (rect.top) || std::isnan (rect.right) || std::isnan (rect.bottom))
        return span;
    span.x0 = std::max (truncatedStart (rect.left), 0);
    span.y0 = std::max (truncatedStart (rect.top), 0);
    span.x1 = std::min (flooredEnd (rect.right), limitWidth - 1);
    span.y1 = std::min (flooredEnd (rect.bottom), limitHeight - 1);
    return span;
}
