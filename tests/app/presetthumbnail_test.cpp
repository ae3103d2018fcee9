// The preset-thumbnail renderer: the working image filled into the square,
// the private stack back to the photo alone after every thumbnail, and the
// shipped presets' thumbnails the same however the pack pictures are kept.
#include "app/PresetThumbnailRenderer.h"
#include "app/PrismalPhotoAppComponent.h"
#include "core/PresetFile.h"
#include "core/SxDecodedPictureCache.h"
#include "core/SxPropertySet.h"
#include "core/SxResample.h"
#include "core/SxResourcePack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Fills an image with a fixed pattern, so each run starts from the same bytes. The casts keep the
// low eight bits: at 160 wide, x = 64 gives 256, stored as 0, while at 64 by 40 nothing wraps.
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

// Feeds the shipped pack to the app under test. The stream is released from its smart pointer, so
// whoever calls the override owns it, and a file that can't be opened gives null.
class ShippedPackApp : public PrismalPhotoAppComponent
{
public:
    // The most derived class joins the workers: a set's warm-up still asks
    // this class for the pack.
    ~ShippedPackApp() override { finishWorkers(); }
    juce::InputStream* getResourcePackOverride() override
    {
        return juce::File (PRISMAL_CONTENT_PACK_FILE).createInputStream().release();
    }
};

// Copies the pixels out so that thumbnails can be compared after their images are gone. A null
// image gives an empty vector, which the size check then catches.
std::vector<uint8_t> bytesOf (const SxRef<SxImageRgbaBytes>& image)
{
    if (! image)
        return {};
    return { image->getPixels(), image->getPixels() + image->getByteCount() };
}
} // namespace

TEST (PresetThumbnailRenderer, ThePhotoFilledIntoTheSquareEveryTimeWithoutACanvasOrPreset)
{
    const auto working = gradient (64, 40);
    // The expected picture is resized in place, so it works on a duplicate and leaves the source
    // whole for the renderers below.
    auto expected = SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (working.get()));
    expected->resizeToFill (SxKernelRect::ofSize (30, 30), sx::resampleBilinear);

    // An unknown canvas class adds no layer.
    for (const char* canvas : { "", "NoSuchCanvasLayer" })
    {
        SCOPED_TRACE (canvas);
        PresetThumbnailRenderer renderer (SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (working.get())),
                                          30, canvas);
        // The second round uses the same renderer, so anything the first left behind in it would
        // change the bytes.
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

TEST (PresetThumbnailRenderer, ShippedPresetsGiveTheSameBytesFromAColdOrWarmPictureCacheInAnyOrder)
{
    ShippedPackApp app;
    app.registerLayerTypes();
    resetResourcePackDirectory();
    // The first preset of four groups: edges, scratches, papers and colour looks between them.
    std::vector<SxPropertySet> presets;
    for (const auto& category : app.getEffectNames())
    {
        const auto items = getResourceGroupNames (category, true);
        juce::MemoryBlock bytes;
        SxPropertySet set;
        // The order matters: front() is only valid on a non-empty list, and the bytes must be
        // loaded before they are parsed. A category that fails a step is passed over.
        if (! items.empty() && loadResourceData (category, items.front(), bytes)
            && PresetFile::readBytes (bytes.getData(), bytes.getSize(), set))
            presets.push_back (set);
        if (presets.size() == 4)
            break;
    }
    ASSERT_EQ (presets.size(), 4u);

    const auto working = gradient (160, 100);
    // One renderer serves a whole pass, so a preset that leaked into the next would show up.
    // Results are stored by preset, not by turn: reversed, turn 0 renders preset 3 and fills slot
    // 3.
    auto renderAll = [&] (bool reversed) {
        PresetThumbnailRenderer renderer (SxRef<SxImageRgbaBytes>::adopt (SxImageRgbaBytes::duplicate (working.get())),
                                          96, "TavrinCanvasEffect");
        std::vector<std::vector<uint8_t>> thumbnails (presets.size());
        for (size_t k = 0; k < presets.size(); ++k)
        {
            const size_t i = reversed ? presets.size() - 1 - k : k;
            thumbnails[i] = bytesOf (renderer.render (&presets[i]));
        }
        return thumbnails;
    };
    // Cleared only before the first pass, so the second one runs with whatever pictures the first
    // left cached.
    SxDecodedPictureCache::getInstance().clear();
    const auto cold = renderAll (false);
    const auto warm = renderAll (true);
    for (size_t i = 0; i < presets.size(); ++i)
    {
        // Without this, two failed renders would both be empty and compare equal.
        EXPECT_EQ (cold[i].size(), (size_t) 96 * 96 * 4) << i;
        EXPECT_TRUE (cold[i] == warm[i]) << "preset " << i;
    }
    EXPECT_FALSE (cold[0] == cold[1]) << "the presets make different thumbnails";
    resetResourcePackDirectory();
}
