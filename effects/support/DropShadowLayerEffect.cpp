#include "effects/support/DropShadowLayerEffect.h"

#include "core/SxMaterial.h"
#include "core/SxRandom.h"
#include "core/SxShading.h"
#include "layers/GlobalRenderLock.h"
#include "tools/SxLightTool.h"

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
    beginEffectRender (context);
    if (effectImage != nullptr && shading != nullptr && effectImage->getWidth() > 0 && effectImage->getHeight() > 0)
    {
        SxHeightField field (effectImage->getWidth(), effectImage->getHeight(), 1.0f);
        SxMaterial material;
        material.parameters[2] = 0.0f;
        material.parameters[4] = 0.0f;
        material.flag = true;
        material.prepareForImage (&field, context.releaseIntermediates);
        shading->prepareLights (effectImage, true);
        const float scale = std::isfinite (context.scale) && context.scale > 0.0f ? context.scale : 1.0f;
        shading->renderShading (*effectImage, nullptr, &field, nullptr, scale, 1.0f, context.releaseIntermediates);
    }
    endEffectRender();
}
