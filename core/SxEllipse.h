#pragma once
// Elliptical detail areas: where an effect is applied with more or less
// strength. The layers store each ellipse under their own keys; the ellipse
// tool moves, resizes and turns them.
#include "core/SxGeometry.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxKernelRect.h"

/** One ellipse area in image pixels. The rotation cache and inverse radii are
    derived: run updateEllipseRotation after changing the angle or radii. */
struct SxDetailEllipse
{
    SxPoint center;
    float radiusX = 0.0f, radiusY = 0.0f;
    /** Radians; positive turns the ellipse clockwise on screen (y downwards). */
    double angle = 0.0;
    /** Inside this fraction of the radius the mask is fully off (fully on when
        inverted); 0 <= innerFraction < 1. Stored by the layers as "feather". */
    double innerFraction = 0.0;

    double cosAngle = 1.0, sinAngle = 0.0;
    double invRadiusX = 0.0, invRadiusY = 0.0;

    /** Selection state of the ellipse tool; not stored. */
    bool selected = false;
};

/** Fills the rotation cache and the inverse radii (0 for a radius that is
    zero or not finite: such an ellipse is empty). */
void updateEllipseRotation (SxDetailEllipse& e) noexcept;

/** False for an ellipse with a zero, negative or non-finite radius or centre. */
bool isEllipseUsable (const SxDetailEllipse& e) noexcept;

/** Handles: 0 top, 1 right, 2 bottom, 3 left; any other kind gives (0, 0). */
SxPoint getEllipseHandlePoint (const SxDetailEllipse& e, int kind) noexcept;

/** True when point lies strictly inside the ellipse. */
bool isPointInEllipse (const SxDetailEllipse& e, SxPoint point) noexcept;

/** Centre through scalePointBetweenSizes; radii by the same factor. */
void rescaleEllipse (SxDetailEllipse& e, SxSize to, SxSize from, int kind) noexcept;

/** Whole-number kernel rectangle around the turned ellipse's box. */
SxKernelRect getEllipseBounds (const SxDetailEllipse& e) noexcept;

/** Writes the soft mask: 0 in the inner core rising smoothly to 255 at the
    rim and beyond (swapped when inverting). With limitToBounds only the
    ellipse's bounds are written. A faint dither breaks up banding; it comes
    from a generator seeded by the ellipse, so the same ellipse gives the same
    bytes. An empty ellipse counts as outside everywhere. */
void renderEllipseMask (SxDetailEllipse& e, SxImageAlphaByte& mask, bool invert, bool limitToBounds);
/** Rows firstRow .. endRow - 1 of renderEllipseMask over a whole width x
    height mask (no bounds limit), written to rows (endRow - firstRow rows of
    width bytes), byte for byte those of the whole call: the dither generator
    starts where the whole call would be at firstRow. e's rotation terms must
    be current. Lets a mask be drawn in row strips on several threads. */
void renderEllipseMaskRows (const SxDetailEllipse& e, uint8_t* rows, int width, int height, int firstRow, int endRow,
                            bool invert);
