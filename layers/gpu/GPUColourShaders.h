#pragma once
// Shader text of the colour and compositing filters and of the relief
// shading, kept as plain text. Every body reads through swizzleIn and writes
// through swizzleOut; the callers put the swizzle prelude in front.
#include <string>

namespace sx::gpu
{
/** RGB (sRGB, D65) to Lab, written as L / 100, a / 255 + 0.5, b / 255 + 0.5
    in red, green and blue; alpha passes through. */
const std::string& rgbToLabBody();
/** The exact inverse encoding back to sRGB; alpha passes through. */
const std::string& labToRgbBody();

/** rgb2hsv, hsv2rgb, rgb2hsl, hsl2rgb and rgbToYuv. */
const std::string& colourHelperPrelude();
/** Saturation around the weighted luminance, contrast around 0.5, then
    gamma as pow(c, 1 / gammaAmount); alpha passes through. Neutral at 1, 1, 1. */
const std::string& saturateContrastGammaBody();

/** Lookup toning through a 512 × 512 image of 8 × 8 tiles (with prelude). */
const std::string& lookupTableFragmentShader();

/** The mask blend's own vertex and fragment sources (with prelude). */
const std::string& maskBlendVertexShader();
const std::string& maskBlendFragmentShader();

/** Relief lighting, the mask sampled at the tile coordinate (the mask has
    the image's size) or, for the whole-mask body, at the tile's pixel plus
    bumpMapOffset in a mask of bumpMapTextureResolution. A flat height field
    leaves every pixel exactly as it was. */
const std::string& reliefBody();
const std::string& reliefWholeMaskBody();
} // namespace sx::gpu
