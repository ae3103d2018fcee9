#include "effects/support/DropShadowLayerEffect.h"

#include "core/SxComposite.h"
#include "core/SxParallel.h"
#include "core/SxRandom.h"
#include "core/SxShading.h"
#include "core/SxShadowCasting.h"
#include "layers/GlobalRenderLock.h"
#include "tools/SxLightTool.h"

#include <cmath>
#include <cstring>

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

void DropShadowLayerEffect::render (LayerRenderContext& context)
{
    Layer::render (context);
    const juce::ScopedLock lock (globalRenderLock);
    // The effect image is written below from the image below as the shadows go under it.
    beginEffectRender (context, false);
    const auto* below = context.current;
    if (effectImage != nullptr && effectImage->getWidth() > 0 && effectImage->getHeight() > 0)
    {
        const int w = effectImage->getWidth(), h = effectImage->getHeight();
        const bool fromBelow = below != nullptr && below->getWidth() == w && below->getHeight() == h;
        if (below != nullptr && ! fromBelow)
            copyInStrips (*effectImage, *below);
        const SxImageRgbaBytes& picture = fromBelow ? *below : *effectImage;
        const bool lay = fromBelow && canLayResult (context);
        const float opacity = resultOpacity();
        bool cast = false, done = false;
        if (shading != nullptr)
        {
            shading->prepareLights (effectImage, true);
            const float scale = std::isfinite (context.scale) && context.scale > 0.0f ? context.scale : 1.0f;
            const bool supersample = context.releaseIntermediates;
            std::vector<float> key { (float) w, (float) h, scale, supersample ? 1.0f : 0.0f };
            for (const auto* light : shading->lights)
                key.insert (key.end(), { light->azimuth, light->elevation, light->elevationLowerModifier,
                                         light->elevationUpperModifier, light->shadowStrength, light->shadowHeight,
                                         light->shadowRadius, (float) light->shadowColour.red,
                                         (float) light->shadowColour.green, (float) light->shadowColour.blue });
            // Shadows kept for these lights: the walk that lays them also tells
            // whether the shape is still theirs (it then has both clear and
            // opaque parts, as when they were planned).
            // When it is not, the same walk takes the new shape.
            sx::TakenShape taken;
            if (fromBelow && key == shadowKey
                && sx::putShadowsUnderCopyOrTake (*below, shadows, *effectImage, lay ? outputImage : nullptr, opacity,
                                                  takenShape, takenBlocks, taken))
            {
                done = true;
                resultLaid = lay;
            }
            // A wholly clear picture casts nothing and a wholly opaque one hides
            // every shadow under itself: the shading would leave either as it is.
            const auto shape = done         ? sx::ShapeCheck {}
                               : taken.done ? taken.check
                                            : sx::takeShape (picture, shadows, takenShape, takenBlocks);
            if (shape.edges)
            {
                if (key != shadowKey || ! shape.planned)
                {
                    // The old plan's shape takes the next picture's alpha, its
                    // other masks go to the new plan.
                    auto spare = std::move (shadows.ownShape);
                    shadows = sx::planShadowsOfShape (picture, takenShape, takenBlocks, shading->lights, 1.0f, scale,
                                                      1.0f, supersample, std::move (shadows));
                    takenShape = std::move (spare);
                    shadowKey = key;
                }
                cast = true;
                // The plan is the picture's own: the one walk puts it under.
                if (fromBelow
                    && sx::putShadowsUnderCopy (*below, shadows, *effectImage, lay ? outputImage : nullptr, opacity))
                {
                    done = true;
                    resultLaid = lay;
                }
            }
        }
        if (! done && fromBelow)
        {
            // Each strip: the image below, the shadows under it, and (when this
            // pass allows) the result laid while the rows are in the cache.
            const size_t rowBytes = (size_t) w * 4;
            sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
                std::memcpy (effectImage->getLinePointer (y0), below->getLinePointer (y0), rowBytes * (size_t) (y1 - y0));
                if (cast)
                    sx::putShadowsOnRows (*effectImage, shadows, nullptr, y0, y1);
                if (! lay)
                    return;
                std::memcpy (outputImage->getLinePointer (y0), below->getLinePointer (y0), rowBytes * (size_t) (y1 - y0));
                for (int y = y0; y < y1; ++y)
                    sx::compositeRowOverWithOpacity (outputImage->getLinePointer (y), effectImage->getLinePointer (y), w,
                                                     opacity);
            });
            resultLaid = lay;
        }
        else if (! done && cast)
        {
            sx::putShadows (*effectImage, shadows, nullptr);
        }
        // A full-size render keeps nothing of its size.
        if (context.releaseIntermediates)
        {
            shadows = {};
            shadowKey.clear();
            takenShape = nullptr;
            takenBlocks = {};
        }
    }
    endEffectRender();
}
