#pragma once
// The record a render pass hands to every layer of the stack.
#include "core/SxKernelRect.h"

class SxImageRgbaBytes;
class SxImageAlphaByte;

/** What one layer needs to know about the pass it is rendered in. Copied by
    value; the image pointers are not owned (every layer keeps a copy of its
    last pass). */
struct LayerRenderContext
{
    /** Render scale from the stack's callback (1.0 by default). */
    float scale = 1.0f;
    /** The result of the layers below the one being rendered. */
    SxImageRgbaBytes* current = nullptr;
    /** The photo layer's image. */
    SxImageRgbaBytes* base = nullptr;
    /** The photo layer's mask, cleared inside the rectangle at the start of the pass. */
    SxImageAlphaByte* baseMask = nullptr;
    /** Full-size renders: layers free what they no longer need after blending. */
    bool releaseIntermediates = false;
    /** Layers return their own output instead of blending it over current. */
    bool returnOwnOutput = false;
    /** The area being rendered, inclusive pixel bounds; unset = nothing chosen. */
    SxKernelRect rectangle;
};
