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
#include "tests/support/StatedResolution.h"
#include "tests/support/TestHome.h"
#include "ui/kit/dialogs/SxActivityContainer.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A tint that also holds a placed point in image pixels, scaled with the
    image as the effects' placed items are, and notes the size it renders at. */
class PlacedTintLayer : public TintLayer
{
public:
    // The copy starts from defaults: the point returns to (100, 50), and neither the colour nor
    // the render hook is carried over.
    Layer* clone() override { return new PlacedTintLayer(); }
    // The base class maps first, then the point is scaled from the old image's size to the new
    // one's. mapFromImageSize swaps the two images in its call to scale, so handing both methods
    // the same pair in the same order is a round trip: with widths 750 (old) and 1500 (new), x
    // goes 100 to 200 and back to 100.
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
    // The width is noted once per pass that has a current image, after the tint has rendered. A
    // test clears the list before a save and then reads from it how many passes ran, in what order
    // and at what size.
    void render (LayerRenderContext& context) override
    {
        TintLayer::render (context);
        if (context.current != nullptr)
            renderedWidths.push_back (context.current->getWidth());
    }
    void scale (SxImageRgbaBytes* to, SxImageRgbaBytes* from)
    {
        // The casts come before the division; in integers 750 / 1500 would be 0 and would send the
        // point to the origin. Each axis has its own factor, and the old image must not have a
        // zero side.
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
    // Appends the tint before the base class adds its own default layers. The colour is copied
    // from tintColour at this moment, so a test that wants another colour must set it before the
    // UI is built, as startWithFile does.
    void applyDefaultLayers() override
    {
        tint = new PlacedTintLayer();
        tint->colour = tintColour;
        tint->onGetRenderedImage = [this] {
            // getCurrentThread() is null on the message thread, so only a pass on a juce::Thread
            // can stop here. Blocking the message thread would leave nobody to open the gate.
            if (juce::Thread::getCurrentThread() != nullptr && holdBackground)
                gate.wait (-1); // holds a background pass until the test opens it
        };
        tint->setLayerCallback (this);
        layerManager->appendLayer (tint);
        GenericAppComponentLayers::applyDefaultLayers();
    }
    ~SaveProbe() override
    {
        // The gate opens before the wait below: a render thread still held at it would never exit,
        // and the wait has no time limit. Both happen here in the body, while the gate and the
        // other members that the render hook uses still exist.
        gate.signal();
        if (auto* thread = getRunningRenderThread())
            thread->waitForThreadToExit (-1);
    }
    PlacedTintLayer* tint = nullptr;
    // Manual reset: once signalled it stays open, so the passes that follow the held one run
    // straight through.
    juce::WaitableEvent gate { true };
    // Set on the message thread before the render that should be held is requested.
    bool holdBackground = false;
    // Half-opaque red. Ordinary blending takes the photo's red of 40 to about 40 * 127 / 255 + 255
    // * 128 / 255 = 148, and brings a full green of 255 down to about 127; the limits in the tests
    // leave room around these values.
    uint32_t tintColour = sx::makePixelWord (128, 255, 0, 0);
};

void pump (const std::function<bool()>& done)
{
    // Dispatches messages in slices of 5 ms, up to 2000 of them, so about ten seconds at most. A
    // condition that already holds returns without dispatching. Running out of time is not
    // reported, so the caller has to check the outcome itself.
    for (int i = 0; i < 2000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** A photo of w x h at 300 dpi with a camera's tags; translucent on its left half when asked. */
juce::File writePhoto (const juce::File& file, int w, int h, bool translucent)
{
    // Four bytes a pixel in the order alpha, red, green, blue; the tests read decoded pixels by
    // the same offsets.
    std::vector<uint8_t> px ((size_t) w * h * 4);
    for (int i = 0; i < w * h; ++i)
    {
        // For a width of 1500 these are columns 0 to 749. When asked for, their alpha is 0, fully
        // transparent, while the colour bytes keep their values.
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
    // MemoryBlock copies the encoded bytes, so the settings don't depend on the local blob.
    settings.exif = juce::MemoryBlock (blob.data(), blob.size());
    juce::String error;
    file.getParentDirectory().createDirectory();
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns one.
    EXPECT_TRUE (sx::PhotoWriter::writeFile (file, px.data(), w, h, settings, error)) << error;
    return file;
}

// The component sits behind a pointer so that its address stays the same when this is returned by
// value; its render hook has captured that address.
struct Started
{
    std::unique_ptr<SaveProbe> c;
    juce::File photo;
};

Started startWithFile (const juce::File& photo, bool ownTint = false, uint32_t tint = 0)
{
    // The data folder has to exist before the settings are loaded from the component below.
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    Started s;
    s.c = std::make_unique<SaveProbe>();
    // A flag rather than a test for zero, because 0 is a usable tint: fully transparent, leaving
    // the photo's own pixels to show.
    if (ownTint)
        s.c->tintColour = tint;
    s.c->detectHostAndLoadSettings();
    s.c->buildMainUI();
    s.c->setSize (1000, 800);
    s.photo = photo;
    s.c->loadPhoto (s.photo, false);
    auto* c = s.c.get();
    // Waits for the first preview, so a test starts with a finished picture and no render in
    // progress. The lambda holds the plain pointer, not the struct that is about to be returned.
    pump ([c] { return ! c->isRendering(); });
    return s;
}

Started startWithPhoto (const juce::String& folderName, bool translucent = false, uint32_t tint = 0)
{
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    const auto photo =
        writePhoto (sx::test::freshFolder (folderName).getChildFile ("holiday.png"), 1500, 1000, translucent);
    // A translucent photo gets the given tint even when it is 0, since the default red would cover
    // the transparent half the test looks at. An opaque photo with tint 0 keeps the default red.
    return startWithFile (photo, tint != 0 || translucent, tint);
}

//==============================================================================
// Camera JPEGs: the JFIF header's density and the EXIF block as cameras and
// editors leave them.

struct CameraJpeg
{
    // The fields are filled by position in the test tables, so their order matters.
    int jfifUnit = -1; ///< -1: no JFIF header; 0 aspect only; 1 per inch; 2 per centimetre
    int jfifDensity = 0;
    int exifUnit = 0; ///< 0: no resolution in the EXIF block; 2 inch; 3 centimetre
    int exifResolution = 0;
    // The EXIF value: 1 is upright, 3 a half turn, 6 and 8 quarter turns. Anything but 1 makes
    // writeCameraJpeg add an EXIF block, even without a resolution.
    int orientation = 1;
};

/** A stored w x h JPEG of a left-to-right green ramp with the given headers. */
juce::File writeCameraJpeg (const juce::File& file, int w, int h, const CameraJpeg& k)
{
    std::vector<uint8_t> px ((size_t) w * h * 4, 255);
    for (int i = 0; i < w * h; ++i)
    {
        px[(size_t) i * 4 + 0] = 0;
        // Runs from 0 in the first column to 255 in the last: at width 300, column 299 gives 299 *
        // 255 / 299. The width must be at least 2, or this divides by zero.
        px[(size_t) i * 4 + 1] = (uint8_t) ((i % w) * 255 / (w - 1));
        px[(size_t) i * 4 + 2] = 90;
    }
    juce::Image image (juce::Image::RGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto* q = &px[((size_t) y * w + x) * 4];
            image.setPixelAt (x, y, juce::Colour (q[0], q[1], q[2]));
        }
    juce::MemoryOutputStream out;
    EXPECT_TRUE (sx::PhotoWriter::writeJpeg (image, out, 0.95f));
    juce::MemoryBlock bytes = out.getMemoryBlock();
    // The writer's JFIF header is the first segment: patched or cut out.
    auto* p = static_cast<uint8_t*> (bytes.getData());
    // Bytes 0 and 1 are the start-of-image marker, and the APP0 marker FF E0 must follow at once,
    // because the offsets below count from there.
    EXPECT_TRUE (p[2] == 0xFF && p[3] == 0xE0);
    // The segment's length is stored high byte first and counts its own two bytes but not the
    // marker, hence the extra 2. A stored length of 16 makes 18 bytes to cut.
    const size_t app0 = 2 + (size_t) (p[4] << 8 | p[5]);
    if (k.jfifUnit < 0)
        bytes.removeSection (2, app0);
    else
    {
        // Byte 13 is the unit, 14-15 the horizontal and 16-17 the vertical density, high byte
        // first. A density of 300 becomes 1 and 44, since 1 * 256 + 44 = 300.
        p[13] = (uint8_t) k.jfifUnit;
        p[14] = p[16] = (uint8_t) (k.jfifDensity >> 8);
        p[15] = p[17] = (uint8_t) (k.jfifDensity & 255);
    }
    file.getParentDirectory().createDirectory();
    EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    // With no EXIF resolution and no turn the file gets no EXIF block at all. Exiv2 edits the file
    // on disk, so the JPEG has to be written before this.
    if (k.exifUnit != 0 || k.orientation != 1)
    {
        auto jpeg = Exiv2::ImageFactory::open (file.getFullPathName().toStdString());
        jpeg->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Korvolab";
        exif["Exif.Image.Orientation"] = uint16_t (k.orientation);
        if (k.exifUnit != 0)
        {
            exif["Exif.Image.XResolution"] = Exiv2::URational (k.exifResolution, 1);
            exif["Exif.Image.YResolution"] = Exiv2::URational (k.exifResolution, 1);
            exif["Exif.Image.ResolutionUnit"] = uint16_t (k.exifUnit);
        }
        // Replaces the whole EXIF set in memory; the file only changes with writeMetadata().
        jpeg->setExifData (exif);
        jpeg->writeMetadata();
    }
    return file;
}

double exifValue (const Exiv2::ExifData& exif, const char* key)
{
    auto it = exif.findKey (Exiv2::ExifKey (key));
    // A missing or empty tag gives -1, which none of the expected values can match, so it fails
    // the comparison instead of throwing.
    return it != exif.end() && it->count() > 0 ? (double) it->toFloat() : -1.0;
}

struct Report
{
    bool arrived = false, ok = false;
    juce::String error;
};

// The callback keeps a reference to the report, so the report must live until the write has been
// announced. Each call replaces the previous listener, which is why every save installs its own
// just before it starts.
void listen (SaveProbe& c, Report& r)
{
    c.getPhotoSaveFlow().onWriteReported = [&r] (const juce::File&, bool ok, const juce::String& error) {
        r = { true, ok, error };
    };
}

/** Saves through the panel with the typed name and waits for the write's report. */
Report saveTypedAs (SaveProbe& c, const juce::String& name)
{
    // Stands in for the user: types the name and accepts. The format choice is left alone, so the
    // ending of the typed name has to settle the file type.
    c.getPhotoSaveFlow().runPanel = [name] (ImageSavePanel& panel) {
        panel.setTypedName (name);
        return true;
    };
    Report report;
    listen (c, report);
    c.savePhoto();
    // The report can arrive after savePhoto() has returned, so messages are dispatched until it
    // does. On a timeout the report keeps ok = false and the caller's check fails.
    pump ([&] { return report.arrived; });
    return report;
}

// Waits for a first modal window, then closes them one by one and returns how many there were.
// When none appears the wait runs to pump's full limit, so expecting 0 takes about ten seconds.
int dismissAlerts()
{
    int alerts = 0;
    pump ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });
    while (auto* modal = juce::Component::getCurrentlyModalComponent())
    {
        ++alerts;
        modal->exitModalState (0);
        delete modal;
        // Lets a further alert come up, or the closed one finish, before the loop looks again.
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
    // Drops the widths of the opening preview, so that only the passes of this save are counted.
    c.tint->renderedWidths.clear();

    // The panel opens in the photo's folder with its name; the user picks PNG.
    c.getUserSettings()->setValue ("LastDirectoryForSave", sx::test::freshFolder ("elsewhere").getFullPathName());
    const auto target = s.photo.getParentDirectory().getChildFile ("result.png");
    juce::File openedIn;
    juce::String openedName;
    // Runs inside savePhoto(), between the full-size render and the write. At this point the
    // rendered picture is the full-size one although the layers already hold the working image
    // again.
    c.getPhotoSaveFlow().runPanel = [&] (ImageSavePanel& panel) {
        openedIn = panel.getDirectory();
        openedName = panel.getNameFieldStringValue();
        // Meanwhile the stack is back at the working size already.
        EXPECT_EQ (dynamic_cast<StaticImageLayer*> (c.getLayerManager()->getLayer (0))->sourceImage, working);
        EXPECT_NE (c.getRenderedPicture(), nullptr);
        EXPECT_EQ (c.getRenderedPicture()->getWidth(), 1500);
        panel.configureSavePanel();
        // Typed without an ending; the file is still expected as result.png.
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
    // Accepting the panel replaces the remembered folder, which was set to another one above.
    EXPECT_EQ (c.getUserSettings()->getValue ("LastDirectoryForSave"), s.photo.getParentDirectory().getFullPathName());

    // Rendered once at full size, then the preview again.
    ASSERT_EQ (c.tint->renderedWidths.size(), 2u);
    EXPECT_EQ (c.tint->renderedWidths[0], 1500);
    EXPECT_EQ (c.tint->renderedWidths[1], working->getWidth());
    EXPECT_FLOAT_EQ (c.tint->point.x, before.x);
    EXPECT_FLOAT_EQ (c.tint->point.y, before.y);
    EXPECT_EQ (dynamic_cast<StaticImageLayer*> (c.getLayerManager()->getLayer (0))->sourceImage, working);
    // The flag belongs to the full-size pass and must be off again for previews; the cancel test
    // uses it to tell the two apart.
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

TEST (PhotoSave, ACameraJpegIsSavedUprightWithTheResolutionItWasOpenedWith)
{
    struct Case
    {
        const char* name;
        CameraJpeg photo;
        double dpi; // read on open, written into both headers
    };
    // A JFIF density with a real unit wins over EXIF, an aspect-only one is passed over, and 72 is
    // used when neither states a resolution. Values per centimetre are converted: 118 * 2.54 =
    // 299.72.
    const Case cases[] = {
        { "JFIF only", { 1, 300, 0, 0, 1 }, 300.0 },
        { "EXIF only", { -1, 0, 2, 300, 6 }, 300.0 },
        { "both", { 1, 300, 2, 300, 6 }, 300.0 },
        { "both, the JFIF density first", { 1, 240, 2, 300, 8 }, 240.0 },
        { "JFIF aspect only, EXIF", { 0, 1, 2, 350, 3 }, 350.0 },
        { "neither", { 0, 1, 0, 0, 1 }, 72.0 },
        { "JFIF per centimetre", { 2, 118, 0, 0, 1 }, 299.72 },
        { "EXIF per centimetre", { -1, 0, 3, 118, 6 }, 299.72 },
    };
    const int w = 300, h = 200;
    const auto folder = sx::test::freshFolder ("camera");
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        auto s = startWithFile (writeCameraJpeg (folder.getChildFile ("camera.jpg"), w, h, k.photo));
        auto& c = *s.c;
        // Orientations 5 to 8 include a quarter turn, which swaps the sides: 300 x 200 opens as
        // 200 x 300.
        const bool turned = k.photo.orientation >= 5;
        ASSERT_NE (c.getOriginalImage(), nullptr);
        EXPECT_EQ (c.getOriginalImage()->getWidth(), turned ? h : w);
        EXPECT_NEAR (c.getDpiX(), k.dpi, 0.01);
        EXPECT_NEAR (c.getDpiY(), k.dpi, 0.01);

        c.getPhotoSaveFlow().runPanel = [] (ImageSavePanel& panel) {
            panel.selectFormat (0);
            panel.setTypedName ("saved.jpg");
            return true;
        };
        Report report;
        listen (c, report);
        c.savePhoto();
        pump ([&] {
            return report.arrived;
        });
        ASSERT_TRUE (report.ok) << report.error;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (folder.getChildFile ("saved.jpg").loadFileAsData (bytes));
        sx::DecodedPhoto saved;
        juce::String error;
        ASSERT_TRUE (sx::PhotoReader::readMemory (bytes.getData(), bytes.getSize(), "saved.jpg", saved, error))
            << error;
        // Upright as stored, so no viewer turns it again.
        EXPECT_EQ (saved.width, turned ? h : w);
        EXPECT_EQ (saved.height, turned ? w : h);
        EXPECT_EQ (saved.orientation, 1);
        // The ramp runs left to right as the camera meant it: along x for
        // no turn, downwards for 6, upwards for 8, right to left for 3.
        const auto green = [&] (int x, int y) {
            // Offset 2 is green in the alpha, red, green, blue order.
            return (int) saved.pixels[((size_t) y * saved.width + x) * 4 + 2];
        };
        const int o = k.photo.orientation;
        // Samples lie two pixels in from the edges to keep clear of the border: for 200 x 300
        // saved with orientation 6, the ramp is read at (100, 2) and (100, 297).
        const int mx = saved.width / 2, my = saved.height / 2, r = saved.width - 3, b = saved.height - 3;
        const int first = o == 6 ? green (mx, 2) : o == 8 ? green (mx, b) : o == 3 ? green (r, my) : green (2, my);
        const int last = o == 6 ? green (mx, b) : o == 8 ? green (mx, 2) : o == 3 ? green (2, my) : green (r, my);
        // Two columns into the ramp the green is 2 * 255 / 299 = 1 before the tint; near the far
        // end it is 253, which the tint brings to about 126. The wide limits allow for JPEG loss
        // but not for a ramp running the wrong way.
        EXPECT_LT (first, 30);
        EXPECT_GT (last, 90); // halved by the red tint
        // Looser than on opening, because JFIF stores whole numbers: 299.72 is written as 300,
        // which is 0.28 off.
        EXPECT_NEAR (saved.dpiX, k.dpi, 0.5);

        const auto density = sx::test::jpegResolution (bytes);
        EXPECT_EQ (density[0], 1);
        EXPECT_EQ (density[1], std::lround (k.dpi));
        EXPECT_EQ (density[2], std::lround (k.dpi));
        if (saved.exif.getSize() > 0)
        {
            auto image =
                Exiv2::ImageFactory::open (static_cast<const Exiv2::byte*> (bytes.getData()), (long) bytes.getSize());
            image->readMetadata();
            const auto& exif = image->exifData();
            // EXIF stores fractions, so here the unrounded resolution is expected, always per inch
            // (unit 2) even if the photo stated it per centimetre.
            EXPECT_NEAR (exifValue (exif, "Exif.Image.XResolution"), k.dpi, 0.01);
            EXPECT_NEAR (exifValue (exif, "Exif.Image.YResolution"), k.dpi, 0.01);
            EXPECT_EQ (exifValue (exif, "Exif.Image.ResolutionUnit"), 2.0);
            EXPECT_EQ (exifValue (exif, "Exif.Image.Orientation"), 1.0);
        }
        else
        {
            EXPECT_TRUE (k.photo.exifUnit == 0 && k.photo.orientation == 1) << "the photo's EXIF block was lost";
        }
    }
}

TEST (PhotoSave, JpegNamesAreFlattenedOntoWhiteAndCancelWritesNothing)
{
    auto s = startWithPhoto ("flatten", true);
    auto& c = *s.c;
    const auto folder = s.photo.getParentDirectory();
    // With the photo's own location switched off, the panel has to open in the remembered folder
    // set on the next line.
    c.setUseImageLocation (false);
    c.getUserSettings()->setValue ("LastDirectoryForSave", folder.getFullPathName());

    struct Case
    {
        const char* name;
        int format;
        bool white;
    };
    // The last entry sets the chosen format against the ending of the name, and the ending has to
    // win.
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
        // The sample is row 500, column 10, well inside the transparent columns 0 to 749. White is
        // tested with a margin of 5 for JPEG loss, alpha exactly.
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
    // A cancelled panel brings no report to wait for, so messages run for a fixed time in which a
    // stray write would show up.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), files);
    EXPECT_EQ (c.getUserSettings()->getValue ("LastDirectoryForSave"), "/nowhere/kept");
    // The full-size picture must be gone after a cancelled panel too, with the preview back in its
    // place.
    EXPECT_EQ (c.getRenderedPicture()->getWidth(), c.getSourceImage()->getWidth());
}

TEST (PhotoSave, AnUnwritableTargetBringsAnAlertNamingTheFileAndKeepsTheOldOne)
{
    auto s = startWithPhoto ("unwritable");
    auto& c = *s.c;
    const auto folder = s.photo.getParentDirectory();
    const auto taken = folder.getChildFile ("taken.png");
    // A folder that bears the target's name: no file can be written over it.
    taken.createDirectory();
    const auto old = folder.getChildFile ("old.png");
    old.replaceWithText ("old");

    // Two ways to fail: a parent folder that doesn't exist, and a target that is itself a folder.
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
        // Exactly one alert for each failed save. It is closed within the round, so it can't be
        // counted again in the next.
        EXPECT_EQ (dismissAlerts(), 1);
    }
    EXPECT_TRUE (taken.isDirectory());
    EXPECT_EQ (old.loadFileAsString(), "old");
    // A failed save must not create the missing folder on its way.
    EXPECT_FALSE (folder.getChildFile ("missing").exists());
}

TEST (PhotoSave, ASaveDuringAPreviewWaitsForItAndThenRendersAtFullSize)
{
    auto s = startWithPhoto ("during");
    auto& c = *s.c;
    // Must be set before the render is requested, or the pass could run past the gate before the
    // save begins.
    c.holdBackground = true;
    c.requestRenderNow();
    ASSERT_NE (GenericAppComponentLayers::getRunningRenderThread(), nullptr);
    // Timers fire from the message loop, so the gate opens only if the save keeps dispatching
    // messages while it waits. A save that blocked the message thread would hang here.
    juce::Timer::callAfterDelay (100, [&c] { c.gate.signal(); });

    const auto report = saveTypedAs (c, "during.tiff");
    ASSERT_TRUE (report.ok) << report.error;
    EXPECT_EQ (GenericAppComponentLayers::getRunningRenderThread(), nullptr);
    sx::DecodedPhoto saved;
    juce::String error;
    ASSERT_TRUE (sx::PhotoReader::readFile (s.photo.getSiblingFile ("during.tiff"), saved, error)) << error;
    EXPECT_EQ (saved.width, 1500);
}

TEST (PhotoSave, ASaveRightAfterOpeningALargeJpegWaitsForItsWholeDecode)
{
    // Its preview comes from a reduced decode; the original is decoded beside.
    const auto photo = writeCameraJpeg (sx::test::freshFolder ("large").getChildFile ("large.jpg"), 4000, 3000,
                                        { 1, 300, 0, 0, 1 });
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    SaveProbe c;
    c.detectHostAndLoadSettings();
    c.buildMainUI();
    c.setSize (1000, 800);
    c.loadPhoto (photo, false);
    // No waiting for the render between loadPhoto and the save, unlike in startWithFile. The
    // working image is 1301 wide, so a saved width of 4000 can only come from the whole decode.
    ASSERT_EQ (c.getSourceImage()->getWidth(), 1301);

    const auto report = saveTypedAs (c, "large.tiff");
    ASSERT_TRUE (report.ok) << report.error;
    sx::DecodedPhoto saved;
    juce::String error;
    ASSERT_TRUE (sx::PhotoReader::readFile (photo.getSiblingFile ("large.tiff"), saved, error)) << error;
    EXPECT_EQ (saved.width, 4000);
    EXPECT_EQ (saved.height, 3000);
}

TEST (PhotoSave, InvertMaskRegionFlipsOnlyInsideTheClippedRectangle)
{
    SxImageAlphaByte mask (5, 4);
    // Each cell holds its own index, 0 to 19, so a flip at the wrong place shows in the value.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            mask.getLinePointer (y)[x] = (uint8_t) (y * 5 + x);
    // The four numbers are the left, top, right and bottom edges, not a size, and row 1 is flipped
    // although the bottom edge is 1: the last row is included.
    const SxKernelRect rect { 3.0f, -2.0f, 9.0f, 1.0f }; // clipped to columns 3-4, rows 0-1
    PhotoSaveFlow::invertMaskRegion (mask, &rect);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
        {
            const int v = y * 5 + x;
            EXPECT_EQ (mask.getLinePointer (y)[x], (x >= 3 && y <= 1) ? 255 - v : v) << x << "," << y;
        }
    // No rectangle means the whole mask. Column 4 of row 3 was outside before, so 19 becomes 236;
    // column 4 of row 0 is flipped a second time, from 251 back to 4.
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
    // Takes the place of launching a program and notes the PNG it would have been given.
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
    // A second send must not overwrite the first PNG, which an application may still have open;
    // the new one gets a number.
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
    // Returns false, so even the second save, which does reach the panel, writes nothing.
    c.getPhotoSaveFlow().runPanel = [&] (ImageSavePanel&) {
        panelShown = true;
        return false;
    };

    // The full-size pass works until it is told to stop; the user presses Cancel meanwhile.
    std::atomic<bool> atFullSize { false };
    // Replaces the hook with the gate. It spins only in the full-size pass on a render thread and
    // leaves solely when that thread is asked to exit, so without a working cancel this test would
    // not finish.
    c.tint->onGetRenderedImage = [&] {
        if (c.getLayerManager()->releaseIntermediates && juce::Thread::getCurrentThread() != nullptr)
        {
            atFullSize = true;
            while (! juce::Thread::currentThreadShouldExit())
                juce::Thread::sleep (1);
        }
    };
    // savePhoto() doesn't return until the render is over, so the click has to come from a timer
    // that fires while the save dispatches messages. The timer starts in the constructor, before
    // press is set; that works because no messages are dispatched until the save begins.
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
        // No click before the full-size pass has really started; the timer tries again 10 ms
        // later.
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

    // Everything below is checked without dispatching first: by the time this returns, the cancel
    // must be complete and the document restored.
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
    // The hook has to be cleared first, since the presser stopped itself after its one click and
    // nobody would end the spinning pass. It also refers to locals that are destroyed before the
    // component.
    c.savePhoto();
    EXPECT_TRUE (panelShown);
    // A new save resets the flag, so it describes the latest render only.
    EXPECT_FALSE (c.getPhotoSaveFlow().wasRenderCancelled());
}
