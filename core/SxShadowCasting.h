#pragma once
// The soft shadows that an image's opaque parts cast around them, one light
// at a time: project the shape away from the light, soften, put under.
// SxShading::renderShading is the front door; this is its kernel.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKernelRect.h"
#include "core/SxLight.h"
#include "core/SxMaterial.h"

#include <juce_core/juce_core.h>

namespace sx
{
/** Casts the shadow of every light in lights into image, in place; the
    arguments are those of SxShading::renderShading. */
void castShadows (SxImageRgbaBytes& image, const juce::OwnedArray<SxLight>& lights, const SxImageAlphaByte* mask,
                  const SxHeightField* heightField, const SxKernelRect* rect, float renderScale, float heightGain,
                  bool supersample);
} // namespace sx
