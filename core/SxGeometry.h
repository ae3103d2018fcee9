#pragma once
// Small geometric values shared by the tools, the layers and the document
// view. Positions are image pixels, x to the right and y downwards.
#include <cstdint>

struct SxPoint
{
    float x = 0.0f, y = 0.0f;
};

struct SxSize
{
    float width = 0.0f, height = 0.0f;
};

inline float squareOf (float x) noexcept { return x * x; }
/** Euclidean distance in single precision. */
float distanceBetweenPoints (SxPoint a, SxPoint b) noexcept;
/** Scales the three values to unit length in place; callers never pass a zero vector. */
void normalizeVector3 (float* v) noexcept;

/** Maps a point from an image of size from to one of size to. kind 1
    stretches per axis, 2 scales by the larger ratio, 3 by the smaller, 4 by
    the smaller and centres; other kinds (and a non-positive from size) leave
    the point unchanged. */
void scalePointBetweenSizes (SxPoint& point, SxSize to, SxSize from, int kind) noexcept;

/** The factors scalePointBetweenSizes applies per axis for a kind (1, 1 for
    kinds it leaves unchanged); false when the sizes give no finite factor. */
bool scaleFactorsBetweenSizes (SxSize to, SxSize from, int kind, float& fx, float& fy) noexcept;

/** The record of a starting two-finger zoom. */
struct SxPinchGesture
{
    SxPoint center;
    float scale = 1.0f;
    void* target = nullptr;
};

void initPinchGestureState (SxPinchGesture& gesture, SxPoint a, SxPoint b) noexcept;

/** A float turned into an int with values outside the range of pictures
    clamped first, so stored garbage never reaches an undefined cast; NaN
    gives 0. */
int truncateCoordinate (double v) noexcept;

struct SxKernelRect;
/** Whole-number kernel rectangle around four corner points (the ellipse's
    and the placement's bounds). */
SxKernelRect boundsOfCorners (const SxPoint (&c)[4]) noexcept;
