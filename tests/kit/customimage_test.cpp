/*
 * Exercises the image slot, a row with a title, an image button and a close button, together with
 * the scale-to-fill button, on real files in a temporary folder. A picture enters through
 * loadImageFile, a drop or the open panel; the slot then shows a thumbnail and reports to the
 * objects in its listeners list. Those are Listener recorders, which turn each call into a line of
 * text so that tests can compare content and order at once. The fixture rebuilds the folder, the
 * parent column and the slot for each test, and the open panel is replaced by a function, so no
 * dialog needs a user.
 */
#include "tests/kit/KitTestSupport.h"
#include "core/SxImageLoader.h"
#include "platform/AppPaths.h"
#include "ui/kit/base/SxCustomImageComponent.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/buttons/SxScaleToFillImageButton.h"

using sx::test::KitTest;

namespace
{
// Writes down every call, in order, as text.
struct Listener : SxCustomImageComponentCallback
{
    // The tag is put in front of each entry, so that entries from several listeners sharing one
    // log can be told apart.
    explicit Listener (bool pixels = true, juce::String tag = {}) : pixels (pixels), tag (tag) {}

    // The answer decides what customImageChanged receives: the tests expect decoded pixels after
    // true and a null image after false, with the path given in both cases.
    bool wantsCustomImagePixels() override { return pixels; }
    // Null is logged as "null" instead of a size. An empty path has an empty file name, so a
    // removal leaves "changed null " with a trailing space, which the expected strings must keep.
    void customImageChanged (SxImageRgbaBytes* image, const juce::String& path) override
    {
        const auto size = image != nullptr ? juce::String (image->getWidth()) + "x" + juce::String (image->getHeight())
                                           : juce::String ("null");
        log->add (tag + "changed " + size + " " + juce::File (path).getFileName());
        // With a null image the previous centre value stays, so read centre only after a call that
        // carried pixels.
        if (image != nullptr)
            centre = image->getPixel (image->getWidth() / 2, image->getHeight() / 2);
    }
    void customImageChoiceCancelled() override { log->add (tag + "cancelled"); }
    void customImageRemoved() override { log->add (tag + "removed"); }

    bool pixels;
    juce::String tag;
    juce::StringArray ownLog;
    // Points at the listener's own list until a test redirects it. Two listeners given the same
    // list record the order between them, which separate lists could not show. A copied Listener
    // would still write to the list of the one it was copied from.
    juce::StringArray* log = &ownLog;
    uint32_t centre = 0;
};

// Opaque colour words: alpha in the lowest byte, then red, green, blue.
constexpr uint32_t green = 0x00FF00FF, blue = 0xFF0000FF;

// Fixture that places a slot in a column inside app. Failure alerts appear as children of app, so
// the helpers below look for them there and not in the slot.
class CustomImageTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        folder = sx::AppPaths::dataFolder().getChildFile ("customImage");
        // Clears out whatever an interrupted run left behind. Tests can then count on
        // "missing.png" being absent and on new files starting out empty.
        folder.deleteRecursively();
        folder.createDirectory();
        // The slot spans its parent's width, like a settings column.
        column.setBounds (0, 0, 256, 400);
        app->addAndMakeVisible (column);
        slot = std::make_unique<SxCustomImageComponent> ("customImageComponent", "Source Image");
        column.addAndMakeVisible (*slot);
    }

    void TearDown() override
    {
        // The open panel test installs a lambda holding references to its local variables. Those
        // are gone by the time this runs, so the function has to be replaced before anything could
        // call it again.
        setImageOpenPanel ({});
        slot.reset();
        // The column is a plain member that lives on until the fixture itself is destroyed, so it
        // is detached from app by hand. The slot has gone before it, and closeAlerts still needs
        // app, hence its place ahead of the base class's teardown.
        app->removeChildComponent (&column);
        closeAlerts();
        folder.deleteRecursively();
        KitTest::TearDown();
    }

    /** A w x h PNG: left part red, middle green, right part blue, split at
        the fractions given. */
    juce::File writePicture (const juce::String& name, int w, int h, float leftEnd = 0.375f, float rightStart = 0.625f)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        // With the default fractions a 4000 pixel wide picture gets a = 1500 and b = 2500, so
        // green fills columns 1500 to 2499. Passing 0 and 1 makes both outer parts zero pixels
        // wide and the whole picture green.
        const int a = juce::roundToInt (w * leftEnd), b = juce::roundToInt (w * rightStart);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, a, h);
        g.setColour (juce::Colour (0, 255, 0));
        g.fillRect (a, 0, b - a, h);
        g.setColour (juce::Colours::blue);
        g.fillRect (b, 0, w - b, h);

        auto file = folder.getChildFile (name);
        // A FileOutputStream on an existing file continues at its end, so an old file of the same
        // name must go first or the new PNG would follow the old bytes. The stream is closed when
        // the method returns, before a caller loads the file.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return file;
    }

    juce::File writeBytes (const juce::String& name, const juce::String& text)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file;
    }

    int countAlerts() const
    {
        int n = 0;
        for (auto* c : app->getChildren())
            n += c->getName() == "customImageLoadFailed" ? 1 : 0;
        return n;
    }

    void closeAlerts()
    {
        // Deleting a component also takes it out of its parent and moves later children down one
        // index. Counting backwards keeps the indices still to be visited valid.
        for (int i = app->getNumChildComponents(); --i >= 0;)
            if (app->getChildComponent (i)->getName() == "customImageLoadFailed")
                delete app->getChildComponent (i);
    }

    /** The colour word of the button's current thumbnail at (x, y). */
    uint32_t thumbnailPixel (int x, int y) const
    {
        // Repacks the colour into the byte order of the constants above. Opaque green gives 0xFF
        // for alpha plus 0xFF shifted by 16 for green, which is 0x00FF00FF.
        const auto c = slot->getImageButton()->getNormalImage().getPixelAt (x, y);
        return (uint32_t) c.getAlpha() | ((uint32_t) c.getRed() << 8) | ((uint32_t) c.getGreen() << 16)
               | ((uint32_t) c.getBlue() << 24);
    }

    juce::File folder;
    juce::Component column;
    // Declared after column, so even without TearDown the slot would be destroyed before its
    // parent.
    std::unique_ptr<SxCustomImageComponent> slot;
};
} // namespace

TEST (CustomImageGeometry, IntermediateFitAndThumbnailCover)
{
    struct Fit { int w, h, nw, nh; };
    // The longer side becomes 301 and the shorter follows the proportions: 4000 x 1000 gives 300 /
    // 4 + 1 = 76 rows. Small pictures are enlarged, as 50 x 40 shows. 1000 x 1003 and 1000 x 1004
    // sit on either side of a limit: the first still becomes a full square, the second does not. A
    // very thin picture keeps at least one pixel, while a zero side makes both results zero.
    const Fit fits[] = {
        { 4000, 1000, 301, 76 },  { 1000, 4000, 76, 301 }, { 300, 300, 301, 301 }, { 50, 40, 301, 241 },
        { 1000, 1003, 301, 301 }, { 1000, 1004, 299, 301 }, { 1, 5000, 1, 301 },   { 0, 0, 0, 0 },
        { 0, 100, 0, 0 },         { 100, 0, 0, 0 },
    };
    for (const auto& f : fits)
        EXPECT_EQ (SxCustomImageComponent::intermediateSize (f.w, f.h), juce::Rectangle<int> (f.nw, f.nh))
            << f.w << " x " << f.h;

    struct Cover { int w, h; double x, y, dw, dh; };
    // The shorter side is scaled to 200 and the longer one overhangs equally at both ends. For 301
    // x 76 the width is 200 * 301 / 76, about 792.1, so x is (200 - 792.1) / 2, about -296. An
    // empty picture gives an empty rectangle, with no division by zero.
    const Cover covers[] = {
        { 301, 76, (200.0 - 200.0 * 301 / 76) / 2, 0, 200.0 * 301 / 76, 200 },
        { 76, 301, 0, (200.0 - 200.0 * 301 / 76) / 2, 200, 200.0 * 301 / 76 },
        { 301, 301, 0, 0, 200, 200 },
        { 0, 0, 0, 0, 0, 0 },
    };
    for (const auto& c : covers)
    {
        const auto r = SxCustomImageComponent::thumbnailCoverRect (c.w, c.h);
        EXPECT_DOUBLE_EQ (r.getX(), c.x) << c.w << " x " << c.h;
        EXPECT_DOUBLE_EQ (r.getY(), c.y);
        EXPECT_DOUBLE_EQ (r.getWidth(), c.dw);
        EXPECT_DOUBLE_EQ (r.getHeight(), c.dh);
    }
}

TEST_F (CustomImageTest, BuildsTheRowWithItsTitleAndAddPicture)
{
    EXPECT_TRUE (slot->getName().isEmpty());
    // The width of 256 comes from the column set up by the fixture. The title ends at 36 + 150 =
    // 186, clear of the image button that starts at 201 and stops 5 pixels short of the right
    // edge.
    EXPECT_EQ (slot->getBounds(), juce::Rectangle<int> (0, 0, 256, 60));
    EXPECT_EQ (slot->getTitleLabel()->getName(), "SxLabelColorPickerLabel");
    EXPECT_EQ (slot->getTitleLabel()->getText(), "Source Image");
    EXPECT_EQ (slot->getTitleLabel()->getBounds(), juce::Rectangle<int> (256 - 220, 25, 150, 23));
    EXPECT_EQ (slot->getImageButton()->getBounds(), juce::Rectangle<int> (201, 10, 50, 50));
    // A width of 116 identifies the add-image picture throughout these tests, since a loaded
    // thumbnail is 200 wide.
    EXPECT_EQ (slot->getImageButton()->getNormalImage().getWidth(), 116);
    EXPECT_FALSE (slot->getHasImage());
    EXPECT_EQ (slot->getCloseButton()->getParentComponent(), nullptr);
    EXPECT_FALSE (slot->getCloseButton()->isVisible());
}

TEST_F (CustomImageTest, AWidePictureShowsItsCentreAndReachesEveryListener)
{
    juce::StringArray log;
    Listener withPixels (true, "a:"), pathOnly (false, "b:");
    // One shared list, so the comparison below also proves that listeners are called in the order
    // they have in the slot's list.
    withPixels.log = pathOnly.log = &log;
    slot->listeners = { &withPixels, &pathOnly };

    const auto file = writePicture ("wide.png", 4000, 1000);
    slot->loadImageFile (file.getFullPathName(), true);

    EXPECT_EQ (log, juce::StringArray ({ "a:changed 4000x1000 wide.png", "b:changed null wide.png" }));
    // The pixel read is column 2000, row 500, inside the green band. It also checks that the
    // buffer handed to listeners uses the byte order of the colour constants.
    EXPECT_EQ (withPixels.centre, green);
    EXPECT_TRUE (slot->getHasImage());

    // Only the green middle quarter is in the square thumbnail.
    const auto thumb = slot->getImageButton()->getNormalImage();
    EXPECT_EQ (thumb.getWidth(), 200);
    EXPECT_EQ (thumb.getHeight(), 200);
    // Scaled to about 792 pixels and shifted left by 296, the green band covers roughly x = 1 to
    // 199 of the thumbnail. The outer samples at 5 and 194 keep away from the blended edges but
    // would still catch a picture that is squeezed or off centre.
    for (int x : { 5, 100, 194 })
        EXPECT_EQ (thumbnailPixel (x, 100), green) << x;

    // A tall picture: the middle rows. Without notify nobody is told.
    const auto tallFile = folder.getChildFile ("tall.png");
    {
        // Blue fills rows 1500 to 2499 of 4000, the same middle quarter turned upright. The
        // enclosing block closes the stream, so the file is complete before it is loaded.
        juce::Image tall (juce::Image::ARGB, 1000, 4000, true);
        juce::Graphics g (tall);
        g.fillAll (juce::Colours::red);
        g.setColour (juce::Colours::blue);
        g.fillRect (0, 1500, 1000, 1000);
        juce::FileOutputStream out (tallFile);
        juce::PNGImageFormat().writeImageToStream (tall, out);
    }
    log.clear();
    // The false only silences the listeners; the thumbnail is replaced all the same, as the blue
    // samples show.
    slot->loadImageFile (tallFile.getFullPathName(), false);
    EXPECT_TRUE (log.isEmpty());
    for (int y : { 5, 100, 194 })
        EXPECT_EQ (thumbnailPixel (100, y), blue) << y;
}

TEST_F (CustomImageTest, AFileThatCannotBeUsedChangesNothingAndSaysSo)
{
    Listener withPixels (true), pathOnly (false);
    slot->listeners = { &withPixels, &pathOnly };

    const auto good = writePicture ("good.png", 40, 40, 0.0f, 1.0f); // all green
    slot->loadImageFile (good.getFullPathName(), true);
    // Empties both logs after the good load, so that any entry found later must come from a
    // refused file.
    withPixels.ownLog.clear();
    pathOnly.ownLog.clear();

    // Five ways to fail: a file with no bytes, one whose content does not match its extension, a
    // path that does not exist, a relative path and an empty path. Later checks use the entries by
    // index, so keep the first two in place.
    const juce::String bad[] = {
        writeBytes ("empty.png", {}).getFullPathName(),
        writeBytes ("text.jpg", "not a picture at all").getFullPathName(),
        folder.getChildFile ("missing.png").getFullPathName(),
        "relative/picture.png",
        {},
    };
    for (const auto& path : bad)
    {
        slot->loadImageFile (path, true);
        EXPECT_EQ (countAlerts(), 1) << path;
        // Must run in each round, otherwise the next path would find two alerts and the exact
        // count above would fail.
        closeAlerts();
        EXPECT_TRUE (withPixels.ownLog.isEmpty()) << path;
        EXPECT_TRUE (pathOnly.ownLog.isEmpty()) << path;
        EXPECT_TRUE (slot->getHasImage());
        EXPECT_EQ (thumbnailPixel (100, 100), green); // the previous picture stays
    }

    // From the empty slot: still empty, still the add-image picture.
    slot->clearImage();
    slot->loadImageFile (bad[1], true);
    closeAlerts();
    EXPECT_FALSE (slot->getHasImage());
    EXPECT_EQ (slot->getImageButton()->getNormalImage().getWidth(), 116);

    // A listener wanting only paths still has the empty file refused.
    slot->listeners = { &pathOnly };
    pathOnly.ownLog.clear();
    // Having no use for pixels does not let a listener skip the check: the file must still decode
    // before its path is reported.
    slot->loadImageFile (bad[0], true);
    EXPECT_EQ (countAlerts(), 1);
    EXPECT_TRUE (pathOnly.ownLog.isEmpty());
}

TEST_F (CustomImageTest, WithoutListenersThePictureIsStillShown)
{
    // Notification is requested with nobody in the list, so decoding for the thumbnail must not
    // depend on a listener asking for pixels.
    slot->loadImageFile (writePicture ("alone.png", 60, 60, 0.0f, 1.0f).getFullPathName(), true);
    EXPECT_TRUE (slot->getHasImage());
    EXPECT_EQ (thumbnailPixel (100, 100), green);
}

TEST_F (CustomImageTest, AnEmptyPictureAsThumbnailPutsTheAddPictureBack)
{
    SxImageRgbaBytes empty;
    // One side of zero is enough to count as empty, even though the other is 30.
    SxImageRgbaBytes flat (0, 30);
    for (auto* p : { &empty, &flat })
    {
        slot->showThumbnail (p);
        EXPECT_FALSE (slot->getHasImage());
        EXPECT_EQ (slot->getImageButton()->getNormalImage().getWidth(), 116);
    }
}

TEST_F (CustomImageTest, DropRules)
{
    struct Case { juce::StringArray files; bool interested; };
    // Interest goes by the file name's extension in upper, lower or mixed case, and one match
    // anywhere in the list is enough. An empty list is refused.
    const Case cases[] = {
        { { "/p/photo.bmp" }, true },          // the open panel does not offer BMP, a drop takes it
        { { "/p/PHOTO.JPG" }, true },
        { { "/p/a.jpeg" }, true },
        { { "/p/a.Tif" }, true },
        { { "/p/a.tiff" }, true },
        { { "/p/a.nef" }, true },
        { { "/p/a.cr2" }, true },
        { { "/p/a.psd" }, true },
        { { "/p/a.png" }, true },
        { { "/p/a.gif" }, false },
        { { "/p/a.jp2" }, false },
        { { "/p/notes.txt", "/p/b.png" }, true }, // one image among them is enough
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (slot->isInterestedInFileDrag (c.files), c.interested) << c.files.joinIntoString (",");

    Listener l;
    slot->listeners = { &l };

    // Only the first file is loaded, even when only a later one is a picture.
    const auto picture = writePicture ("second.png", 20, 20);
    const auto notes = writeBytes ("notes.txt", "hello");
    // Being interested and loading follow different rules: the list as a whole would be accepted,
    // yet only its first entry is tried. Here that is the text file, so one alert appears and
    // second.png is not loaded in its place.
    slot->filesDropped ({ notes.getFullPathName(), picture.getFullPathName() }, 5, 5);
    EXPECT_TRUE (l.ownLog.isEmpty());
    EXPECT_EQ (countAlerts(), 1);
    closeAlerts();

    const auto other = writePicture ("first.png", 30, 10);
    slot->filesDropped ({ other.getFullPathName(), picture.getFullPathName() }, 0, 0);
    EXPECT_EQ (l.ownLog, juce::StringArray ("changed 30x10 first.png"));
}

TEST_F (CustomImageTest, TheOpenPanelLoadsTheChoiceOrReportsTheCancel)
{
    const auto picture = writePicture ("chosen.png", 64, 32);
    juce::File answer;
    juce::StringArray patterns;
    // The lambda captures by reference, so assigning to answer later changes what the next opening
    // returns. A default File, as answer is at first, stands for a cancelled panel.
    setImageOpenPanel ([&] (const juce::File&, const juce::String& p) {
        patterns.add (p);
        return answer;
    });

    juce::StringArray log;
    Listener first (true, "1:"), second (false, "2:");
    first.log = second.log = &log;
    slot->listeners = { &first, &second };

    // A click on the image button opens the panel; a cancel reaches every listener in order.
    slot->buttonClicked (slot->getImageButton());
    EXPECT_EQ (log, juce::StringArray ({ "1:cancelled", "2:cancelled" }));
    EXPECT_FALSE (slot->getHasImage());
    // ASSERT ends the test here on a wrong count, so patterns[0] below is read only if it exists.
    ASSERT_EQ (patterns.size(), 1);
    EXPECT_TRUE (patterns[0].contains ("*.psd"));

    log.clear();
    answer = picture;
    slot->chooseImage();
    EXPECT_EQ (log, juce::StringArray ({ "1:changed 64x32 chosen.png", "2:changed null chosen.png" }));
    EXPECT_TRUE (slot->getHasImage());
    // Choosing a file moves the next starting folder to the one that contains it.
    EXPECT_EQ (getImageOpenPanelStartFolder(), folder); // remembered as "LastDirectory"
}

TEST_F (CustomImageTest, RemovingThePictureTellsEveryListener)
{
    juce::StringArray log;
    Listener a (true, "a:"), b (false, "b:");
    a.log = b.log = &log;
    slot->listeners = { &a, &b };
    slot->loadImageFile (writePicture ("p.png", 20, 20).getFullPathName(), true);
    log.clear();

    // The slot never shows its close button, but its removal path works.
    slot->buttonClicked (slot->getCloseButton());
    // Removal runs in two rounds: first every listener hears "removed", then every listener gets a
    // change with a null image and an empty path. That includes the one that asked for pixels, so
    // a listener must be ready for null whatever it wants.
    EXPECT_EQ (log, juce::StringArray ({ "a:removed", "b:removed", "a:changed null ", "b:changed null " }));
    EXPECT_FALSE (slot->getHasImage());
    EXPECT_EQ (slot->getImageButton()->getNormalImage().getWidth(), 116);
}

TEST_F (CustomImageTest, ScaleToFillButtonCoversItsArea)
{
    struct Case { int iw, ih, bw, bh; juce::Rectangle<int> expected; };
    // The larger of the two scale factors wins and the overhang is split evenly. A 3 x 2 picture
    // in 10 x 20 has factors 3.33 and 10, so it becomes 30 x 20 at x = (10 - 30) / 2 = -10. For 30
    // x 20 in 31 x 20 the height is 20.67, rounded to 21, and the offset of -0.5 ends up as 0.
    const Case cases[] = {
        { 100, 100, 100, 50, { 0, -25, 100, 100 } },
        { 100, 50, 100, 100, { -50, 0, 200, 100 } },
        { 100, 100, 100, 100, { 0, 0, 100, 100 } },
        { 30, 20, 31, 20, { 0, 0, 31, 21 } },   // heights rounded to the nearest pixel
        { 3, 2, 10, 20, { -10, 0, 30, 20 } },
        { 0, 10, 40, 20, { 0, 0, 40, 20 } },     // an empty picture: the button's own area
    };
    for (const auto& c : cases)
        EXPECT_EQ (SxScaleToFillImageButton::coverBounds (c.iw, c.ih, c.bw, c.bh), c.expected)
            << c.iw << "x" << c.ih << " in " << c.bw << "x" << c.bh;

    // Painted: a 100 x 100 picture, red over blue, in a 100 x 50 button shows rows 25 to 74.
    juce::Image picture (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (picture);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 100, 50);
        g.setColour (juce::Colours::blue);
        g.fillRect (0, 50, 100, 50);
    }
    SxScaleToFillImageButton button ("thumb");
    const auto none = juce::Colours::transparentBlack;
    // The first flag keeps the button from taking the picture's size; the third asks for
    // proportions to be kept, which leads to covering instead of stretching.
    button.setImages (false, true, true, picture, 1.0f, none, picture, 1.0f, none, picture, 1.0f, none);
    button.setSize (100, 50);
    // Painting is what updates getLastImageBounds, so a snapshot has to come before each check of
    // it, even where the image returned is not used.
    const auto shot = sx::test::snapshot (button);
    EXPECT_EQ (button.getLastImageBounds(), juce::Rectangle<int> (0, -25, 100, 100));
    // The picture is drawn 25 rows higher, so button row y shows picture row y + 25: row 24 shows
    // 49, the last but one red row, and row 26 shows 51, just inside the blue.
    EXPECT_EQ (shot.getPixelAt (50, 1), juce::Colours::red);
    EXPECT_EQ (shot.getPixelAt (50, 24), juce::Colours::red);
    EXPECT_EQ (shot.getPixelAt (50, 26), juce::Colours::blue);
    EXPECT_EQ (shot.getPixelAt (50, 48), juce::Colours::blue);

    // Stretched when proportions are not kept.
    button.setImages (false, true, false, picture, 1.0f, none, picture, 1.0f, none, picture, 1.0f, none);
    sx::test::snapshot (button);
    EXPECT_EQ (button.getLastImageBounds(), juce::Rectangle<int> (0, 0, 100, 50));

    // Declines drops unless told otherwise.
    EXPECT_FALSE (button.isInterestedInFileDrag ({ "/p/a.png" }));
    button.acceptsDrops = true;
    // Once drops are accepted, the slot serves as the target, and the extension rules tested in
    // DropRules apply to the button too. The slot belongs to the fixture and so outlives this
    // local button.
    button.dropTarget = slot.get();
    EXPECT_TRUE (button.isInterestedInFileDrag ({ "/p/a.png" }));
    EXPECT_FALSE (button.isInterestedInFileDrag ({ "/p/a.txt" }));
}
