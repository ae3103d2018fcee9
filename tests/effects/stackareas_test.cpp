// Area renders through the product's whole stack (canvas, the edge layers and
// every support layer over the photo): an empty or inverted area changes
// nothing, a one-pixel or partly outside area changes its clipped pixels
// only.
#include "core/SxKernelRect.h"
#include "effects/edges/ColorEdgeEffect.h"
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

#include <cstring>

using namespace sx::test;

namespace
{
class StackAreasTest : public EdgeLayerFixture
{
protected:
    void SetUp() override
    {
        EdgeLayerFixture::SetUp();
        installNoisePack();
        app.getUserSettings()->setValue (ColorEdgeEffect::shownErrorKey, true);
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        for (Layer* layer : std::initializer_list<Layer*> {
                 new TavrinCanvasEffect(), new InsideEdgeEffect(), new ColorEdgeEffect(), new OutsideEdgeEffect(),
                 new AdjustImageEffect(), new TextureEffect(), new ScratchEffect(), new ColorFilter(),
                 new BlackWhiteEffect(), new DreamyEffect(), new DropShadowLayerEffect(), new GrainEffect() })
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

    /** A copy of the stack's picture after a pass over area (null: whole). */
    SxRef<SxImageRgbaBytes> pass (const SxKernelRect* area)
    {
        return SxRef<SxImageRgbaBytes>::adopt (stack.render (area, false, true));
    }

    /** Every layer renders again; the top one or every one at a new opacity. */
    void changeLayers (float opacity, bool everyLayer)
    {
        const auto layers = stack.getLayers();
        for (auto* layer : layers)
        {
            if (everyLayer || layer == layers.back())
                layer->layerOpacity = opacity;
            layer->setDirty (true);
        }
    }

    LayerManager stack;
};
} // namespace

TEST_F (StackAreasTest, AnAreaPassChangesOnlyItsOrderedClippedPixels)
{
    const int w = photo->getWidth(), h = photo->getHeight();
    struct Case
    {
        const char* name;
        SxKernelRect area;
        SxPixelSpan changed; // inclusive; empty: nothing changes
    };
    const Case cases[] = {
        { "inverted rows", { 0.0f, 20.0f, (float) (w - 1), 5.0f }, {} },
        { "inverted columns", { 30.0f, 0.0f, 4.0f, (float) (h - 1) }, {} },
        { "inverted both", { 30.0f, 20.0f, 4.0f, 5.0f }, {} },
        { "empty", { 10.0f, 10.0f, 9.5f, 12.0f }, {} },
        { "one pixel", { 7.0f, 9.0f, 7.0f, 9.0f }, { 7, 9, 7, 9 } },
        { "partly outside", { (float) (w - 5), -10.0f, (float) (w + 30), 3.0f }, { w - 5, 0, w - 1, 3 } },
        { "wholly beyond", { (float) (w + 10), (float) (h + 10), (float) (w + 40), (float) (h + 40) },
          { w - 1, h - 1, w - 1, h - 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // An area that reaches nothing must leave every layer's picture as it
        // was, so there every layer changes; elsewhere only the top one, as
        // the blurs above a changed layer read past the area.
        const bool everyLayer = c.changed.empty();
        changeLayers (0.9f, true);
        const auto before = pass (nullptr);
        changeLayers (0.6f, everyLayer);
        const auto afterArea = pass (&c.area);
        ASSERT_NE (afterArea.get(), nullptr);

        // Outside the area nothing changes; inside, the top layer's change
        // shows (the drop shadow casts only from inside an area, so a whole
        // pass is no reference there).
        int changedOutside = 0, changedInside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const bool inside = x >= c.changed.x0 && x <= c.changed.x1 && y >= c.changed.y0 && y <= c.changed.y1;
                const bool changed
                    = std::memcmp (afterArea->getLinePointer (y) + x * 4, before->getLinePointer (y) + x * 4, 4) != 0;
                (inside ? changedInside : changedOutside) += changed ? 1 : 0;
            }
        EXPECT_EQ (changedOutside, 0);
        if (! c.changed.empty())
        {
            EXPECT_GT (changedInside, 0);
        }
    }
}
