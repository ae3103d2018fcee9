#include "effects/support/DropShadowLayerEffect.h"

#include "core/SxParallel.h"
#include "core/SxRandom.h"
#include "core/SxShading.h"
#include "core/SxShadowCasting.h"
#include "layers/GlobalRenderLock.h"
#include "tools/SxLightTool.h"

#include <atomic>
#include <cmath>

DropShadowLayerEffect::DropShadowLayerEffect() = default;

void DropShadowLayerEffect::randomize()
{
    seed = randomSeedFloat();
    if (! panelPages.empty())
        updateControls();
}

juce::Component* DropShadowLayerEffect::createToolPanel()
{
    auto* panel = SupportEffectLayerBase::createToolPanel();
    // The light's own strength and colour mean nothing for a shadow.
    if (lightTool != nullptr)
        lightTool->lightRowShown = false;
    return panel;
}

namespace
{
/** True when the alpha holds both clear and not-clear values or any value
    between clear and opaque: only then can a shadow land beside a shape. */
bool hasShadowEdges (const SxImageRgbaBytes& image)
{
    const int w = image.getWidth(), h = image.getHeight();
    std::atomic<int> seen { 0 }; // bit 0: some alpha 0, bit 1: some alpha 255, bit 2: some other
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        int bits = 0;
        for (int y = y0; y < y1 && bits != 3 && (bits & 4) == 0; ++y)
        {
            const uint8_t* p = image.getLinePointer (y);
            for (int x = 0; x < w; ++x)
            {
                const int a = p[(size_t) x * 4];
                bits |= a == 0 ? 1 : a == 255 ? 2 : 4;
            }
        }
        seen.fetch_or (bits);
    });
    const int bits = seen.load();
    return bits != 1 && bits != 2;
}
/** True when image's alpha is the shape the shadows were planned for. */
bool sameShape (const SxImageRgbaBytes& image, const sx::ShadowPlan& plan)
{
    const auto* shape = plan.ownShape.get();
    const int w = image.getWidth(), h = image.getHeight();
    if (shape == nullptr || shape->width != w || shape->height != h || plan.width != w || plan.height != h)
        return false;
    std::atomic<bool> same { true };
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        for (int y = y0; y < y1 && same.load (std::memory_order_relaxed); ++y)
        {
            const uint8_t* p = image.getLinePointer (y);
            const uint8_t* m = shape->getLinePointer (y);
            int differs = 0;
            for (int x = 0; x < w; ++x)
                differs |= p[(size_t) x * 4] ^ m[x];
            if (differs != 0)
                same = false;
        }
    });
    return same.load();
}
} // namespace

void DropShadowLayerEffect::render (LayerRenderContext& context)
{
    Layer::render (context);
    const juce::ScopedLock lock (globalRenderLock);
    beginEffectRender (context);
    if (effectImage != nullptr && shading != nullptr && effectImage->getWidth() > 0 && effectImage->getHeight() > 0)
    {
        shading->prepareLights (effectImage, true);
        // A wholly clear picture casts nothing and a wholly opaque one hides
        // every shadow under itself: the shading would leave either as it is.
        if (hasShadowEdges (*effectImage))
        {
            const int w = effectImage->getWidth(), h = effectImage->getHeight();
            const float scale = std::isfinite (context.scale) && context.scale > 0.0f ? context.scale : 1.0f;
            const bool supersample = context.releaseIntermediates;
            std::vector<float> key { (float) w, (float) h, scale, supersample ? 1.0f : 0.0f };
            for (const auto* light : shading->lights)
                key.insert (key.end(), { light->azimuth, light->elevation, light->elevationLowerModifier,
                                         light->elevationUpperModifier, light->shadowStrength, light->shadowHeight,
                                         light->shadowRadius, (float) light->shadowColour.red,
                                         (float) light->shadowColour.green, (float) light->shadowColour.blue });
            if (key != shadowKey || ! sameShape (*effectImage, shadows))
            {
                if (flatField.width != w || flatField.height != h || flatField.values == nullptr)
                    flatField = SxHeightField (w, h, 1.0f);
                shadows = sx::planShadows (*effectImage, shading->lights, nullptr, &flatField, nullptr, scale, 1.0f,
                                           supersample);
                shadowKey = key;
            }
            sx::putShadows (*effectImage, shadows, nullptr);
        }
        // A full-size render keeps nothing of its size.
        if (context.releaseIntermediates)
        {
            flatField = SxHeightField();
            shadows = {};
            shadowKey.clear();
        }
    }
    endEffectRender();
}
