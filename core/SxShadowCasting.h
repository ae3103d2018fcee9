#pragma once
// The soft shadows that an image's opaque parts cast around them, one light
// at a time: project the shape away from the light, soften, put under.
// SxShading::renderShading is the front door; this is its kernel.
#include "core/SxBlur.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKernelRect.h"
#include "core/SxLight.h"
#include "core/SxMaterial.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace sx
{
/** What castShadows puts under an image, made for one shape (the image's
    alpha, or the given mask) and set of lights: it depends on no colour, so
    it serves every picture of that shape. */
struct ShadowPlan
{
    /** One light's softened shadow and the area it reaches. */
    struct Cast
    {
        SxRef<SxImageAlphaByte> blurred;
        SxKernelRect bounds;
        int k = 0;
        uint8_t shadow[3] {};
    };
    int width = 0, height = 0;
    SxKernelRect area;
    bool maskGiven = false;
    /** The image's alpha when no mask was given. */
    SxRef<SxImageAlphaByte> ownShape;
    /** One light: its shadow (none when it reaches nothing). */
    std::vector<Cast> casts;
    /** Several lights: their shadows laid over each other, over the area. */
    bool several = false;
    SxRef<SxImageRgbaBytes> collected;
    SxKernelRect collectedBounds;
    /** The masks planning works in (the projected shape, the blur's first
        pass), for a next plan to reuse. */
    SxRef<SxImageAlphaByte> projected, firstPass;
};

/** The first half of castShadows: the shadows of image's shape. */
ShadowPlan planShadows (const SxImageRgbaBytes& image, const juce::OwnedArray<SxLight>& lights,
                        const SxImageAlphaByte* mask, const SxHeightField* heightField, const SxKernelRect* rect,
                        float renderScale, float heightGain, bool supersample);

/** What one walk over an image's alpha tells: whether it holds both clear
    and not-clear values or any value between clear and opaque (only then can
    a shadow land beside a shape), and whether it is the shape plan was made
    for (false when plan is for no shape of the image's size). */
struct ShapeCheck
{
    bool edges = false, planned = false;
};
/** That walk, which also takes the alpha into shape (a new mask when shape
    is null or of another size) and marks in blocks the runs of sixteen that
    hold a value below 255. */
ShapeCheck takeShape (const SxImageRgbaBytes& image, const ShadowPlan& plan, SxRef<SxImageAlphaByte>& shape,
                      SxMaskBlocks& blocks);
/** planShadows of image's own alpha over a height field of height alone,
    with shape and blocks as takeShape gave them for image; the plan keeps
    shape, and takes the masks of spent (a plan no longer used) where it can. */
ShadowPlan planShadowsOfShape (const SxImageRgbaBytes& image, const SxRef<SxImageAlphaByte>& shape,
                               const SxMaskBlocks& blocks, const juce::OwnedArray<SxLight>& lights, float height,
                               float renderScale, float heightGain, bool supersample, ShadowPlan&& spent);
/** The second half: the planned shadows under image, whose shape must be the
    plan's (mask is the one the plan was made with, when one was given). */
void putShadows (SxImageRgbaBytes& image, const ShadowPlan& plan, const SxImageAlphaByte* mask);
/** putShadows on the rows first .. end - 1 alone, with the bytes it gives them. */
void putShadowsOnRows (SxImageRgbaBytes& image, const ShadowPlan& plan, const SxImageAlphaByte* mask, int first,
                       int end);

/** For a plan of one light made for the alpha of a picture of its own size:
    image = below with the planned shadow under it and, when laid is given,
    laid = below with image over it at opacity, each row while it is in the
    cache. Returns false when the plan is not of that kind or below's alpha is
    not the plan's shape (the rows written then mean nothing: check the shape
    and plan again). below, image and laid are distinct pictures. */
bool putShadowsUnderCopy (const SxImageRgbaBytes& below, const ShadowPlan& plan, SxImageRgbaBytes& image,
                          SxImageRgbaBytes* laid, float opacity);

/** Whether a walk took the shape, and what it saw. */
struct TakenShape
{
    bool done = false;
    ShapeCheck check;
};
/** putShadowsUnderCopy that, when below's alpha is not the plan's shape,
    goes on in the same walk to take it into shape and blocks as takeShape
    does: taken then tells so (its check is not planned). taken stays not done
    when the result is true or the plan is not of the kind. */
bool putShadowsUnderCopyOrTake (const SxImageRgbaBytes& below, const ShadowPlan& plan, SxImageRgbaBytes& image,
                                SxImageRgbaBytes* laid, float opacity, SxRef<SxImageAlphaByte>& shape,
                                SxMaskBlocks& blocks, TakenShape& taken);

/** Casts the shadow of every light in lights into image, in place; the
    arguments are those of SxShading::renderShading. */
void castShadows (SxImageRgbaBytes& image, const juce::OwnedArray<SxLight>& lights, const SxImageAlphaByte* mask,
                  const SxHeightField* heightField, const SxKernelRect* rect, float renderScale, float heightGain,
                  bool supersample);
} // namespace sx
