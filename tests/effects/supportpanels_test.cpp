// The support layers as the stack and the panels meet them: class keys,
// clones, display names, and the controls their settings pages bind.
#include "core/SxClassName.h"
#include "effects/support/AdjustImageEffect.h"
#include "effects/support/BlackWhiteEffect.h"
#include "effects/support/ColorFilter.h"
#include "effects/support/DreamyEffect.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "effects/support/GrainEffect.h"
#include "effects/support/ScratchEffect.h"
#include "effects/support/TextureEffect.h"
#include "tests/support/TestAppComponent.h"
#include "ui/kit/buttons/SxCheckbox.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <gtest/gtest.h>

#include <memory>

using sx::test::TestAppComponent;

// Each layer is checked twice, first itself and then its clone. Nothing is edited before cloning,
// so the clone is compared with the state of an untouched layer, not with changed values.
TEST (SupportLayers, ClassKeysNamesAndClones)
{
    TestAppComponent app;
    struct Case
    {
        std::unique_ptr<Layer> layer;
        const char* key;
        const char* displayName;
    };
    Case cases[] = { { std::make_unique<SupportEffectLayerBase>(), "SupportEffectLayerBase", "Support Layer Base" },
                     { std::make_unique<GrainEffect>(), "GrainEffect", "Grain" },
                     { std::make_unique<ColorFilter>(), "ColorFilter", "Prismal" },
                     { std::make_unique<BlackWhiteEffect>(), "BlackWhiteEffect", "Black & White" },
                     { std::make_unique<AdjustImageEffect>(), "AdjustImageEffect", "Adjustment Layer" },
                     { std::make_unique<DreamyEffect>(), "DreamyEffect", "Soft Focus" },
                     { std::make_unique<DropShadowLayerEffect>(), "DropShadowLayerEffect", "Drop Shadow" },
                     { std::make_unique<TextureEffect>(), "TextureEffect", "Texture" },
                     { std::make_unique<ScratchEffect>(), "ScratchEffect", "Scratches" } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        auto& layer = *c.layer;
        // typeid yields the dynamic type because it gets a reference to a polymorphic object;
        // given the pointer it would report only Layer*.
        EXPECT_EQ (sx::classNameFromTypeName (typeid (layer).name()), c.key);
        EXPECT_EQ (layer.getDisplayName(), c.displayName);
        // The unique_ptr takes over the raw clone, so it is freed even when the ASSERT below
        // leaves the test early.
        std::unique_ptr<Layer> copy (layer.clone());
        auto& copied = *copy;
        EXPECT_EQ (sx::classNameFromTypeName (typeid (copied).name()), c.key);
        EXPECT_EQ (copy->layerOpacity, 1.0f);
        auto* support = dynamic_cast<SupportEffectLayerBase*> (copy.get());
        ASSERT_NE (support, nullptr);
        // The seed is held only to the range from 0 up to but not including 1. It is not compared
        // with the source layer's, so a clone with a seed of its own passes.
        EXPECT_GE (support->seed, 0.0f);
        EXPECT_LT (support->seed, 1.0f);
        EXPECT_TRUE (support->detailEllipses.empty());
        EXPECT_FLOAT_EQ (support->ellipseStrength, 0.35f);
    }
}

TEST (SupportLayers, SettingsPagesBindTheirControls)
{
    TestAppComponent app;
    // Searches the pages in order and depth first, testing a component before its children, and
    // returns the first match, or null when no page holds the name.
    auto findIn = [] (Layer& layer, const juce::String& name) -> juce::Component*
    {
        for (auto* page : layer.getPanelPages())
        {
            // The lambda calls itself, so it needs a declared std::function type and captures
            // itself by reference.
            std::function<juce::Component* (juce::Component*)> walk = [&] (juce::Component* c) -> juce::Component*
            {
                if (c->getName() == name)
                    return c;
                for (auto* child : c->getChildren())
                    if (auto* found = walk (child))
                        return found;
                return nullptr;
            };
            if (auto* found = walk (page))
                return found;
        }
        return nullptr;
    };

    // The table holds factories instead of layers, so a layer is built, given its panel and
    // destroyed within one round of the loop.
    const std::pair<std::function<Layer*()>, std::vector<const char*>> cases[] = {
        { [] { return new GrainEffect(); }, { "layerOpacitySlider", "grainStyleSegment", "grainSizeSlider" } },
        { [] { return new ColorFilter(); }, { "layerOpacitySlider", "imageList" } },
        { [] { return new BlackWhiteEffect(); }, { "layerOpacitySlider", "tintSlider", "imageList" } },
        { [] { return new AdjustImageEffect(); },
          { "brightnessSlider", "contrastSlider", "saturationSlider", "sharpnessSlider", "prismalSlider", "inverseCheckbox" } },
        { [] { return new DreamyEffect(); }, { "layerOpacitySlider", "blurAmountSlider" } },
        { [] { return new DropShadowLayerEffect(); }, { "layerOpacitySlider" } },
    };
    for (auto& [make, names] : cases)
    {
        std::unique_ptr<Layer> layer (make());
        layer->createAdjustPanel();
        ASSERT_FALSE (layer->getPanelPages().empty());
        EXPECT_EQ (layer->getPanelPages().front()->getTabName(), "Adjust");
        for (auto* name : names)
            EXPECT_NE (findIn (*layer, name), nullptr) << name;
        // The adjustment layer is the one case here without an opacity slider, so its absence is
        // asserted as well.
        if (auto* adjust = dynamic_cast<AdjustImageEffect*> (layer.get()))
        {
            EXPECT_EQ (findIn (*layer, "layerOpacitySlider"), nullptr);
            auto* box = dynamic_cast<SxCheckbox*> (findIn (*layer, "inverseCheckbox"));
            ASSERT_NE (box, nullptr);
            // The toggle is set first and the change then handed to the layer directly, because
            // controlChanged is the step after which inverse must hold the box's state.
            box->setToggleState (true);
            adjust->controlChanged (box);
            EXPECT_TRUE (adjust->inverse);
        }
        // The component pointers found above must not be used after this call, which has to leave
        // the page list empty.
        layer->deleteControls();
        EXPECT_TRUE (layer->getPanelPages().empty());
    }
}
