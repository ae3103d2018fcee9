#pragma once
// Edge masks: white keeps the picture, black cuts to the paper.
#include "content/ContentRaster.h"

namespace sx::content
{
enum class EdgeKind
{
    torn,
    burnt,
    brushed,
    filmFrame
};

/** A size x size grey mask of the kind; variant picks the family member
    (film frames: 0-1 clean, 2-3 filed, 4-5 perforated, 6-7 light-struck). */
ContentImage drawEdge (EdgeKind kind, int variant, uint32_t seed, int size);
} // namespace sx::content
