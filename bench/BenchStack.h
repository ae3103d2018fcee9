#pragma once
// What the stack benches share: a seeded 24 MP-style photo, the main
// component stand-in that serves the content pack and the working image,
// and where the build put the pack.
#include "app/GenericAppComponentLayers.h"
#include "core/GenericAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPixelWord.h"
#include "core/SxResample.h"
#include "core/SxSmartPtr.h"
#include "layers/LayerCallback.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace sx::bench
{
/** A seeded colour photo: soft waves per channel plus a little noise. */
inline SxRef<SxImageRgbaBytes> makePhoto (int w, int h, uint32_t seed)
{
    auto image = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (w, h));
    std::vector<float> wx ((size_t) w), wy ((size_t) h);
    for (int x = 0; x < w; ++x)
        wx[(size_t) x] = std::sin ((float) x * 0.0031f);
    for (int y = 0; y < h; ++y)
        wy[(size_t) y] = std::cos ((float) y * 0.0047f);
    uint32_t state = seed | 1u;
    for (int y = 0; y < h; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*> (image->getLinePointer (y));
        for (int x = 0; x < w; ++x)
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const float wave = wx[(size_t) x] * wy[(size_t) y];
            const int n = (int) (state & 31u) - 16;
            auto channel = [&] (float gain, int offset) {
                return (uint8_t) std::clamp ((int) (128.0f + gain * wave) + offset + n, 0, 255);
            };
            row[x] = sx::makePixelWord (255, channel (90.0f, 10), channel (70.0f, 0), channel (-60.0f, -10));
        }
    }
    return image;
}

/** The main component stand-in: the content pack (pictures and presets),
    the working image and the render scale of the photo the stack holds. */
class BenchHost : public GenericAppComponent,
                  public LayerCallback,
                  public LayerManagerCallback
{
public:
    juce::File pack;
    SxImageRgbaBytes* working = nullptr;
    LayerManager* stack = nullptr;
    int changes = 0;

    juce::InputStream* getResourcePackOverride() override
    {
        auto stream = std::make_unique<juce::FileInputStream> (pack);
        return stream->openedOk() ? stream.release() : nullptr;
    }
    int getMaxLayerCount() const override { return 20; }
    SxImageRgbaBytes* getSourceImage() override { return working; }
    SxImageRgbaBytes* getBaseImage() override { return working; }
    void layersChanged (bool, const SxKernelRect*) override { ++changes; }
    float getRenderScale() override
    {
        // As the main component: the long side of the photo layer's image over 1024.
        auto* photo = stack != nullptr && stack->getNumLayers() > 0
                          ? dynamic_cast<StaticImageLayer*> (stack->getLayer (0)) : nullptr;
        if (photo == nullptr || photo->sourceImage == nullptr)
            return 1.0f;
        return (float) std::max (photo->sourceImage->getWidth(), photo->sourceImage->getHeight()) * 0.0009765625f;
    }
};

/** The working image the main component makes of original. */
inline SxRef<SxImageRgbaBytes> workingImageOf (const SxImageRgbaBytes& original)
{
    const int w = original.getWidth(), h = original.getHeight();
    const auto size = GenericAppComponentLayers::getWorkingImageSize (w, h, { 0, 0, 1300, 1300 });
    auto working = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (size.x, size.y));
    drawRgbaImageScaled (*working, original, SxKernelRect::ofSize (w, h), SxKernelRect::ofSize (size.x, size.y),
                         sx::resampleBox);
    return working;
}

inline juce::File findContentPack()
{
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable ("PRISMAL_CONTENT_PACK", {});
    if (fromEnv.isNotEmpty())
        return juce::File (fromEnv);
    // build/bench/<exe> beside build/app/, where the build writes the pack.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getSiblingFile ("app")
        .getChildFile ("Prismal_Rimfold.bin");
}
} // namespace sx::bench
