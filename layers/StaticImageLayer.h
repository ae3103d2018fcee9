#pragma once
#include "layers/Layer.h"

/** The photo layer at index 0 of every stack: presents the loaded photo to the
    layers above without copying or rendering it. Never registered as a
    prototype, so never stored in a stack state. */
class StaticImageLayer : public Layer
{
public:
    StaticImageLayer() = default;
    ~StaticImageLayer() override;

    Layer* clone() override { return new StaticImageLayer(); }

    /** Returns the photo itself and hands the pass its coverage mask, cleared
        inside the render rectangle. */
    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override;

    /** The photo; not owned. The creator stores the document's image here. */
    SxImageRgbaBytes* sourceImage = nullptr;
    /** Mask of the photo's size handed to the pass as its base mask; owned. */
    SxImageAlphaByte* coverageMask = nullptr;
};
