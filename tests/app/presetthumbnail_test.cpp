// The preset-thumbnail renderer: the working image filled into the square,
// and the private stack back to the photo alone after every thumbnail.
#include "app/PresetThumbnailRenderer.h"
#include "core/SxResample.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
SxRef<SxImageRgbaBytes> gradient (int w, int h)
{
    auto image = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            auto* p = image->getLinePointer (y) + (size_t) x * 4;
            p[0] = 255;
            p[1] = (uint8_t) (x * 4);
            p[2] = (uint8_t) (y * 6);
            p[3] = (uint8_t) ((x ^ y) * 3);
        }
    return image;
}
} // namespace

TEST (PresetThumbnailRenderer, ThePhotoFilledIntoTheSquareEveryTimeWithoutACanvasOrPreset)
{
    const auto working = gradient (64, 40);
    auto expected = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (working.get()));
    expected->resizeToFill (SxKernelRect::ofSize (30, 30), sx::resampleBilinear);

    // An unknown canvas class adds no layer.
    for (const char* canvas : { "", "NoSuchCanvasLayer" })
    {
        SCOPED_TRACE (canvas);
        PresetThumbnailRenderer renderer (SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (working.get())),
                                          30, canvas);
        for (int round = 0; round < 2; ++round)
        {
            const auto thumbnail = renderer.render (nullptr);
            ASSERT_TRUE (thumbnail);
            ASSERT_EQ (thumbnail->getWidth(), 30);
            ASSERT_EQ (thumbnail->getHeight(), 30);
            EXPECT_EQ (0, std::memcmp (thumbnail->getPixels(), expected->getPixels(), expected->getByteCount()));
        }
    }
    // No picture, no thumbnail.
    PresetThumbnailRenderer none ({}, 30, {});
    EXPECT_FALSE (none.render (nullptr));
}
