#pragma once
// A rotated rectangle (centre, size, orientation) with its four corners and
// the mapping between document positions and its own unit square.
#include "core/SxGeometry.h"
#include "core/SxKernelRect.h"

/** The geometry of a placed or edited rectangle. Corners and mapping are
    derived: run updateCorners after changing centre, size or orientation.
    Corner 0 is top-left, 1 bottom-left, 2 top-right, 3 bottom-right at
    orientation 0; u runs along the width, v along the height. */
class SxTransform
{
public:
    SxTransform() = default;
    SxTransform (const SxTransform&) = default;
    SxTransform& operator= (const SxTransform&) = default;
    virtual ~SxTransform() = default;

    /** Recomputes corners and mapping. A size of zero or non-finite values
        make the transform degenerate: its corners collapse onto the centre
        and no position maps into its unit square. */
    virtual void updateCorners();
    /** Centre and size from an image of size from to one of size to (kinds as
        scalePointBetweenSizes). Corners are not updated. */
    virtual void rescale (SxSize to, SxSize from, int kind);

    bool isDegenerate() const noexcept { return degenerate; }

    SxPoint center;
    /** Radians; positive turns the rectangle counter-clockwise on screen. */
    double orientation = 0.0;
    SxSize size { 100.0f, 100.0f };
    SxPoint corners[4];

    // Mapping coefficients (derived).
    float k0 = 0, k1 = 0, k2 = 0;
    SxPoint origin;
    float invW = 0;
    SxPoint axisU;
    float invB = 0;
    bool degenerate = false;

    bool selected = false;
};

/** Document position to the transform's unit square, in place. A degenerate
    transform (or a quad whose mapping has no value there) gives (-1, -1). */
void placementToLocal (const SxTransform& t, float& x, float& y) noexcept;
/** placementToLocal of the pixels (x0 + i, y) for i in 0 .. count - 1, into
    u[i] and v[i]: the same bytes, four pixels a step. */
void placementRowToLocal (const SxTransform& t, int x0, int y, int count, float* u, float* v) noexcept;
/** Unit square to document position, in place (bilinear over the corners). */
void placementFromLocal (const SxTransform& t, float& u, float& v) noexcept;

/** Whole-number kernel rectangle around the corners. */
SxKernelRect getPlacementBounds (const SxTransform& t) noexcept;
/** Corners for 0..3; middles of top (4), bottom (5), left (6), right (7) edges. */
SxPoint getPlacementHandlePoint (const SxTransform& t, int kind) noexcept;
