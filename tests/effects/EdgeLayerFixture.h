/*
 * Gives edge-layer tests a small random photo, packs of generated edge pictures, and layers
 * already connected to both. SetUp() makes the photo and hands it to the test application and to
 * the recording callback. A test then installs a flat or a noisy pack and gets its layers from
 * makeLayer(). The pack directory is shared state outside the fixture, so TearDown() removes the
 * pack again. The free functions build pixels, records and render contexts, and compare results
 * byte by byte.
 */
#pragma once
// A photo, a test pack of edge pictures and the callbacks an edge layer
// needs, for the Photo, Outside and Color Edge tests.
#include "core/SxPixelWord.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "layers/LayerRenderContext.h"
#include "tests/core/KernelFixtures.h"
#include "tests/effects/EdgeTestPack.h"
#include "tests/support/RecordingLayerCallback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace sx::test
{
inline uint32_t argb (int a, int r, int g, int b)
{
    return sx::makePixelWord ((uint8_t) a, (uint8_t) r, (uint8_t) g, (uint8_t) b);
}

inline bool sameBytes (const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    // The sizes are compared first because memcmp() reads a's byte count from both images.
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight()
           && std::memcmp (a.getPixels(), b.getPixels(), a.getByteCount()) == 0;
}

/** A record whose mask is the screen of pictures 0 and 1. */
inline std::unique_ptr<EdgeCompositeTransfer> screenRecord (EdgeCompositeTransfer* record)
{
    // The record must come from new and must not be null: it is written to here and then owned by
    // the returned pointer.
    record->edge1 = 0;
    record->edge2 = 1;
    record->mergeOrMultiply = 1.0f;
    return std::unique_ptr<EdgeCompositeTransfer> (record);
}

inline LayerRenderContext renderContext (SxImageRgbaBytes* image, bool fullSize)
{
    LayerRenderContext c;
    // The image serves as both the current result and the base, as if no layer below had changed
    // it.
    c.current = c.base = image;
    c.releaseIntermediates = fullSize;
    c.rectangle = SxKernelRect::ofSize (image->getWidth(), image->getHeight());
    return c;
}

class EdgeLayerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        photo = randomImage (40, 24, 7);
        for (size_t i = 0; i < photo->getByteCount(); i += 4)
            photo->getPixels()[i] = 255;
        app.sourceImage = photo.get();
        callback.sourceImage = photo.get();
    }

    void TearDown() override
    {
        app.sourceImage = nullptr;
        removeTestPack (app);
    }

    /** "Inside_Edge" pictures: e0 flat full, e1 flat 0; the preview set's e0 flat preview. */
    void installFlatPack (int full, int preview = -1)
    {
        std::vector<std::pair<juce::String, std::vector<PackPicture>>> groups = {
            { "Inside_Edge", { { "e0", flatPng (8, 8, full) }, { "e1", flatPng (8, 8, 0) } } },
        };
        // Zero is a valid grey value, so a negative number stands for no preview group.
        if (preview >= 0)
            groups.push_back (
                { "Inside_Edge_Preview", { { "e0", flatPng (8, 8, preview) }, { "e1", flatPng (8, 8, 0) } } });
        installTestPack (app, groups);
    }

    /** Noise pictures of several sizes, so records differ from one another. */
    void installNoisePack()
    {
        auto noise = [] (int w, int h, int k) {
            return greyPng (w, h, [=] (int x, int y) {
                // The mask keeps the value within a byte: x = 10, y = 5, k = 1 gives 894, which
                // becomes 126.
                return (x * 37 + y * 91 + k * 53 + (x * y) % 17) & 255;
            });
        };
        installTestPack (app, { { "Inside_Edge",
                                  { { "e0", noise (16, 12, 1) },
                                    { "e1", noise (12, 16, 2) },
                                    { "e2", noise (9, 9, 3) },
                                    { "e3", noise (20, 7, 4) } } } });
    }

    template <class L>
    std::unique_ptr<L> makeLayer()
    {
        // The layer gets its callback before its source image, so the callback is in place when
        // setSourceImage() runs.
        auto layer = std::make_unique<L>();
        layer->setLayerCallback (&callback);
        layer->setSourceImage (photo.get(), false);
        return layer;
    }

    TestAppComponent app;
    RecordingLayerCallback callback;
    SxRef<SxImageRgbaBytes> photo;
};
} // namespace sx::test
