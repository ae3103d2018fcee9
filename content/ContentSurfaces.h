#pragma once
// Overlay pictures: a light ground with dark marks, stretched over the image.
#include "content/ContentRaster.h"

namespace sx::content
{
/** Aged-surface textures: variants below 14 are stains, rings, foxing, grime
    and creases; 14 and above are light leaks. */
ContentImage drawTexture (int variant, uint32_t seed, int size);

/** Scratch overlays: film scratches, scuffs, hairs and dust in proportions
    that vary with the variant. */
ContentImage drawScratches (int variant, uint32_t seed, int size);
} // namespace sx::content
