// Area renders through the product's whole stack (canvas, the edge layers,
// every support layer and Emulsion Lift over the photo): an empty or
// inverted area changes nothing, a one-pixel or partly outside area changes
// its clipped pixels only.
#include "core/SxKernelRect.h"
#include "tests/effects/ProductStackFixture.h"

#include <cstring>

using namespace sx::test;

namespace
{
class StackAreasTest : public ProductStackFixture
{
protected:
    /** A copy of the stack's picture after a pass over area (null: whole). */
    SxRef<SxImageRgbaBytes> pass (const SxKernelRect* area)
    {
        return SxRef<SxImageRgbaBytes>::adopt (stack.render (area, false, true));
    }

    /** Every layer at a new opacity, and the canvas in a new colour where
        the edges cut the picture away: a pass that reaches a pixel changes it. */
    void changeLayers (float opacity)
    {
        for (auto* layer : stack.getLayers())
        {
            layer->layerOpacity = opacity;
            layer->setDirty (true);
        }
        auto* canvas = layerOf<TavrinCanvasEffect>();
        canvas->imageStyleMode = 0;
        canvas->backgroundColor = sx::makePixelWord (255, 40, (uint8_t) (opacity * 255.0f), 90);
    }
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
        { "wholly beyond",
          { (float) (w + 10), (float) (h + 10), (float) (w + 40), (float) (h + 40) },
          { w - 1, h - 1, w - 1, h - 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        changeLayers (0.9f);
        const auto before = pass (nullptr);
        changeLayers (0.6f);
        const auto afterArea = pass (&c.area);
        ASSERT_NE (afterArea.get(), nullptr);

        // Outside the area nothing changes (each layer lays its result over
        // the area only, whatever its blurs read); inside, the change shows.
        // The drop shadow casts only from inside an area, so a whole pass is
        // no reference there.
        int changedOutside = 0, changedInside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const bool inside = x >= c.changed.x0 && x <= c.changed.x1 && y >= c.changed.y0 && y <= c.changed.y1;
                const bool changed =
                    std::memcmp (afterArea->getLinePointer (y) + x * 4, before->getLinePointer (y) + x * 4, 4) != 0;
                (inside ? changedInside : changedOutside) += changed ? 1 : 0;
            }
        EXPECT_EQ (changedOutside, 0);
        if (! c.changed.empty())
        {
            EXPECT_GT (changedInside, 0);
        }
    }
}
