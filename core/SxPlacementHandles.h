#pragma once
// Editing and drawing placed images: handle drags, re-fitting to a changed
// frame, coverage and hit tests, and drawing a mask through a placement.
#include "core/SxImageAlphaByte.h"
#include "core/SxKernelRect.h"
#include "core/SxPlacement.h"

#include <algorithm>
#include <cstdint>

/** Resizes t as handle kind (0..3 corners, 4 top, 5 bottom, 6 left, 7 right)
    follows point, keeping the opposite corner or edge in place; constrain
    keeps the aspect ratio (corners) or resizes symmetrically (edges). Sizes
    never go below minimumSize. Other kinds do nothing. Corners are not
    updated: the caller runs updateCorners. */
void dragTransformHandle (SxTransform& t, int kind, SxPoint point, bool constrain, SxSize minimumSize) noexcept;

/** Carries placement's corners from reference's unit square onto target's
    and rebuilds centre, size and orientation from them; corners updated.
    Nothing changes when either frame is degenerate. */
void refitPlacementToFrame (SxPlacement& placement, const SxTransform& target, const SxTransform& reference);

/** 1 inside the placement, 0 outside; with soft, falling from 1 to 0 over one
    pixel beyond each edge. */
float placementCoverageAt (const SxTransform& t, bool soft, float x, float y) noexcept;

/** True where the soft coverage is not 0. */
bool hitTestPlacement (const SxTransform& t, SxPoint point) noexcept;

/** True when the placement and the kernel rectangle overlap. */
bool placementIntersectsRect (const SxTransform& t, const SxKernelRect& rect) noexcept;

/** The bilinear sample drawPlacementIntoMask takes at source position
    (sx, sy) = unit-square position x source size: 8-bit weights, the edge
    values repeated beyond the last row and column. */
inline int placedBilinearSample (const SxImageAlphaByte& src, float sx, float sy) noexcept
{
    const int sw = src.width, sh = src.height;
    const int y0 = std::clamp ((int) sy, 0, sh - 1);
    const int y1 = y0 < sh - 1 ? y0 + 1 : y0;
    const int xa = std::clamp ((int) sx, 0, sw - 1);
    const int xb = xa < sw - 1 ? xa + 1 : xa;
    const int fx = std::clamp ((int) ((sx - (float) xa) * 256.0f), 0, 256);
    const int fy = std::clamp ((int) ((sy - (float) y0) * 256.0f), 0, 256);
    const uint8_t* r0 = src.values + (size_t) y0 * (size_t) sw;
    const uint8_t* r1 = src.values + (size_t) y1 * (size_t) sw;
    const int top = ((r0[xa] * (256 - fx) + r0[xb] * fx + 127) >> 8) & 0xff;
    const int bottom = ((r1[xa] * (256 - fx) + r1[xb] * fx + 127) >> 8) & 0xff;
    return (top * (256 - fy) + bottom * fy + 127) >> 8;
}

/** Adds source, mapped through the placement, into destination like a screen
    blend (never lowering a value), within rect when given. bilinear samples
    between source pixels; opacity (0..1) scales the added values. */
void drawPlacementIntoMask (SxTransform& t, SxImageAlphaByte& destination, const SxImageAlphaByte& source,
                            const SxKernelRect* rect, bool bilinear, float opacity);
