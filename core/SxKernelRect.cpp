#include "core/SxKernelRect.h"

#include <juce_core/juce_core.h>

#include <algorithm>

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
    static int count = -1;
    if (count < 0)
        count = std::max (1, juce::SystemStats::getNumCpus());
    return count;
}
