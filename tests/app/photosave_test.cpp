// Saving the result without a window: the full-size render and what it
// leaves behind, the panel's folder and name, the written file with the
// photo's size, resolution and EXIF, flattening for JPEG names, cancel (of
// the panel and of the render), and a write that fails with an alert and the
// old file kept.
#include "app/ImageSavePanel.h"
#include "app/PhotoSaveFlow.h"
#include "app/PrismalPhotoAppComponent.h"
#include "services/SxProShareSendToAppController.h"
#include "app/RenderThread.h"
#include "document/GenericAppDocument.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxPixelWord.h"
#include "layers/StaticImageLayer.h"
#include "platform/AppPaths.h"
#include "platform/PhotoReader.h"
#include "platform/PhotoWriter.h"
#include "tests/layers/TestLayers.h"
#include "tests/support/TestHome.h"
#include "ui/kit/dialogs/SxActivityContainer.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

namespace
{
/** A tint that also holds a placed point in image pixels, scaled with the
    image as the effects' placed items are, and notes the size it renders at. */
class PlacedTintLayer : public TintLayer
{
public:
    Layer* clone() override { return new PlacedTintLayer(); }
    void mapToImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage) override
    {
        TintLayer::mapToImageSize (newImage, oldImage);
        scale (newImage, oldImage);
    }
    void mapFromImageSize (SxImageRgbaBytes* newImage, SxImageRgbaBytes* oldImage) override
    {
        TintLayer::mapFromImageSize (newImage, oldImage);
        scale (oldImage, newImage);
    }
    void render (LayerRenderContext& context) override
    {
        TintLayer::render (context);
        if (context.current != nullptr)
            renderedWidths.push_back (context.current->getWidth());
    }
    void scale (SxImageRgbaBytes* to, SxImageRgbaBytes* from)
    {
        point.x *= (float) to->getWidth() / (float) from->getWidth();
        point.y *= (float) to->getHeight() / (float) from->getHeight();
    }
    juce::Point<float> point { 100.0f, 50.0f };
    std::vector<int> renderedWidths;
};

class SaveProbe : public PrismalPhotoAppComponent
{
public:
    void installBuiltInPresets (bool) override {}
    void showTipsTour (bool) override {} // a modal tour would count as an alert
    void registerLayerTypes() override {}
    void applyDefaultLayers() override
    {
        tint = new PlacedTintLayer();
        tint->colour = tintColour;
        tint->onGetRenderedImage = [this] {
            if (juce::Thread::getCurrentThread() != nullptr && holdBackground)
                gate.wait (-1); // holds a background pass until the test opens it
        };
        tint->setLayerCallback (this);
        layerManager->appendLayer (tint);
        GenericAppComponentLayers::applyDefaultLayers();
    }
    ~SaveProbe() override
    {
        gate.signal();
        if (auto* thread = getRunningRenderThread())
            thread->waitForThreadToExit (-1);
    }
    PlacedTintLayer* tint = nullptr;
    juce::WaitableEvent gate { true };
    bool holdBackground = false;
    uint32_t tintColour = sx::makePixelWord (128, 255, 0, 0);
};

void pump (const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** A photo of w x h at 300 dpi with a camera's tags; translucent on its left half when asked. */
juce::File writePhoto (const juce::File& file, int w, int h, bool translucent)
{
    std::vector<uint8_t> px ((size_t) w * h * 4);
    for (int i = 0; i < w * h; ++i)
    {
        const bool left = (i % w) < w / 2;
        px[(size_t) i * 4 + 0] = translucent && left ? 0 : 255;
        px[(size_t) i * 4 + 1] = 40;
        px[(size_t) i * 4 + 2] = 160;
        px[(size_t) i * 4 + 3] = 90;
    }
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Korvolab";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode (blob, Exiv2::littleEndian, exif);
    sx::PhotoWriteSettings settings;
    settings.type = sx::PhotoFileType::png;
    settings.dpiX = settings.dpiY = 300.0;
    settings.exif = juce::MemoryBlock (blob.data(), blob.size());
    juce::String error;
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (sx::PhotoWriter::writeFile (file, px.data(), w, h, settings, error)) << error;
    return file;
}

struct Started
{
    std::unique_ptr<SaveProbe> c;
    juce::File photo;
};

Started startWithPhoto (const juce::String& folderName, bool translucent = false, uint32_t tint = 0)
{
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    Started s;
    s.c = std::make_unique<SaveProbe>();
    if (tint != 0 || translucent)
        s.c->tintColour = tint;
    s.c->detectHostAndLoadSettings();
    s.c->buildMainUI();
    s.c->setSize (1000, 800);
    s.photo = writePhoto (sx::test::freshFolder (folderName).getChildFile ("holiday.png"), 1500, 1000, translucent);
    s.c->loadPhoto (s.photo, false);
    auto* c = s.c.get();
    pump ([c] { return ! c->isRendering(); });
    return s;
}

struct Report
{
    bool arrived = false, ok = false;
    juce::String error;
};

void listen (SaveProbe& c, Report& r)
{
    c.getPhotoSaveFlow().onWriteReported = [&r] (const juce::File&, bool ok, const juce::String& error) {
        r = { true, ok, error };
    };
}

int dismissAlerts()
{
    int alerts = 0;
    pump ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
    while (auto* modal = juce::Component::getCurrentlyModalComponent())
    {
        ++alerts;
        modal->exitModalState (0);
        delete modal;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return alerts;
}
} // namespace

TEST (PhotoSave, TheFullSizeRenderIsWrittenAndTheDocumentReturnsToTheWorkingSize)
{
    auto s = startWithPhoto ("save");
    auto& c = *s.c;
    auto* working = c.getSourceImage();
    ASSERT_NE (working, nullptr);
    const auto before = c.tint->point;
    c.tint->renderedWidths.clear();

    // The panel opens in the photo's folder with its name; the user picks PNG.
    c.getUserSettings()->setValue ("LastDirectoryForSave", sx::test::freshFolder ("elsewhere").getFullPathName());
    const auto target = s.photo.getParentDirectory().getChildFile ("result.png");
    juce::File openedIn;
    juce::String openedName;
    c.getPhotoSaveFlow().runPanel = [&] (ImageSavePanel& panel) {
        openedIn = panel.getDirectory();
        openedName = panel.getNameFieldStringValue();
        // Meanwhile the stack is back at the working size already.
        EXPECT_EQ (dynamic_cast<StaticImageLayer*> (c.getLayerManager()->getLayer (0))->sourceImage, working);
        EXPECT_NE (c.getRenderedPicture(), nullptr);
        EXPECT_EQ (c.getRenderedPicture()->getWidth(), 1500);
        panel.configureSavePanel();
        panel.setTypedName ("result");
        return true;
    };
    Report report;
    listen (c, report);
    c.savePhoto();
    pump ([&] { return report.arrived; });
    ASSERT_TRUE (report.ok) << report.error;

    EXPECT_EQ (openedIn, s.photo.getParentDirectory());
    EXPECT_EQ (openedName, "holiday.png");
    EXPECT_EQ (c.getUserSettings()->getValue ("LastDirectoryForSave"), s.photo.getParentDirectory().getFullPathName());

    // Rendered once at full size, then the preview again.
    ASSERT_EQ (c.tint->renderedWidths.size(), 2u);
    EXPECT_EQ (c.tint->renderedWidths[0], 1500);
    EXPECT_EQ (c.tint->renderedWidths[1], working->getWidth());
    EXPECT_FLOAT_EQ (c.tint->point.x, before.x);
    EXPECT_FLOAT_EQ (c.tint->point.y, before.y);
    EXPECT_EQ (dynamic_cast<StaticImageLayer*> (c.getLayerManager()->getLayer (0))->sourceImage, working);
    EXPECT_FALSE (c.getLayerManager()->releaseIntermediates);
    EXPECT_FALSE (c.isRendering());
    ASSERT_NE (c.getDocument()->getImage(), nullptr);
    EXPECT_EQ (c.getDocument()->getImage()->getWidth(), working->getWidth());
    EXPECT_EQ (c.getDocument()->getImage(), c.getRenderedPicture()); // the preview; the full-size one is gone

    sx::DecodedPhoto saved;
    juce::String error;
    ASSERT_TRUE (sx::PhotoReader::readFile (target, saved, error)) << error;
    EXPECT_EQ (saved.width, 1500);
    EXPECT_EQ (saved.height, 1000);
    EXPECT_NEAR (saved.dpiX, 300.0, 0.01);
    EXPECT_GT (saved.exif.getSize(), 0u);
    // The tint (alpha 128 red) over the photo.
    EXPECT_GE (saved.pixels[1], 140);
}

TEST (PhotoSave, JpegNamesAreFlattenedOntoWhiteAndCancelWritesNothing)
{
    auto s = startWithPhoto ("flatten", true);
    auto& c = *s.c;
    const auto folder = s.photo.getParentDirectory();
    c.setUseImageLocation (false);
    c.getUserSettings()->setValue ("LastDirectoryForSave", folder.getFullPathName());

    struct Case
    {
        const char* name;
        int format;
        bool white;
    };
    const Case cases[] = { { "a.jpeg", 0, true }, { "b.JPG", 0, true }, { "c.png", 2, false }, { "d.tiff", 3, false },
                           { "e.png", 0, false } }; // typed over JPEG: still a PNG with its alpha
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        juce::File openedIn;
        c.getPhotoSaveFlow().runPanel = [&] (ImageSavePanel& panel) {
            openedIn = panel.getDirectory();
            panel.selectFormat (k.format);
            panel.setTypedName (k.name);
            return true;
        };
        Report report;
        listen (c, report);
        c.savePhoto();
        pump ([&] { return report.arrived; });
        ASSERT_TRUE (report.ok) << report.error;
        EXPECT_EQ (openedIn, folder);

        sx::DecodedPhoto saved;
        juce::String error;
        ASSERT_TRUE (sx::PhotoReader::readFile (folder.getChildFile (k.name), saved, error)) << error;
        // The photo's transparent left half: white for JPEG names, kept elsewhere.
        const auto* p = saved.pixels + (size_t) (500 * 1500 + 10) * 4;
        if (k.white)
        {
            EXPECT_GE (p[1], 250);
            EXPECT_GE (p[2], 250);
            EXPECT_GE (p[3], 250);
        }
        else
        {
            EXPECT_EQ (p[0], 0);
        }
    }

    // Cancel: nothing written, the remembered folder kept.
    const auto files = folder.getNumberOfChildFiles (juce::File::findFiles);
    c.getUserSettings()->setValue ("LastDirectoryForSave", "/nowhere/kept");
    c.getPhotoSaveFlow().runPanel = [] (ImageSavePanel& panel) {
        panel.setTypedName ("never.png");
        return false;
    };
    c.savePhoto();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), files);
    EXPECT_EQ (c.getUserSettings()->getValue ("LastDirectoryForSave"), "/nowhere/kept");
    EXPECT_EQ (c.getRenderedPicture()->getWidth(), c.getSourceImage()->getWidth());
}

TEST (PhotoSave, AnUnwritableTargetBringsAnAlertNamingTheFileAndKeepsTheOldOne)
{
    auto s = startWithPhoto ("unwritable");
    auto& c = *s.c;
    const auto folder = s.photo.getParentDirectory();
    const auto taken = folder.getChildFile ("taken.png");
    taken.createDirectory();
    const auto old = folder.getChildFile ("old.png");
    old.replaceWithText ("old");

    for (const auto& target : { folder.getChildFile ("missing/x.png"), taken })
    {
        SCOPED_TRACE (target.getFullPathName());
        c.getPhotoSaveFlow().runPanel = [&] (ImageSavePanel& panel) {
            panel.setDirectory (target.getParentDirectory());
            panel.setTypedName (target.getFileName());
            return true;
        };
        Report report;
        listen (c, report);
        c.savePhoto();
        pump ([&] { return report.arrived; });
        EXPECT_FALSE (report.ok);
        EXPECT_FALSE (report.error.isEmpty());
        EXPECT_EQ (dismissAlerts(), 1);
    }
    EXPECT_TRUE (taken.isDirectory());
    EXPECT_EQ (old.loadFileAsString(), "old");
    EXPECT_FALSE (folder.getChildFile ("missing").exists());
}

TEST (PhotoSave, ASaveDuringAPreviewWaitsForItAndThenRendersAtFullSize)
{
    auto s = startWithPhoto ("during");
    auto& c = *s.c;
    c.holdBackground = true;
    c.requestRenderNow();
    ASSERT_NE (GenericAppComponentLayers::getRunningRenderThread(), nullptr);
    juce::Timer::callAfterDelay (100, [&c] { c.gate.signal(); });

    c.getPhotoSaveFlow().runPanel = [] (ImageSavePanel& panel) {
        panel.setTypedName ("during.tiff");
        return true;
    };
    Report report;
    listen (c, report);
    c.savePhoto();
    pump ([&] { return report.arrived; });
    ASSERT_TRUE (report.ok) << report.error;
    EXPECT_EQ (GenericAppComponentLayers::getRunningRenderThread(), nullptr);
    sx::DecodedPhoto saved;
    juce::String error;
    ASSERT_TRUE (sx::PhotoReader::readFile (s.photo.getSiblingFile ("during.tiff"), saved, error)) << error;
    EXPECT_EQ (saved.width, 1500);
}

TEST (PhotoSave, InvertMaskRegionFlipsOnlyInsideTheClippedRectangle)
{
    SxImageAlphaByte mask (5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            mask.getLinePointer (y)[x] = (uint8_t) (y * 5 + x);
    const SxKernelRect rect { 3.0f, -2.0f, 9.0f, 1.0f }; // clipped to columns 3-4, rows 0-1
    PhotoSaveFlow::invertMaskRegion (mask, &rect);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
        {
            const int v = y * 5 + x;
            EXPECT_EQ (mask.getLinePointer (y)[x], (x >= 3 && y <= 1) ? 255 - v : v) << x << "," << y;
        }
    PhotoSaveFlow::invertMaskRegion (mask, nullptr);
    EXPECT_EQ (mask.getLinePointer (3)[4], 255 - 19);
    EXPECT_EQ (mask.getLinePointer (0)[4], 4);
}

TEST (SendToApplication, TheFullSizeRenderIsWrittenAsPngThenOpened)
{
    auto s = startWithPhoto ("sendto");
    s.c->appHasStarted();
    auto* sendTo = s.c->getSendToController();
    ASSERT_NE (sendTo, nullptr);
    sendTo->addFoundApplication ("/usr/share/applications/viewer.desktop", "Viewer", {});
    juce::File opened;
    sendTo->opener = [&opened] (const juce::File&, const juce::File& png) {
        opened = png;
        return true;
    };
    s.c->shareItemChosen (150); // beyond the found ones
    EXPECT_EQ (opened, juce::File());
    s.c->shareItemChosen (100);
    ASSERT_EQ (opened, SxProShareSendToAppController::outputFolder().getChildFile ("holiday.png"));
    const auto png = juce::ImageFileFormat::loadFrom (opened);
    EXPECT_EQ (png.getBounds(), juce::Rectangle<int> (1500, 1000)); // the full size, not the preview
    s.c->shareItemChosen (100);
    EXPECT_EQ (opened.getFileName(), "holiday(1).png");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (PhotoSave, CancelInTheProgressWindowStopsTheRenderAndLeavesTheDocumentAsItWas)
{
    auto s = startWithPhoto ("cancelled");
    auto& c = *s.c;
    auto* working = c.getSourceImage();
    ASSERT_NE (working, nullptr);
    const auto placed = c.tint->point;
    const auto generation = c.getLookGeneration();
    bool panelShown = false;
    c.getPhotoSaveFlow().runPanel = [&] (ImageSavePanel&) {
        panelShown = true;
        return false;
    };

    // The full-size pass works until it is told to stop; the user presses Cancel meanwhile.
    std::atomic<bool> atFullSize { false };
    c.tint->onGetRenderedImage = [&] {
        if (c.getLayerManager()->releaseIntermediates && juce::Thread::getCurrentThread() != nullptr)
        {
            atFullSize = true;
            while (! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (1);
        }
    };
    struct Presser : juce::Timer
    {
        std::function<bool()> press;
        Presser() { startTimer (10); }
        void timerCallback() override
        {
            if (press())
                stopTimer();
        }
    } presser;
    bool barShown = false;
    presser.press = [&] {
        if (! atFullSize)
            return false;
        for (auto* child : c.getDocument()->getChildren())
            if (auto* overlay = dynamic_cast<SxActivityContainer*> (child))
                if (auto* cancel = overlay->getCancelButton(); cancel != nullptr && overlay->isVisible())
                {
                    barShown = true;
                    cancel->triggerClick();
                    return true;
                }
        return false;
    };

    c.savePhoto();
    EXPECT_TRUE (barShown);
    EXPECT_TRUE (c.getPhotoSaveFlow().wasRenderCancelled());
    EXPECT_FALSE (panelShown);
    EXPECT_EQ (dismissAlerts(), 0); // a cancel says nothing more
    // As it was: the working size, the placed point, the look, the picture.
    EXPECT_EQ (dynamic_cast<StaticImageLayer*> (c.getLayerManager()->getLayer (0))->sourceImage, working);
    EXPECT_EQ (c.tint->point, placed);
    EXPECT_EQ (c.getLookGeneration(), generation);
    ASSERT_NE (c.getRenderedPicture(), nullptr);
    EXPECT_EQ (c.getRenderedPicture()->getWidth(), working->getWidth());
    EXPECT_FALSE (c.isRendering());

    // Without a cancel the next save goes on to the panel.
    c.tint->onGetRenderedImage = nullptr;
    c.savePhoto();
    EXPECT_TRUE (panelShown);
    EXPECT_FALSE (c.getPhotoSaveFlow().wasRenderCancelled());
}
