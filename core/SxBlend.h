#pragma once
// Blend-mode kernels: combine a layer's picture (the blend) with the picture
// below it (the base) in the non-Normal composite modes. Straight alpha,
// 8-bit A, R, G, B pixels; the integer and single-precision steps are part of
// the look (presets and thumbnails depend on them), so they are kept exact.
//
// Every kernel takes the output first, then the base and the blend. Output and
// base may be the same buffer (the layer stack always passes them so). The
// kernels work on the part that all three buffers cover (Overlay: that output
// and base cover, its blend being scaled onto it), so buffers of different
// sizes never read or write outside a buffer.
#include "core/SxImageRgbaBytes.h"

#include <cstdint>

void blendDarken (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend);
/** b x s / 256 (not 255: 255 x 255 gives 254). rect null = whole base; it is
    clipped to the buffers. */
void blendMultiply (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend,
                    const SxKernelRect* rect = nullptr);
void blendColorBurn (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend);
/** A plain mix by the blend alpha of max(b, s x amount) over the output's own
    pixel; keeps the base alpha, so nothing shows over a transparent base.
    The amount is held within 0..1. */
void blendLighten (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend, float amount);
void blendScreen (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend);
void blendColorDodge (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend);
/** A blend of another size is scaled onto the base by nearest neighbour. */
void blendOverlay (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend,
                   const SxKernelRect* rect = nullptr);
void blendSoftLight (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend,
                     const SxKernelRect* rect = nullptr);
void blendHardLight (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend);
/** Colour burn by 2s below 128, colour dodge by 2(s - 128) from 128, in the
    same integer steps as the Color Burn and Color Dodge kernels' dodge. */
void blendVividLight (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend);
void blendLinearLight (SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend);

namespace sx
{
/** The layer composite modes, as stored with each layer. */
enum CompositeMode
{
    compositeNormal = 0,
    compositeDarken,
    compositeMultiply,
    compositeColorBurn,
    compositeLighten,
    compositeScreen,
    compositeColorDodge,
    compositeOverlay,
    compositeSoftLight,
    compositeHardLight,
    compositeVividLight,
    compositeLinearLight,
    compositeModeCount
};

/** Runs the kernel of a composite mode (Normal: source-over) with the output
    and base being the same buffer, Lighten at amount 1. False (nothing drawn)
    for an unknown mode. */
bool blendWithCompositeMode (SxImageRgbaBytes& baseAndOut, const SxImageRgbaBytes& blend, int mode);

/** The per-channel blend term B(b, s) of a mode, for modes 1 to 11 except
    Lighten and Linear Light (whose terms depend on more than b and s). */
int blendTerm (int mode, int b, int s) noexcept;

namespace reference
{
/** The plain pixel-by-pixel form of each blend kernel (readPixel / setPixel,
    one thread), kept to prove the fast kernels equal. mode as CompositeMode
    (1..11); amount is used by Lighten only. Whole buffers. */
void blend (int mode, SxImageRgbaBytes& out, const SxImageRgbaBytes& base, const SxImageRgbaBytes& blend,
            float amount = 1.0f);
} // namespace reference
} // namespace sx
