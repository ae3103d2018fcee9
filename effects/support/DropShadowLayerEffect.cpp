#include "effects/support/DropShadowLayerEffect.h"

#include "core/SxComposite.h"
#include "core/SxParallel.h"
#include "core/SxRandom.h"
#include "core/SxShading.h"
#include "core/SxShadowCasting.h"
#include "layers/GlobalRenderLock.h"
#include "tools/SxLightTool.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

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
/** What one walk over the alpha tells: whether it holds both clear and
    not-clear values or any value between clear and opaque (only then can a
    shadow land beside a shape), and whether it is the shape the shadows were
    planned for (false when they were planned for no shape of this size). */
struct ShapeCheck
{
    bool edges = false, planned = false;
};

ShapeCheck checkShape (const SxImageRgbaBytes& image, const sx::ShadowPlan& plan)
{
    const int w = image.getWidth(), h = image.getHeight();
    const auto* shape = plan.ownShape.get();
    const bool comparable = shape != nullptr && shape->width == w && shape->height == h && plan.width == w
                            && plan.height == h;
    std::atomic<int> seen { 0 }; // bit 0: some alpha 0, bit 1: some alpha 255, bit 2: some other, bit 3: shape differs
    sx::parallelRows (0, h, sx::rowsForPixels (w), [&] (int y0, int y1) {
        const __m128i byte = _mm_set1_epi32 (0xFF), zero = _mm_setzero_si128();
        int bits = 0;
        for (int y = y0; y < y1; ++y)
        {
            const uint8_t* p = image.getLinePointer (y);
            const uint8_t* m = comparable ? shape->getLinePointer (y) : nullptr;
            __m128i clear = zero, opaque = zero, other = zero, differs = zero;
            int x = 0;
            for (; x + 4 <= w; x += 4)
            {
                const __m128i a = _mm_and_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (p + (size_t) x * 4)), byte);
                const __m128i isClear = _mm_cmpeq_epi32 (a, zero), isOpaque = _mm_cmpeq_epi32 (a, byte);
                clear = _mm_or_si128 (clear, isClear);
                opaque = _mm_or_si128 (opaque, isOpaque);
                other = _mm_or_si128 (other, _mm_cmpeq_epi32 (_mm_or_si128 (isClear, isOpaque), zero));
                if (m != nullptr)
                {
                    int32_t word;
                    std::memcpy (&word, m + x, 4);
                    const __m128i s = _mm_unpacklo_epi16 (_mm_unpacklo_epi8 (_mm_cvtsi32_si128 (word), zero), zero);
                    differs = _mm_or_si128 (differs, _mm_xor_si128 (a, s));
                }
            }
            bits |= (_mm_movemask_epi8 (clear) != 0 ? 1 : 0) | (_mm_movemask_epi8 (opaque) != 0 ? 2 : 0)
                    | (_mm_movemask_epi8 (other) != 0 ? 4 : 0)
                    | (_mm_movemask_epi8 (_mm_cmpeq_epi32 (differs, zero)) != 0xFFFF ? 8 : 0);
            for (; x < w; ++x)
            {
                const int a = p[(size_t) x * 4];
                bits |= (a == 0 ? 1 : a == 255 ? 2 : 4) | (m != nullptr && m[x] != a ? 8 : 0);
            }
        }
        seen.fetch_or (bits);
    });
    const int bits = seen.load();
    return { (bits & 7) != 1 && (bits & 7) != 2, comparable && (bits & 8) == 0 };
}
} // namespace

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
            if (fromBelow && key == shadowKey
                && sx::putShadowsUnderCopy (*below, shadows, *effectImage, lay ? outputImage : nullptr, opacity))
            {
                done = true;
                resultLaid = lay;
            }
            // A wholly clear picture casts nothing and a wholly opaque one hides
            // every shadow under itself: the shading would leave either as it is.
            const auto shape = done ? ShapeCheck {} : checkShape (picture, shadows);
            if (shape.edges)
            {
                if (key != shadowKey || ! shape.planned)
                {
                    if (flatField.width != w || flatField.height != h || flatField.values == nullptr)
                        flatField = SxHeightField (w, h, 1.0f);
                    shadows = sx::planShadows (picture, shading->lights, nullptr, &flatField, nullptr, scale, 1.0f,
                                               supersample);
                    shadowKey = key;
                }
                cast = true;
                // The plan is the picture's own: the one walk puts it under.
                if (fromBelow && sx::putShadowsUnderCopy (*below, shadows, *effectImage, lay ? outputImage : nullptr, opacity))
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
            flatField = SxHeightField();
            shadows = {};
            shadowKey.clear();
        }
    }
    endEffectRender();
}
