#pragma once
#include "layers/Layer.h"

/** A layer owned by another layer: source-stage (kind 0) sub-layers work on
    the image the parent starts from, result-stage (kind 1) ones on the
    parent's result. No layer of the application creates them and none is
    registered; the stack keeps their stored form and the recursive
    operations consistent for stacks that have them. */
class SubLayer : public Layer
{
public:
    SubLayer() = default;

    Layer* clone() override { return new SubLayer(); }

    /** Called through the parent's prepareSubLayers. */
    virtual void prepareSubLayer (const LayerRenderContext& context) {}
    /** Applies the sub-layer to the parent's source image in place. */
    virtual void renderSourceStage (LayerRenderContext& context, SxImageRgbaBytes* image) {}
    /** Applies the sub-layer to the parent's result in place. */
    virtual void renderResultStage (LayerRenderContext& context, SxImageRgbaBytes* image) {}
};
