#pragma once
// The rectangle convention shared by every pixel kernel: four floats, both
// ends inclusive, so (0, 0, width - 1, height - 1) is the whole buffer.
#include <cstdint>

struct SxKernelRect
{
    float left = 50000.0f, top = 50000.0f, right = -50000.0f, bottom = -50000.0f;

    /** The "nothing chosen yet" value, also the default. */
    static constexpr SxKernelRect unset() noexcept { return {}; }
    /** The whole of a width x height buffer. */
    static constexpr SxKernelRect ofSize (int width, int height) noexcept
    {
        return { 0.0f, 0.0f, (float) (width - 1), (float) (height - 1) };
    }

    constexpr bool isUnset() const noexcept
    {
        return left == 50000.0f && right == -50000.0f && top == 50000.0f && bottom == -50000.0f;
    }
    constexpr bool isAllZero() const noexcept
    {
        return left == 0.0f && top == 0.0f && right == 0.0f && bottom == 0.0f;
    }

    constexpr bool operator== (const SxKernelRect& o) const noexcept
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!= (const SxKernelRect& o) const noexcept { return ! operator== (o); }
};

/** Clips rect in place to bounds. The unset value and the all-zero rectangle
    become the bounds; a rectangle wholly outside collapses onto the nearest
    edge rather than becoming empty. */
void clipRectToBounds (SxKernelRect& rect, const SxKernelRect& bounds) noexcept;

/** The integer pixel range a kernel walks for a rectangle: columns from
    trunc(left) while not beyond right, rows likewise, cut to the first
    limitWidth x limitHeight pixels (the part every buffer involved covers).
    empty() when nothing is left, also for NaN limits. */
struct SxPixelSpan
{
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // inclusive
    bool empty() const noexcept { return x1 < x0 || y1 < y0; }
    int width() const noexcept { return empty() ? 0 : x1 - x0 + 1; }
    int height() const noexcept { return empty() ? 0 : y1 - y0 + 1; }
};
SxPixelSpan kernelSpan (const SxKernelRect& rect, int limitWidth, int limitHeight) noexcept;

/** Rounded x / 255 for 0 <= x <= 65535, the division every compositing and
    blend kernel shares. */
constexpr inline int div255Round (int x) noexcept
{
    return (x + ((x + 128) >> 8) + 128) >> 8;
}

/** Number of logical processors, asked once. */
int getCachedCpuCount();
