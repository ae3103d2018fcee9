// Each effect over the default stack (canvas film with relief and a Photo
// Edge) rendered with every step in its GPU form and with every step in its
// CPU form: the two pictures agree within the runners' own tolerance against
// their CPU forms.
#include "core/SxRandom.h"
#include "effects/edges/ColorEdgeEffect.h"
#include "effects/edges/EmulsionLiftOffEffect.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "effects/edges/OutsideEdgeEffect.h"
#include "effects/edges/TavrinCanvasEffect.h"
#include "effects/support/AdjustImageEffect.h"
#include "effects/support/BlackWhiteEffect.h"
#include "effects/support/ColorFilter.h"
#include "effects/support/DreamyEffect.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "effects/support/GrainEffect.h"
#include "effects/support/ScratchEffect.h"
#include "effects/support/TextureEffect.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "layers/gpu/GPURunners.h"
#include "tests/effects/EdgeLayerFixture.h"

#include <cstdlib>
#include <functional>
#include <string>

using namespace sx::test;

namespace
{
/** Sets PRISMAL_GPU for one render and puts back what was there. */
class GpuSetting
{
public:
    explicit GpuSetting (const char* value) : had (std::getenv ("PRISMAL_GPU") != nullptr)
    {
        if (had)
            saved = std::getenv ("PRISMAL_GPU");
        setenv ("PRISMAL_GPU", value, 1);
    }
    ~GpuSetting()
    {
        if (had)
            setenv ("PRISMAL_GPU", saved.c_str(), 1);
        else
            unsetenv ("PRISMAL_GPU");
    }

private:
    bool had;
    std::string saved;
};

class GpuFormsTest : public EdgeLayerFixture
{
protected:
    void SetUp() override
    {
        EdgeLayerFixture::SetUp();
        // Soft shapes with a little noise, as photos have, not noise alone.
        photo = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (96, 64));
        juce::Random random (11);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x)
            {
                const int n = random.nextInt (17) - 8;
                auto channel = [n] (double v) {
                    return (uint8_t) std::clamp ((int) v + n, 0, 255);
                };
                photo->setPixel (sx::makePixelWord (255, channel (x * 2.6), channel (40 + y * 3.0),
                                                    channel (128 + 100 * std::sin (x * 0.15) * std::cos (y * 0.2))),
                                 x, y);
            }
        app.sourceImage = callback.sourceImage = photo.get();
        auto noise = [] (int w, int h, int k) {
            return greyPng (w, h, [=] (int x, int y) {
                return (x * 37 + y * 91 + k * 53 + (x * y) % 17) & 255;
            });
        };
        installTestPack (app, { { "Inside_Edge", { { "e0", noise (16, 12, 1) }, { "e1", noise (12, 16, 2) } } },
                                { "Texture", { { "t0", noise (20, 14, 3) }, { "t1", noise (14, 20, 4) } } },
                                { "Scratches", { { "s0", noise (24, 16, 5) }, { "s1", noise (16, 24, 6) } } },
                                { "Paper_Texture_Maps", { { "Texture06_t", noise (32, 32, 7) } } } });
        app.getUserSettings()->setValue (ColorEdgeEffect::shownErrorKey, true);

        // The default stack: the canvas (here its film, with relief) and a Photo Edge.
        seedRandomUnitFloat (815);
        auto* photoLayer = new StaticImageLayer();
        photoLayer->sourceImage = photo.get();
        stack.appendLayer (photoLayer);
        auto* canvas = new TavrinCanvasEffect();
        canvas->imageStyleMode = 1;
        canvas->ripBumpMaskStrength = 0.8f;
        add (canvas);
        add (new InsideEdgeEffect());
    }

    Layer* add (Layer* layer)
    {
        layer->setLayerCallback (&callback);
        stack.appendLayer (layer);
        layer->setSourceImage (photo.get(), false);
        return layer;
    }

    void TearDown() override
    {
        stack.clearLayers (true, true);
        EdgeLayerFixture::TearDown();
    }

    SxRef<SxImageRgbaBytes> renderWith (const char* setting)
    {
        const GpuSetting guard (setting);
        stack.markAllDirty();
        return SxRef<SxImageRgbaBytes>::adopt (stack.render (nullptr, false, true));
    }

    LayerManager stack;
};
} // namespace

TEST_F (GpuFormsTest, EachEffectOverTheDefaultStackLooksTheSameOnTheGpuAsOnTheCpu)
{
    auto softFocus = [] {
        auto* soften = new DreamyEffect();
        soften->blurAmount = 0.5f;
        soften->layerOpacity = 0.6f;
        // A focus ellipse, so the mask blend runs too.
        soften->detailEllipses.push_back (soften->makeNewDetailEllipse());
        return (Layer*) soften;
    };
    struct Case
    {
        std::function<Layer*()> make;
        int tolerance;   // the runner tests' against the CPU forms
        bool routedHere; // a GPU form of its own that shows
    };
    const Case cases[] = {
        { [] {
             return (Layer*) nullptr;
         },
          2, true }, // the default stack alone: the canvas relief
        { [] {
             return (Layer*) new ColorEdgeEffect();
         },
          2, false },
        { [] {
             return (Layer*) new OutsideEdgeEffect();
         },
          2, false },
        { [] {
             return (Layer*) new AdjustImageEffect();
         },
          2, false },
        { [] {
             return (Layer*) new TextureEffect();
         },
          2, false },
        { [] {
             return (Layer*) new ScratchEffect();
         },
          2, false },
        { [] {
             return (Layer*) new ColorFilter();
         },
          2, false },
        { [] {
             return (Layer*) new BlackWhiteEffect();
         },
          2, false },
        { [] {
             return (Layer*) new GrainEffect();
         },
          2, false },
        // The CPU form is a true Gaussian of the runner's spread (as the soft
        // focus tests allow).
        { softFocus, 10, true },
        { [] {
             return (Layer*) new DropShadowLayerEffect();
         },
          2, false },
        { [] {
             return (Layer*) new EmulsionLiftOffEffect();
         },
          2, false },
    };
    for (const auto& c : cases)
    {
        seedRandomUnitFloat (4711); // the same drawn settings in every run
        auto* layer = c.make();
        SCOPED_TRACE (layer != nullptr ? layer->getDisplayName() : juce::String ("default stack"));
        if (layer != nullptr)
            add (layer);
        const auto cpu = renderWith ("off");
        const auto gpu = renderWith ("on");
        ASSERT_TRUE (cpu && gpu);
        ASSERT_EQ (cpu->getByteCount(), gpu->getByteCount());
        int worst = 0;
        for (size_t i = 0; i < cpu->getByteCount(); ++i)
            worst = std::max (worst, std::abs ((int) cpu->getPixels()[i] - (int) gpu->getPixels()[i]));
        EXPECT_LE (worst, c.tolerance);
        if (c.routedHere)
        {
            EXPECT_GT (worst, 0) << "the step never left the CPU";
        }
        // Nothing of the GPU pass stays behind for the next CPU one.
        EXPECT_TRUE (sameBytes (*renderWith ("off"), *cpu));
        if (layer != nullptr)
            stack.deleteLayer (layer);
    }
}
