#pragma once
// Colour looks as 512 x 512 lookup images (64 tiles of 64 x 64: tile k has
// blue k / 63, red along its columns, green along its rows), and the sample
// scene their thumbnails show.
#include "content/ContentRaster.h"

namespace sx::content
{
constexpr int colourLooks = 24;
constexpr int greyLooks = 12;
/** The colour look that changes nothing. */
constexpr int neutralLook = colourLooks - 1;

/** Applies look i (grey: a black-and-white look) to one colour in 0..1. */
void applyLook (int index, bool grey, const float in[3], float out[3]);

/** The look sampled at the 64-step lattice, RGB. */
ContentImage makeLookupImage (int index, bool grey);

/** Our sample scene: sky, sun, hills, meadow, a red door and skin tones. */
ContentImage drawSampleScene (int size);

/** The scene through look i. */
ContentImage applyLookToImage (const ContentImage& scene, int index, bool grey);
} // namespace sx::content
