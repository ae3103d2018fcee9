#pragma once
// Paper surfaces: seamless height maps (white high) and their lit previews.
#include "content/ContentRaster.h"

namespace sx::content
{
/** The number of paper kinds drawPaper knows. */
constexpr int paperKinds = 16;

/** A size x size height map that tiles without a seam. */
ContentImage drawPaper (int kind, uint32_t seed, int size);

/** The depth in per cent the canvas applies to the kind's relief. */
int paperDepthPercent (int kind);

/** The relief lit from the upper left on a warm paper tone, RGB, w x w, from
    a tile of the height map shown at the canvas' scale. */
ContentImage lightPaper (const ContentImage& height, int w);
} // namespace sx::content
