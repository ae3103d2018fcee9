#include "tools/SxLightTool.h"

#include "core/SxShading.h"

SxLightTool::SxLightTool (const juce::String& name, const juce::Image& normal, const juce::Image& over,
                          const juce::Image& active, SxLightToolCallback* callback, SxShading* s)
    : SxTool (name, normal, over, active), lightCallback (callback), shading (s)
{
}

void SxLightTool::setShading (SxShading* newShading) noexcept
{
    shading = newShading;
    currentLight = nullptr; // it belonged to the old shading
}

SxLight* SxLightTool::getSelectedLight() const noexcept
{
    if (shading == nullptr)
        return nullptr;
    for (auto* light : shading->lights)
        if (light->selected)
            return light;
    return nullptr;
}

void SxLightTool::selectOnly (SxLight* light) noexcept
{
    for (auto* l : shading->lights)
        l->selected = (l == light);
}

void SxLightTool::duplicateSelectedLight()
{
    auto* selected = getSelectedLight();
    if (selected == nullptr)
        return;

    auto* copy = new SxLight (*selected);
    auto& random = juce::Random::getSystemRandom();
    copy->azimuth += random.nextFloat() * 0.05f - 0.0025f;
    copy->elevation += random.nextFloat() * 0.05f - 0.0025f;
    shading->lights.add (copy);
    selectOnly (copy);
    repaint();
    if (lightCallback != nullptr)
    {
        lightCallback->lightChanged (copy);
        lightCallback->lightSelected (copy);
    }
}

void SxLightTool::deleteSelectedLight()
{
    auto* selected = getSelectedLight();
    if (selected == nullptr || shading->lights.size() < 2)
        return;

    if (currentLight == selected)
        currentLight = nullptr;
    shading->lights.removeObject (selected);
    auto* first = shading->lights.getFirst();
    selectOnly (first);
    if (lightCallback != nullptr)
    {
        lightCallback->lightChanged (first);
        lightCallback->lightSelected (first);
    }
}

void SxLightTool::addLight()
{
    if (shading == nullptr)
        return;
    if (getSelectedLight() != nullptr)
    {
        duplicateSelectedLight();
        return;
    }
    auto* light = new SxLight();
    shading->lights.add (light);
    selectOnly (light);
    if (lightCallback != nullptr)
    {
        lightCallback->lightChanged (light);
        lightCallback->lightSelected (light);
    }
}

void SxLightTool::buildLightControls (SxLight* light)
{
    currentLight = light;
}

void SxLightTool::setToolActive (bool shouldBeActive)
{
    SxTool::setToolActive (shouldBeActive);
    if (shouldBeActive)
    {
        lightsHidden = false;
        if (lightCallback != nullptr)
            lightCallback->lightSelected (getSelectedLight());
    }
}

void SxLightTool::controlChanged (juce::Component*)
{
    if (lightCallback != nullptr)
        lightCallback->lightChanged (getSelectedLight());
}

void SxLightTool::sliderValueChanged (juce::Slider*)
{
    if (lightCallback != nullptr)
        lightCallback->lightChanged (getSelectedLight());
}
