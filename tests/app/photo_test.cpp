// The main component's document without a window: photo loading with its
// limits and failures, the working image, the one preview render thread and
// what arrives while it runs, the render scale, and the undo ring.
#include "panels/layers/LayerItem.h"
#include "effects/edges/InsideEdgeEffect.h"
#include "app/AppCommandIds.h"
#include "app/PrismalPhotoAppComponent.h"
#include "app/RenderThread.h"
#include "app/RenderTimingLog.h"
#include "document/GenericAppDocument.h"
#include "core/SxImageLoader.h"
#include "core/SxResample.h"
#include "platform/AppPaths.h"
#include "tests/layers/TestLayers.h"
#include "tests/support/TestHome.h"
#include "tools/CropController.h"
#include "tools/SxEmulsionFunStuffPlacementTool.h"
#include "ui/kit/tabs/SxTool.h"

#include <gtest/gtest.h>
#include <exiv2/exiv2.hpp>
#include <lcms2.h>

namespace
{
/** The product with one test effect above the photo as its default look. */
class PhotoProbe : public PrismalPhotoAppComponent
{
public:
    ~PhotoProbe() override
    {
        // A failed expectation must not leave the background pass waiting.
        gate.signal();
        if (auto* thread = getRunningRenderThread())
            thread->waitForThreadToExit (-1);
    }
    void installBuiltInPresets (bool) override {}
    void showTipsTour (bool) override {} // its call-outs would be modal
    void registerLayerTypes() override
    {
        static const bool registered = [] {
            registerLayerPrototype (new TintLayer());
            return true;
        }();
        juce::ignoreUnused (registered);
    }
    int getMaxPhotoSize() const override { return maxSide; }
    void applyDefaultLayers() override
    {
        tint = new TintLayer();
        tint->onGetRenderedImage = [this] {
            if (juce::Thread::getCurrentThread() != nullptr)
                gate.wait (-1); // holds the background pass until the test opens it
        };
        tint->setLayerCallback (this);
        layerManager->appendLayer (tint);
        // The generic steps; the product's canvas needs the resource pack.
        GenericAppComponentLayers::applyDefaultLayers();
    }
    TintLayer* tint = nullptr;
    juce::WaitableEvent gate { true };
    int maxSide = 32767;
};

juce::File writePhoto (const juce::String& name, int w, int h, juce::Colour colour = juce::Colours::orange)
{
    const auto file = sx::test::freshFolder ("photos").getChildFile (name);
    juce::Image image (juce::Image::RGB, w, h, true);
    juce::Graphics (image).fillAll (colour);
    juce::FileOutputStream out (file);
    if (name.endsWith (".png"))
        juce::PNGImageFormat().writeImageToStream (image, out);
    else
        juce::JPEGImageFormat().writeImageToStream (image, out);
    return file;
}

std::unique_ptr<PhotoProbe> startedProbe()
{
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto c = std::make_unique<PhotoProbe>();
    c->detectHostAndLoadSettings();
    c->buildMainUI();
    c->setSize (1000, 800);
    return c;
}

/** Delivers messages until the running render has completed. */
bool finishRender (PhotoProbe& c)
{
    c.gate.signal();
    for (int i = 0; i < 2000 && c.isRendering(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return ! c.isRendering();
}

/** Closes every alert shown so far; how many there were. */
int dismissAlerts()
{
    int alerts = 0;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    while (auto* modal = juce::Component::getCurrentlyModalComponent())
    {
        ++alerts;
        modal->exitModalState (0);
        delete modal;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return alerts;
}

std::unique_ptr<PhotoProbe> probeWithPhoto (int w = 400, int h = 300)
{
    auto c = startedProbe();
    c->loadPhoto (writePhoto ("start.jpg", w, h), false);
    EXPECT_TRUE (finishRender (*c));
    return c;
}
} // namespace

TEST (PhotoDocument, WorkingImageFillsThePreviewBoxByItsLongSide)
{
    struct Case { int w, h, ww, wh; };
    const Case cases[] = { { 4000, 3000, 1301, 975 }, { 3000, 4000, 975, 1301 }, { 640, 480, 1301, 975 },
                           { 1301, 1301, 1301, 1301 }, { 1, 500, 1, 500 }, { 700, 1, 700, 1 },
                           { 2, 1000, 2, 1301 } };
    for (const auto& c : cases)
        EXPECT_EQ (GenericAppComponentLayers::getWorkingImageSize (c.w, c.h, { 0, 0, 1300, 1300 }),
                   juce::Point<int> (c.ww, c.wh))
            << c.w << "x" << c.h;
}

TEST (PhotoDocument, APhotoBecomesTheWorkingImageTheSwapCopyAndANewStack)
{
    auto c = startedProbe();
    EXPECT_EQ (c->getRenderScale(), 1.0f);
    c->getUserSettings()->setValue ("freshProject", false);
    // A preview rendered from an earlier photo, which the new project drops.
    const juce::String earlierPreset ("/presets/Earlier.pre");
    SxImageRgbaBytes earlierPreview (4, 4);
    c->getPresetManager()->setPresetThumbnail (earlierPreset, &earlierPreview);
    ASSERT_TRUE (c->getPresetManager()->hasThumbnail (earlierPreset));
    c->loadPhoto (writePhoto ("shot.jpg", 640, 480), false);

    ASSERT_NE (c->getOriginalImage(), nullptr);
    EXPECT_EQ (c->getOriginalImage()->getWidth(), 640);
    ASSERT_NE (c->getSourceImage(), nullptr);
    EXPECT_EQ (c->getSourceImage()->getWidth(), 1301);
    EXPECT_EQ (c->getSourceImage()->getHeight(), 975);
    // The swap copy, written beside the preview, holds the original.
    c->waitForSwapCopy();
    SxImageRgbaBytes swapped (1, 1);
    ASSERT_TRUE (swapped.swapInFromFile ("origBeforeEdit.tmp"));
    ASSERT_EQ (swapped.getWidth(), 640);
    EXPECT_EQ (std::memcmp (swapped.getPixels(), c->getOriginalImage()->getPixels(), swapped.getByteCount()), 0);
    EXPECT_TRUE (c->getUserSettings()->getBoolValue ("freshProject", false));
    EXPECT_EQ (c->getUserSettings()->getValue ("ImagePath"), c->getPhotoFile().getFullPathName());
    EXPECT_EQ (c->getDpiX(), 72.0f);

    // The photo layer and the default look, rendering in the background.
    auto* stack = c->getLayerManager();
    ASSERT_EQ (stack->getNumLayers(), 2);
    EXPECT_NE (dynamic_cast<StaticImageLayer*> (stack->getLayer (0)), nullptr);
    EXPECT_TRUE (c->isRendering());
    EXPECT_NE (GenericAppComponentLayers::getRunningRenderThread(), nullptr);
    EXPECT_EQ (GenericAppComponentLayers::getRunningRenderThread()->getThreadName(), "Rendering...");
    EXPECT_EQ (c->getUndoStore().getCurrentIndex(), 0);
    EXPECT_FALSE (c->getPresetManager()->hasThumbnail (earlierPreset));
    ASSERT_EQ (c->getLayerController()->getNumRows(), 1); // the panel shows the stack above the photo
    EXPECT_EQ (c->getLayerController()->getRows().front()->getLayer(), stack->getLayer (1));

    ASSERT_TRUE (finishRender (*c));
    EXPECT_EQ (GenericAppComponentLayers::getRunningRenderThread(), nullptr);
    EXPECT_EQ (c->getDocument()->getImage(), c->getRenderedPicture());
    EXPECT_FALSE (c->getDocument()->hasPlaceholder());
    // The tint (alpha 128 red) over orange.
    const auto shown = c->getRenderedPicture()->getPixel (10, 10);
    EXPECT_GE (sx::wordRed (shown), 250);
    EXPECT_LT (sx::wordGreen (shown), 120);
    EXPECT_NEAR (c->getRenderScale(), 1301.0f / 1024.0f, 1e-6f);
}

TEST (PhotoDocument, TheSwapCopyIsWrittenOnceTheFirstPreviewHasRendered)
{
    // Written beside the render, the copy (and a reduced opening's full
    // decode) slowed the first preview several times over.
    auto c = startedProbe();
    const auto swap = sx::AppPaths::swapFile();
    swap.deleteFile();
    c->loadPhoto (writePhoto ("held.jpg", 400, 300), false);
    ASSERT_TRUE (c->isRendering()); // held at the tint's gate
    for (int i = 0; i < 100 && ! swap.existsAsFile(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_FALSE (swap.existsAsFile());

    // The render's completion starts it, with nobody asking for the original.
    ASSERT_TRUE (finishRender (*c));
    for (int i = 0; i < 2000 && ! swap.existsAsFile(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    EXPECT_TRUE (swap.existsAsFile());
    c->waitForSwapCopy();
    SxImageRgbaBytes swapped (1, 1);
    ASSERT_TRUE (swapped.swapInFromFile ("origBeforeEdit.tmp"));
    ASSERT_EQ (swapped.getByteCount(), c->getOriginalImage()->getByteCount());
    EXPECT_EQ (std::memcmp (swapped.getPixels(), c->getOriginalImage()->getPixels(), swapped.getByteCount()), 0);
}

TEST (PhotoDocument, BadFilesBringAnAlertAndKeepTheDocument)
{
    auto c = probeWithPhoto();
    auto* working = c->getSourceImage();
    auto* shown = c->getDocument()->getImage();
    const auto path = c->getPhotoFile();

    const auto folder = sx::test::freshFolder ("bad");
    const auto good = writePhoto ("good.jpg", 300, 200);
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    const auto cut = folder.getChildFile ("cut.jpg");
    cut.replaceWithData (bytes.getData(), 200);
    const auto corrupt = folder.getChildFile ("corrupt.jpg");
    juce::MemoryBlock damaged (bytes);
    for (size_t i = 2; i < damaged.getSize(); i += 7)
        damaged[i] = (char) 0x5a;
    corrupt.replaceWithData (damaged.getData(), damaged.getSize());
    const auto empty = folder.getChildFile ("empty.png");
    empty.create();
    const auto unknown = folder.getChildFile ("notes.jpg");
    unknown.replaceWithText ("not a picture at all");
    const auto large = writePhoto ("large.png", 300, 120);

    c->maxSide = 200;
    for (const auto& f : { cut, corrupt, empty, unknown, large, folder.getChildFile ("missing.jpg") })
    {
        c->loadPhoto (f, false);
        EXPECT_EQ (c->getSourceImage(), working) << f.getFileName();
        EXPECT_EQ (c->getDocument()->getImage(), shown) << f.getFileName();
        EXPECT_EQ (c->getPhotoFile(), path) << f.getFileName();
        EXPECT_FALSE (c->isRendering()) << f.getFileName();
    }
    // Each failure is an alert, dismissed here.
    EXPECT_GE (dismissAlerts(), 1);
}

TEST (PhotoDocument, RequestsDuringARenderAreDroppedAndItsCompletionShowsEveryChange)
{
    auto c = probeWithPhoto();
    c->gate.reset();
    c->tint->colour = sx::makePixelWord (255, 0, 0, 255); // the first change: blue
    c->getLayerManager()->layerChanged (c->tint, true);
    auto* thread = GenericAppComponentLayers::getRunningRenderThread();
    ASSERT_NE (thread, nullptr);

    c->tint->colour = sx::makePixelWord (255, 0, 255, 0); // the second: green, dropped
    c->getLayerManager()->layerChanged (c->tint, true);
    EXPECT_EQ (GenericAppComponentLayers::getRunningRenderThread(), thread);

    // A tool's final area render waits for the completion too.
    const int rendersBefore = c->tint->renders;
    c->renderArea ({ 0, 0, 10, 10 }, false);
    EXPECT_EQ (c->tint->renders, rendersBefore);
    c->renderArea ({ 0, 0, 10, 10 }, true); // interactive: simply skipped

    ASSERT_TRUE (finishRender (*c));
    const auto shown = c->getDocument()->getImage()->getPixel (5, 5);
    EXPECT_EQ (sx::wordGreen (shown), 255);
    EXPECT_EQ (sx::wordBlue (shown), 0);
    EXPECT_GT (c->tint->renders, rendersBefore);
}

TEST (PhotoDocument, AnAreaGivenCornerFirstRendersTheSameRowsAndColumns)
{
    auto c = probeWithPhoto();
    c->tint->colour = sx::makePixelWord (255, 0, 0, 255);
    c->tint->setDirty (true);
    c->renderArea ({ 50, 200, 0, 20 }, false);
    ASSERT_NE (c->getDocument()->getImage(), nullptr);
    const auto& shown = *c->getDocument()->getImage();
    EXPECT_EQ (sx::wordBlue (shown.getPixel (10, 100)), 255);
    EXPECT_EQ (sx::wordBlue (shown.getPixel (50, 20)), 255);
    EXPECT_NE (sx::wordBlue (shown.getPixel (100, 100)), 255);
    EXPECT_NE (sx::wordBlue (shown.getPixel (10, 210)), 255);
}

TEST (PhotoDocument, SuppressedPreviewsOnlyRestartTheTiming)
{
    auto c = probeWithPhoto();
    c->setPreviewsSuppressed (true);
    const auto stamp = sx::getRenderTimingStamp();
    juce::Thread::sleep (2);
    c->requestRenderNow();
    EXPECT_GT (sx::getRenderTimingStamp(), stamp);
    EXPECT_FALSE (c->isRendering());
    EXPECT_EQ (GenericAppComponentLayers::getRunningRenderThread(), nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (sx::formatElapsed (1.25, "Render Complete"), "Total: 1.250000 Render Complete");
}

TEST (PhotoDocument, APhotoArrivingDuringARenderOpensAfterIt)
{
    auto c = probeWithPhoto();
    c->gate.reset();
    c->requestRenderNow();
    ASSERT_TRUE (c->isRendering());
    const auto dropped = writePhoto ("dropped.png", 300, 600, juce::Colours::green);
    c->filesDropped ({ dropped.getFullPathName() }, 10, 10);
    EXPECT_NE (c->getPhotoFile(), dropped);
    EXPECT_EQ (c->getSourceImage()->getWidth(), 1301);

    ASSERT_TRUE (finishRender (*c)); // the drop's load starts a render of its own
    ASSERT_TRUE (finishRender (*c));
    EXPECT_EQ (c->getPhotoFile(), dropped);
    EXPECT_EQ (c->getSourceImage()->getWidth(), 649); // 1 + 299 x 1300 / 599
    EXPECT_EQ (c->getSourceImage()->getHeight(), 1301);
}

TEST (PhotoDocument, RenderScaleFollowsThePhotoLayer)
{
    auto c = probeWithPhoto (2048, 1536);
    auto* photo = dynamic_cast<StaticImageLayer*> (c->getLayerManager()->getLayer (0));
    ASSERT_NE (photo, nullptr);
    SxImageRgbaBytes full (2048, 1536);
    auto* working = photo->sourceImage;
    photo->sourceImage = &full;
    EXPECT_EQ (c->getRenderScale(), 2.0f);
    photo->sourceImage = working;
}

TEST (PhotoDocument, UndoKeepsFiveSnapshotsAndFreshProjectCountsThem)
{
    auto c = probeWithPhoto();
    auto* settings = c->getUserSettings();
    EXPECT_TRUE (settings->getBoolValue ("freshProject", false)); // the starting state keeps it fresh
    auto& ring = c->getUndoStore();
    EXPECT_EQ (ring.getCurrentIndex(), 0);

    // Undo at the start changes nothing.
    c->undo();
    EXPECT_EQ (ring.getCurrentIndex(), 0);

    auto strengthAfterRestore = [&c] {
        finishRender (*c);
        auto* tint = dynamic_cast<TintLayer*> (c->getLayerManager()->getLayer (1));
        return tint != nullptr ? tint->strength : -1;
    };
    for (int s = 1; s <= 6; ++s)
    {
        dynamic_cast<TintLayer*> (c->getLayerManager()->getLayer (1))->strength = s;
        c->pushUndoState();
    }
    EXPECT_FALSE (settings->getBoolValue ("freshProject", true));
    EXPECT_EQ (ring.getCurrentIndex(), 4);
    EXPECT_EQ (ring.getTopIndex(), 4);

    // Newest shown: redo does nothing.
    c->redo();
    EXPECT_EQ (ring.getCurrentIndex(), 4);
    for (int expected : { 5, 4, 3, 2 })
    {
        c->undo();
        EXPECT_EQ (strengthAfterRestore(), expected);
    }
    c->undo(); // the starting state is gone
    EXPECT_EQ (ring.getCurrentIndex(), 0);
    EXPECT_EQ (strengthAfterRestore(), 2);

    ASSERT_EQ (c->getLayerController()->getNumRows(), 1);
    c->getLayerController()->getRows().front()->setName ("stale");
    c->redo();
    EXPECT_EQ (strengthAfterRestore(), 3);
    ASSERT_EQ (c->getLayerController()->getNumRows(), 1); // the panel rebuilt its rows
    EXPECT_EQ (c->getLayerController()->getRows().front()->getName(), "Layer0");
    // Push after an undo: what was undone cannot be redone.
    dynamic_cast<TintLayer*> (c->getLayerManager()->getLayer (1))->strength = 9;
    c->pushUndoState();
    EXPECT_EQ (ring.getTopIndex(), ring.getCurrentIndex());
    c->redo();
    EXPECT_EQ (ring.getCurrentIndex(), 2);
}

TEST (PhotoDocument, UndoBeforeThePhotoDoesNothing)
{
    auto c = startedProbe();
    c->undo();
    c->redo();
    c->pushUndoState();
    EXPECT_EQ (c->getUndoStore().getCurrentIndex(), -1);
}

TEST (PhotoDocument, TheHostMaskKeepsThePhotoOnlyForExchangeHosts)
{
    for (int kind : { 0, 2, 4, 8, 9, 10, 11 })
    {
        auto c = probeWithPhoto();
        SxImageAlphaByte mask (c->getSourceImage()->getWidth(), c->getSourceImage()->getHeight());
        mask.fillRect ({ 0.0f, 0.0f, (float) mask.getWidth() - 1.0f, (float) mask.getHeight() - 1.0f }, 0);
        mask.fillRect ({ 0.0f, 0.0f, 19.0f, 19.0f }, 255);
        c->setHostKind (kind);
        c->setHostWorkingMask (&mask);
        c->previewRenderFinished();
        const bool exchange = kind == 2 || kind == 9 || kind == 10 || kind == 11;
        const auto inside = c->getRenderedPicture()->getPixel (5, 5);
        const auto photo = c->getSourceImage()->getPixel (5, 5);
        EXPECT_EQ (inside == photo, exchange) << kind;
        EXPECT_NE (c->getRenderedPicture()->getPixel (100, 100), photo) << kind; // outside: the effect

        // The next preview of the unchanged stack starts from the clean
        // picture, not from the one the mask was drawn on.
        SxImageAlphaByte none (mask.getWidth(), mask.getHeight());
        c->setHostWorkingMask (&none);
        c->previewRenderFinished();
        EXPECT_NE (c->getRenderedPicture()->getPixel (5, 5), photo) << kind;
        c->setHostWorkingMask (nullptr);
        c->setHostKind (0);
    }
}

TEST (PhotoDocument, HostProfilesConvertThereAndBackAndABrokenOneLeavesThePixels)
{
    // A profile of our own making: sRGB's primaries with a flatter curve, so
    // every colour changes and survives the way back.
    const cmsCIExyY white { 0.3127, 0.3290, 1.0 };
    const cmsCIExyYTRIPLE primaries { { 0.64, 0.33, 1.0 }, { 0.30, 0.60, 1.0 }, { 0.15, 0.06, 1.0 } };
    auto* gamma = cmsBuildGamma (nullptr, 1.8);
    cmsToneCurve* curves[3] = { gamma, gamma, gamma };
    auto* wide = cmsCreateRGBProfile (&white, &primaries, curves);
    cmsUInt32Number size = 0;
    ASSERT_TRUE (cmsSaveProfileToMem (wide, nullptr, &size));
    juce::MemoryBlock profile (size);
    cmsSaveProfileToMem (wide, profile.getData(), &size);
    cmsCloseProfile (wide);
    cmsFreeToneCurve (gamma);

    auto picture = [] {
        auto* image = new SxImageRgbaBytes (16, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                image->setPixel (sx::makePixelWord ((uint8_t) (100 + x), (uint8_t) (x * 15), (uint8_t) (y * 30),
                                                    (uint8_t) (200 - x * 5)),
                                 x, y);
        return image;
    };
    auto c = startedProbe();
    auto* original = picture();

    // Standalone: nothing happens.
    auto* image = picture();
    c->setHostProfile (profile);
    c->convertHostToSrgb (image);
    EXPECT_EQ (std::memcmp (image->getPixels(), original->getPixels(), original->getByteCount()), 0);

    c->setHostKind (2);
    auto* before = image;
    c->convertSrgbToHost (image);
    EXPECT_NE (image, before); // replaced by the converted copy
    EXPECT_NE (std::memcmp (image->getPixels(), original->getPixels(), original->getByteCount()), 0);
    c->convertHostToSrgb (image);
    int worst = 0;
    for (size_t i = 0; i < original->getByteCount(); ++i)
    {
        const int d = std::abs ((int) image->getPixels()[i] - (int) original->getPixels()[i]);
        worst = juce::jmax (worst, d);
        if (i % 4 == 0)
        {
            EXPECT_EQ (d, 0) << "alpha at " << i;
        }
    }
    EXPECT_LE (worst, 2);

    juce::MemoryBlock broken (profile.getData(), 40);
    c->setHostProfile (broken);
    before = image;
    juce::MemoryBlock pixels (image->getPixels(), image->getByteCount());
    c->convertHostToSrgb (image);
    EXPECT_EQ (image, before);
    EXPECT_EQ (std::memcmp (image->getPixels(), pixels.getData(), pixels.getSize()), 0);

    image->decRef();
    original->decRef();
    c->setHostKind (0);
}

TEST (PhotoDocument, LayerTypesJoinTheSelectedGroupAndSelectEffectAddsACopy)
{
    auto c = probeWithPhoto();
    TintLayer prototype;
    EXPECT_TRUE (c->getPresetGroups().empty());
    c->addLayerType (&prototype);
    ASSERT_EQ (c->getPresetGroups().size(), 1u);
    EXPECT_EQ (c->getPresetGroups()[0].name, c->getApplicationName());
    EXPECT_EQ (c->getPresetGroups()[0].prototypes, std::vector<Layer*> { &prototype });

    auto* stack = c->getLayerManager();
    const int before = stack->getNumLayers();
    for (int outside : { -1, 1, 7 })
        c->selectEffect (outside, false);
    EXPECT_EQ (stack->getNumLayers(), before);

    c->selectEffect (0, true);
    ASSERT_EQ (stack->getNumLayers(), before + 1);
    auto* added = dynamic_cast<TintLayer*> (stack->getLayer (before));
    ASSERT_NE (added, nullptr);
    EXPECT_NE (added, &prototype);
    EXPECT_EQ (added->randomizes, 1);
    EXPECT_EQ (stack->getSelectedLayer(), added);
    // The tool strip, rebuilt for the new layer, makes the pan tool current again.
    EXPECT_EQ (c->getActiveTool(), c->getPanTool());
    EXPECT_TRUE (c->isRendering()); // notified: a preview render
    ASSERT_TRUE (finishRender (*c));

    // A new group is selected and empty.
    c->addLayerGroup ("Second", {});
    EXPECT_EQ (c->getSelectedGroupIndex(), 1);
    c->selectEffect (0, false);
    EXPECT_EQ (stack->getNumLayers(), before + 1);

    // addLayerFromPrototype puts a copy on top without selecting it.
    auto* fromPrototype = c->addLayerFromPrototype (&prototype, false);
    ASSERT_NE (fromPrototype, nullptr);
    EXPECT_EQ (stack->getLayer (stack->getNumLayers() - 1), fromPrototype);
    EXPECT_EQ (stack->getSelectedLayer(), added);
}

TEST (PhotoDocument, GetPhotoUsesTheOpenPanelAndZoomCommandsActAtOnce)
{
    auto c = startedProbe();
    const auto chosen = writePhoto ("chosen.jpg", 800, 600);
    juce::File answer = chosen;
    setImageOpenPanel ([&answer] (const juce::File&, const juce::String&) { return answer; });
    c->perform (juce::ApplicationCommandTarget::InvocationInfo (AppCommandIds::getPhoto));
    EXPECT_EQ (c->getPhotoFile(), chosen);
    EXPECT_EQ (c->getUserSettings()->getValue ("ImagePath"), chosen.getFullPathName());
    EXPECT_FALSE (c->isTimerRunning (8200)); // fitted already, no later fit
    ASSERT_TRUE (finishRender (*c));

    auto* view = c->getDocument();
    const float fitted = view->getScale();
    EXPECT_FLOAT_EQ (fitted, juce::jmin (0.95f * (float) view->getWidth() / 1301.0f,
                                         0.95f * (float) view->getHeight() / 975.0f));
    struct Step { juce::CommandID id; float scale; };
    // From the fitted scale (between 0.5 and 0.75): up to 0.75 and 1, back to 0.75 and 0.5.
    const Step steps[] = { { AppCommandIds::zoomIn, 0.75f },  { AppCommandIds::zoomIn, 1.0f },
                           { AppCommandIds::zoomOut, 0.75f }, { AppCommandIds::zoomOut, 0.5f },
                           { AppCommandIds::actualSize, 1.0f }, { AppCommandIds::fitInWindow, fitted } };
    for (const auto& s : steps)
    {
        c->perform (juce::ApplicationCommandTarget::InvocationInfo (s.id));
        EXPECT_FLOAT_EQ (view->getScale(), s.scale) << s.id;
        EXPECT_FALSE (view->isAnimating());
    }

    // A cancelled panel keeps the photo and, with the image location in use, forgets the path.
    answer = juce::File();
    c->getPhoto();
    EXPECT_EQ (c->getPhotoFile(), chosen);
    EXPECT_EQ (c->getUserSettings()->getValue ("ImagePath"), "");
    setImageOpenPanel ({});
}

TEST (PhotoDocument, APhotoFromLaunchIsFittedAgainByTheLaterFit)
{
    auto c = startedProbe();
    c->loadPhoto (writePhoto ("launch.jpg", 1600, 1200), true);
    EXPECT_TRUE (c->isTimerRunning (8200));
    EXPECT_EQ (c->getTimerInterval (8200), 1500);
    // A slow render can outlast the delay, so the fit may have come already;
    // a view moved afterwards is fitted again by the entry either way.
    ASSERT_TRUE (finishRender (*c));
    c->getDocument()->setScaleAndOrigin (3.0f, { 0.0f, 0.0f });
    c->timerCallback (8200);
    EXPECT_FALSE (c->isTimerRunning (8200));
    auto* view = c->getDocument();
    EXPECT_FLOAT_EQ (view->getScale(), juce::jmin (0.95f * (float) view->getWidth() / 1301.0f,
                                                   0.95f * (float) view->getHeight() / 975.0f));
}

TEST (PhotoDocument, TheProductStartsANewDocumentOnTheCanvasWithAPhotoEdgeAndItsPlacementTool)
{
    struct Product : PrismalPhotoAppComponent
    {
        void installBuiltInPresets (bool) override {}
    };
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    Product c;
    c.detectHostAndLoadSettings();
    c.buildMainUI();
    c.setSize (1000, 800);
    c.loadPhoto (writePhoto ("canvas.jpg", 400, 300), false);
    for (int i = 0; i < 4000 && c.isRendering(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    ASSERT_FALSE (c.isRendering());

    auto* stack = c.getLayerManager();
    // The photo, the canvas, and the first addable type (the Photo Edge)
    // added and selected as a user's pick would be.
    ASSERT_EQ (stack->getNumLayers(), 3);
    EXPECT_TRUE (stack->getLayer (1)->isCanvasLayer());
    EXPECT_NE (dynamic_cast<InsideEdgeEffect*> (stack->getLayer (2)), nullptr);
    EXPECT_EQ (stack->getSelectedLayers().size(), 1u);
    // The new document's tool is the one that places the edge, not the hand.
    auto* placement = c.getPlacementTool();
    ASSERT_NE (placement, nullptr);
    EXPECT_EQ (c.getActiveTool(), placement);
    EXPECT_TRUE (placement->isToolActive());
    EXPECT_FALSE (c.getPanTool()->isToolActive());
    EXPECT_NE (c.getRenderedPicture(), nullptr);
}

TEST (PhotoDocument, AFailedSwapCopyIsToldOnceAndTheCropUsesTheUneditedPhotoInMemory)
{
    // A folder where the swap file belongs: its write fails as on a full disk.
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    sx::AppPaths::swapFile().deleteFile();
    ASSERT_TRUE (sx::AppPaths::swapFile().createDirectory());
    auto c = startedProbe();
    c->loadPhoto (writePhoto ("first.jpg", 640, 480, juce::Colours::red), false);
    ASSERT_TRUE (finishRender (*c));
    c->waitForSwapCopy();
    EXPECT_EQ (dismissAlerts(), 1);

    // The next photo fails the same way, silently; its crop is the unedited photo.
    c->loadPhoto (writePhoto ("second.jpg", 500, 300, juce::Colours::blue), false);
    ASSERT_TRUE (finishRender (*c));
    c->waitForSwapCopy();
    EXPECT_EQ (dismissAlerts(), 0);
    c->openCrop();
    ASSERT_NE (c->getCropPanel(), nullptr);
    auto* source = c->getCropPanel()->getSourceImage();
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->getWidth(), 500);
    EXPECT_EQ (source->getHeight(), 300);
    c->getCropPanel()->restoreCrop ({ 0.0f, 0.0f, 0.5f, 0.5f, 0 });
    c->applyCrop();
    ASSERT_EQ (c->getOriginalImage()->getWidth(), 250);

    // A second crop starts again from the whole unedited photo, not the cropped one.
    ASSERT_TRUE (finishRender (*c));
    c->openCrop();
    ASSERT_NE (c->getCropPanel(), nullptr);
    EXPECT_EQ (c->getCropPanel()->getSourceImage()->getWidth(), 500);
    sx::AppPaths::swapFile().deleteRecursively();
}

TEST (PhotoDocument, ALargeJpegPreviewsFromAReducedDecodeAndItsOriginalIsTheWholeDecode)
{
    // Stored turned a quarter (EXIF 6): 2100 x 2800 upright.
    const auto file = sx::test::freshFolder ("large").getChildFile ("large.jpg");
    {
        juce::Image image (juce::Image::RGB, 2800, 2100, true);
        juce::Graphics g (image);
        g.setGradientFill (juce::ColourGradient (juce::Colours::navy, 0, 0, juce::Colours::orange, 2800, 2100, false));
        g.fillAll();
        g.setColour (juce::Colours::white);
        for (int x = 0; x < 2800; x += 9)
            g.drawVerticalLine (x, 0.0f, 1000.0f);
        juce::FileOutputStream out (file);
        juce::JPEGImageFormat().writeImageToStream (image, out);
    }
    {
        auto image = Exiv2::ImageFactory::open (file.getFullPathName().toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Orientation"] = (uint16_t) 6;
        image->setExifData (exif);
        image->writeMetadata();
    }
    auto c = startedProbe();
    c->loadPhoto (file, false);

    // The working image is made of the codec's decode at half size, turned.
    const auto size = GenericAppComponentLayers::getWorkingImageSize (2100, 2800, c->getPreviewSize());
    auto reduced = SxRef<SxImageRgbaBytes>::adopt (decodeImageFileReduced (file, [&] (int, int) { return size; }));
    ASSERT_TRUE (reduced);
    ASSERT_EQ (reduced->getWidth(), 1050);
    SxImageRgbaBytes expected (size.x, size.y);
    drawRgbaImageScaled (expected, *reduced, SxKernelRect::ofSize (1050, 1400), SxKernelRect::ofSize (size.x, size.y),
                         sx::resampleBox);
    auto* working = c->getSourceImage();
    ASSERT_NE (working, nullptr);
    ASSERT_EQ (working->getWidth(), size.x);
    ASSERT_EQ (working->getHeight(), size.y);
    EXPECT_EQ (std::memcmp (working->getPixels(), expected.getPixels(), expected.getByteCount()), 0);

    // Asked for at once, the original waits for the whole decode: byte for
    // byte as before, and so is its swap copy.
    auto whole = SxRef<SxImageRgbaBytes>::adopt (decodeImageFile (file));
    ASSERT_TRUE (whole);
    auto* original = c->getOriginalImage();
    ASSERT_NE (original, nullptr);
    ASSERT_EQ (original->getWidth(), 2100);
    ASSERT_EQ (original->getHeight(), 2800);
    EXPECT_EQ (std::memcmp (original->getPixels(), whole->getPixels(), whole->getByteCount()), 0);
    SxImageRgbaBytes swapped (1, 1);
    ASSERT_TRUE (swapped.swapInFromFile ("origBeforeEdit.tmp"));
    ASSERT_EQ (swapped.getByteCount(), whole->getByteCount());
    EXPECT_EQ (std::memcmp (swapped.getPixels(), whole->getPixels(), whole->getByteCount()), 0);
    EXPECT_EQ (c->getSourceImage(), working);
    ASSERT_TRUE (finishRender (*c));
    EXPECT_EQ (dismissAlerts(), 0);
}
