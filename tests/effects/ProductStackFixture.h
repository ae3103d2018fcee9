#pragma once
// The product's whole stack over the edge fixture's photo: the canvas, the
// three edge layers, every support layer and Emulsion Lift, in the order the
// application registers them.
#include "core/SxRandom.h"
#include "effects/edges/ColorEdgeEffect.h"
#include "effects/edges/EmulsionLiftOffEffect.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/edges/OutsideEdgeEffect.h"
#include "effects/edges/TavrinCanvasEffect.h"
#include "effects/support/AdjustImageEffect.h"
#include "effects/support/BlackWhiteEffect.h"
#include "effects/support/ColorFilter.h"
#include "effects/support/DreamyEffect.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "effects/support/GrainEffect.h"
#include "effects/support/ScratchEffect.h"
#include "effects/support/TextureEffect.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "tests/effects/EdgeLayerFixture.h"

namespace sx::test
{
class ProductStackFixture : public EdgeLayerFixture
{
protected:
    void SetUp() override
    {
        EdgeLayerFixture::SetUp();
        installNoisePack();
        seedRandomUnitFloat (2024); // the layers draw the same settings in every run
        app.getUserSettings()->setValue (ColorEdgeEffect::shownErrorKey, true);
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        for (Layer* layer : std::initializer_list<Layer*> {
                 new TavrinCanvasEffect(), new InsideEdgeEffect(), new ColorEdgeEffect(), new OutsideEdgeEffect(),
                 new AdjustImageEffect(), new TextureEffect(), new ScratchEffect(), new ColorFilter(),
                 new BlackWhiteEffect(), new GrainEffect(), new DreamyEffect(), new DropShadowLayerEffect(),
                 new EmulsionLiftOffEffect() })
        {
            layer->setLayerCallback (&callback);
            stack.appendLayer (layer);
            layer->setSourceImage (photo.get(), false);
        }
    }

    void TearDown() override
    {
        stack.clearLayers (true, true);
        EdgeLayerFixture::TearDown();
    }

    /** The stack's first layer of class L. */
    template <class L>
    L* layerOf()
    {
        for (auto* layer : stack.getLayers())
            if (auto* found = dynamic_cast<L*> (layer))
                return found;
        return nullptr;
    }

    LayerManager stack;
};
} // namespace sx::test
