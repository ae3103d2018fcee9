/*
 * Exercises the preset lists as a whole: how file names sort, how favourites are stored, where
 * thumbnails go, which picture each one shows, and how clicks, long presses, stars, deletion and
 * hovering behave. The fixture supplies a preset root, a main object with settings and flags, and
 * an owner that records clicks and changes. A typical case writes files and settings first, then
 * constructs a list, gives it bounds and calls reload, which builds the thumbnails from both.
 * Timer and mouse handlers are called directly, so the cases need no real waiting or input.
 */
#include "core/SxImageRgbaBytes.h"
#include "panels/presets/PresetFileOrder.h"
#include "panels/presets/PresetImageButtonHoverOverComponent.h"
#include "panels/presets/PresetImageListButton.h"
#include "panels/presets/PresetImageListCategory.h"
#include "tests/kit/KitTestEvents.h"
#include "tests/panels/PresetListFixture.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/WhiteTurquoiseThickBorderComponent.h"
#include "ui/kit/layout/SxScroller.h"

#include <random>

using namespace presettest;

TEST (PresetFileOrder, NamesCompareByDigitRunsSignedBytesAndLength)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    // Digit runs count as numbers without their leading zeros, so 007 equals 7 and the letter
    // after them decides. The long runs do not fit a 64-bit integer, yet a number of 30 digits
    // must still sort below one of 31.
    const Case cases[] = {
        { "Preset 2.pre", "Preset 10.pre", -1 },
        { "a1.pre", "ab.pre", -1 },
        { "ABC.pre", "abc.pre", 0 },
        { "abc.pre", "abc.prel", -1 },
        { "a007.pre", "a7.pre", 0 },
        { "a007b.pre", "a7a.pre", 1 },
        { "\xc3\xa9.pre", "a.pre", -1 }, // "é": bytes above 127 are negative
        { "x123456789012345678901234567890.pre", "x1234567890123456789012345678901.pre", -1 },
        { "x9999999999999999999999999999999.pre", "x1000000000000000000000000000000.pre", 1 },
        { "x000000000000000000000000000000000001", "x2", -1 },
        { "", "a", -1 },
    };
    for (auto& c : cases)
    {
        const int r = PresetFileOrder::compareNames (juce::String::fromUTF8 (c.a), juce::String::fromUTF8 (c.b));
        // Only the sign is compared, so the size of the result does not matter. The swapped call
        // below must give the opposite sign.
        EXPECT_EQ ((r > 0) - (r < 0), c.expected) << c.a << " vs " << c.b;
        const int back = PresetFileOrder::compareNames (juce::String::fromUTF8 (c.b), juce::String::fromUTF8 (c.a));
        EXPECT_EQ ((back > 0) - (back < 0), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST (PresetFileOrder, RandomNamesGiveAStrictWeakOrdering)
{
    // The fixed seed gives the same 60 names on every run, so a failure can be repeated.
    std::mt19937 rng (7);
    // Zero is listed twice to make runs with leading zeros more likely. Mixed case and such runs
    // can give names that compare equal without being identical.
    const char alphabet[] = { 'a', 'B', '0', '0', '1', '9', ' ', '.', '\xc3', '\xa9', 'z' };
    std::vector<juce::String> names;
    for (int i = 0; i < 60; ++i)
    {
        std::string s;
        const int n = (int) (rng() % 7);
        for (int k = 0; k < n; ++k)
        {
            const char c = alphabet[rng() % sizeof (alphabet)];
            // \xc3 brings its second byte along and a lone \xa9 is dropped, so the string stays
            // valid UTF-8. A name can therefore come out shorter than n, or empty.
            if (c == '\xc3')
                s += "\xc3\xa9";
            else if (c != '\xa9')
                s += c;
        }
        names.push_back (juce::String::fromUTF8 (s.c_str()));
    }
    // Sorting with std::sort is undefined unless the comparison is a strict weak ordering. The
    // loops check its rules on all 60 * 60 * 60 triples, including a name paired with itself.
    auto less = [] (const juce::String& a, const juce::String& b) { return PresetFileOrder::compareNames (a, b) < 0; };
    for (auto& a : names)
    {
        EXPECT_FALSE (less (a, a));
        for (auto& b : names)
        {
            if (less (a, b))
            {
                EXPECT_FALSE (less (b, a));
            }
            for (auto& c : names)
            {
                if (less (a, b) && less (b, c))
                {
                    EXPECT_TRUE (less (a, c)) << a << " " << b << " " << c;
                }
                // Two names count as equal when neither is less, as with a007.pre and a7.pre. This
                // relation must be transitive too, or equal names would not form clear groups in a
                // sorted list.
                const bool eqAB = ! less (a, b) && ! less (b, a), eqBC = ! less (b, c) && ! less (c, b);
                if (eqAB && eqBC)
                {
                    EXPECT_TRUE (! less (a, c) && ! less (c, a));
                }
            }
        }
    }
}

TEST_F (PresetListTest, FavouritesParseFormatAndMatchExactly)
{
    struct Case
    {
        const char* stored;
        std::vector<juce::String> entries;
    };
    // An entry counts only if a semicolon ends it, so "A;B" loses B. Empty entries are skipped.
    const Case cases[] = {
        { "A;B;", { "A", "B" } },
        { "A;B", { "A" } },
        { ";;A;", { "A" } },
        { "Foo;Foo 2;", { "Foo", "Foo 2" } },
        { "", {} },
    };
    for (auto& c : cases)
        EXPECT_EQ (PresetImageList::parseFavourites (c.stored), c.entries) << c.stored;
    EXPECT_EQ (PresetImageList::formatFavourites ({ "A", "B" }), "A;B;");

    // The setting is written before the list is constructed, because no reload follows. A path
    // matches by its file name without folder and extension, case-sensitively and as a whole, so
    // Foo does not cover "Foo 2".
    main.getUserSettings()->setValue ("presetFavString", "Vintage;Foo;");
    PresetImageList list ("presetImageList");
    EXPECT_TRUE (list.isFavourite ("/x/Vintage.pre"));
    EXPECT_FALSE (list.isFavourite ("/x/vintage.pre"));
    EXPECT_FALSE (list.isFavourite ("/x/Foo 2.pre"));
    // Saving what was read must keep the closing semicolon, or Foo would be dropped at the next
    // parse.
    list.saveFavourites();
    EXPECT_EQ (main.getUserSettings()->getValue ("presetFavString"), "Vintage;Foo;");
}

TEST_F (PresetListTest, StripGeometryCaptionsAndCentring)
{
    // Created out of order, so "a" on the first button below shows that the list sorts them.
    for (auto name : { "c.pre", "a.pre", "b.pre" })
        preset ("presetImageList", name);
    PresetImageList list ("presetImageList");
    list.setBounds (0, 0, 308, 128);
    list.reload();

    EXPECT_EQ (list.getThumbnailSize(), 76.0f);
    ASSERT_NE (list.getContent(), nullptr);
    // A left margin of 5, then three steps of 76 + 5: 5 + 3 * 81 = 248.
    EXPECT_EQ (list.getContent()->getWidth(), 248);
    ASSERT_EQ (list.getThumbnailButtons().size(), 3u);
    const int xs[] = { 5, 86, 167 };
    for (int i = 0; i < 3; ++i)
    {
        auto* b = list.getThumbnailButtons()[(size_t) i];
        EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (xs[i], 5, 76, 76));
        EXPECT_EQ (b->captionLabel->getBounds().getCentre().y, 100);
        // Checks both sizes in one number: 85 wide and 39 high give 8539.
        EXPECT_EQ (b->captionLabel->getBounds().getWidth() * 100 + b->captionLabel->getHeight(), 8539);
    }
    EXPECT_EQ (list.getThumbnailButtons()[0]->captionLabel->getText(), "a");
    // Exactly 308 wide: not centred; wider: centred.
    EXPECT_EQ (list.getScroller()->getBounds(), juce::Rectangle<int> (0, 0, 308, 128));
    list.setBounds (0, 0, 400, 128);
    // The scroller shrinks to the content's width and sits at (400 - 248) / 2 = 76. setBounds
    // alone does this, without a reload.
    EXPECT_EQ (list.getScroller()->getBounds(), juce::Rectangle<int> (76, 0, 248, 128));

    // Too low for a thumbnail: one pixel, nothing breaks.
    list.setBounds (0, 0, 400, 40);
    list.reload();
    EXPECT_EQ (list.getThumbnailSize(), 1.0f);
}

TEST_F (PresetListTest, GridGeometryPutsFavouritesFirst)
{
    for (int i = 1; i <= 8; ++i)
        preset ("presetImageList", "p" + juce::String (i) + ".pre");
    // By name p8 would come last, so its place at the front can only come from being a favourite.
    main.getUserSettings()->setValue ("presetFavString", "p8;");
    PresetImageList list ("presetImageList");
    list.setBounds (0, 0, 600, 300);
    list.gridMode = true;
    list.reload();

    EXPECT_EQ (list.getThumbnailSize(), 76.0f);
    auto& buttons = list.getThumbnailButtons();
    ASSERT_EQ (buttons.size(), 8u);
    EXPECT_EQ (buttons[0]->presetPath.fromLastOccurrenceOf ("/", false, false), "p8.pre");
    // 600 holds 6 columns of 76 with a gap of (600 - 456 - 10) / 7 = 19 in whole pixels. The step
    // is thus 95, and the seventh button starts the second row at 5 + 115 = 120.
    EXPECT_EQ (buttons[0]->getPosition(), juce::Point<int> (19, 5));
    EXPECT_EQ (buttons[1]->getPosition(), juce::Point<int> (19 + 95, 5));
    EXPECT_EQ (buttons[6]->getPosition(), juce::Point<int> (19, 120));
    EXPECT_EQ (list.getContent()->getBounds(), juce::Rectangle<int> (0, 0, 590, 2 * 115 + 5));

    list.gridReferenceHeight = 80;
    list.reload();
    EXPECT_EQ (list.getThumbnailSize(), 40.0f);
    // 10 columns of step 56 in 600: gap (600 - 400 - 10) / 11 = 17.
    EXPECT_EQ (buttons.size(), 8u);
    // The thumbnail's 40 plus the gap of 17.
    EXPECT_EQ (list.getThumbnailButtons()[1]->getX() - list.getThumbnailButtons()[0]->getX(), 57);
    // A row is the thumbnail size plus 39: 40 + 39 = 79 here and 76 + 39 = 115 below.
    EXPECT_EQ (PresetImageList::gridRowHeight (80), 79);
    EXPECT_EQ (PresetImageList::gridRowHeight (128), 115);
}

TEST_F (PresetListTest, PictureSourcesAndVer3Faults)
{
    // Red marks the embedded picture and blue the preview file, so the centre colour tells which
    // source was used. JPEG is lossy, hence near and not an exact comparison.
    const auto red = jpegBytes (juce::Colours::red), blue = jpegBytes (juce::Colours::blue);
    auto folder = root.getChildFile ("presetImageList");
    // A same-folder preview beats the embedded one.
    writeVer3 (folder.getChildFile ("both.pre"), red);
    folder.getChildFile ("both.jpg").replaceWithData (blue.getData(), blue.getSize());
    writeVer3 (folder.getChildFile ("embedded.pre"), red);
    // Another folder's same-named preview is not this preset's.
    writeVer3 (folder.getChildFile ("elsewhere.pre"), red);
    root.getChildFile ("elsewhere.jpg").replaceWithData (blue.getData(), blue.getSize());
    // A broken preview falls back to the embedded JPEG.
    writeVer3 (folder.getChildFile ("broken.pre"), red);
    folder.getChildFile ("broken.jpg").replaceWithText ("not a picture");

    // loadPicture gets previews from several folders in one list, so matching by name alone would
    // give elsewhere.pre the blue picture from the folder above.
    const juce::StringArray previews { folder.getChildFile ("both.jpg").getFullPathName(),
                                       root.getChildFile ("elsewhere.jpg").getFullPathName(),
                                       folder.getChildFile ("broken.jpg").getFullPathName() };
    EXPECT_TRUE (near (centreColour (PresetImageList::loadPicture (folder.getChildFile ("both.pre").getFullPathName(), previews)), juce::Colours::blue));
    for (auto name : { "embedded.pre", "elsewhere.pre", "broken.pre" })
        EXPECT_TRUE (near (centreColour (PresetImageList::loadPicture (folder.getChildFile (name).getFullPathName(), previews)), juce::Colours::red)) << name;

    struct Fault
    {
        const char* name;
        juce::int64 offset, length;
        bool truncate;
    };
    const juce::int64 size = (juce::int64) red.getSize();
    // The picture starts at byte 20, so the file ends at 20 + size. The rows break these bounds
    // one at a time, and the last one cuts the JPEG data. The huge length plus 20 overflows a
    // signed 32-bit sum, so a bounds check in that width would miss it.
    const Fault faults[] = {
        { "offset past end", 20 + size + 1, 4, false },
        { "offset inside header", 4, size, false },
        { "length past end", 20, size + 1, false },
        { "huge length", 20, 0x7fffffff, false },
        { "negative offset", -2, size, false },
        { "zero length", 20, 0, false },
        { "truncated jpeg", 20, size / 2, true },
    };
    for (auto& f : faults)
    {
        auto file = folder.getChildFile ("fault.pre");
        if (f.truncate)
        {
            // A picture that starts properly but ends early must give no image at all, not a
            // partly filled one.
            juce::MemoryBlock half (red.getData(), red.getSize() / 2);
            writeVer3 (file, half);
        }
        else
        {
            // -2 is passed as its 32-bit pattern 0xfffffffe. Read as signed it is negative, read
            // as unsigned it lies far past the end; either way no picture may result.
            writeVer3 (file, red, f.offset == -2 ? 0xfffffffe : f.offset, f.length);
        }
        EXPECT_FALSE (PresetImageList::readEmbeddedPreview (file).isValid()) << f.name;
    }
    EXPECT_FALSE (PresetImageList::readEmbeddedPreview (folder.getChildFile ("missing.pre")).isValid());

    // A rendered preview wins, also when its path differs in case only.
    folder.getChildFile ("fault.pre").deleteFile();
    PresetImageList list ("presetImageList");
    list.setBounds (0, 0, 600, 128);
    list.reload();
    juce::Image greenImage (juce::Image::ARGB, 8, 8, true);
    greenImage.clear (greenImage.getBounds(), juce::Colours::lime);
    SxImageRgbaBytes green (greenImage);
    // Lime differs from the red embedded picture and from the blue preview, so it can only come
    // from this call.
    list.setRenderedThumbnail (folder.getChildFile ("BOTH.pre").getFullPathName(), green);
    PresetImageListButton* both = nullptr;
    for (auto* b : list.getThumbnailButtons())
        if (b->presetPath.endsWith ("both.pre"))
            both = b;
    ASSERT_NE (both, nullptr);
    EXPECT_TRUE (near (centreColour (both->getNormalImage()), juce::Colours::lime));
    list.reload(); // the cache survives a reload
    // Looks the button up again: reload replaces the thumbnails, so the pointer in both must not
    // be used any more.
    for (auto* b : list.getThumbnailButtons())
        if (b->presetPath.endsWith ("both.pre"))
        {
            EXPECT_TRUE (near (centreColour (b->getNormalImage()), juce::Colours::lime));
        }
    EXPECT_EQ (list.getRenderedThumbnailCount(), 1);
}

namespace
{
// Looks only at the component's own flag, not at whether its children take clicks.
bool takesClicks (juce::Component* c)
{
    bool self = false, children = false;
    c->getInterceptsMouseClicks (self, children);
    return self;
}

// Sends the event to the thumbnail first, then to the list with the thumbnail as its originator.
// JUCE serves a component and its mouse listeners in this order.
void press (PresetImageList& list, juce::Component& target, juce::Point<float> at = { 10, 10 })
{
    target.mouseDown (kittest::mouseAt (target, at, 0, at));
    list.mouseDown (kittest::mouseAt (list, at, 0, at, &target));
}

// from is where the press began, so a release can be placed elsewhere, as at the end of a drag.
void release (PresetImageList& list, juce::Component& target, juce::Point<float> at = { 10, 10 },
              juce::Point<float> from = { 10, 10 })
{
    target.mouseUp (kittest::mouseAt (target, at, 10, from));
    list.mouseUp (kittest::mouseAt (list, at, 10, from, &target));
}
} // namespace

TEST_F (PresetListTest, ClickLongPressAndDrag)
{
    for (auto name : { "a.pre", "b.pre" })
        preset ("presetImageList", name);
    PresetImageList list ("presetImageList");
    list.callback = &owner;
    list.setBounds (0, 0, 600, 128);
    list.reload();
    main.viewShowsImage = true;
    auto& a = *list.getThumbnailButtons()[0];

    press (list, a);
    release (list, a);
    ASSERT_EQ (owner.clicked.size(), 1);
    EXPECT_TRUE (owner.clicked[0].endsWith ("a.pre"));
    EXPECT_EQ (list.getSelectedPath(), owner.clicked[0]);
    EXPECT_TRUE (list.getHighlight()->isVisible());

    // Without a photo the long press does nothing; the release clicks.
    press (list, a);
    // Calls the long-press timer directly instead of holding the button down. viewShowsImage alone
    // is not enough for edit mode; main.sourceImage has to be set as well.
    list.timerCallback (PresetImageList::longPressTimerId);
    EXPECT_FALSE (list.isInEditMode());
    release (list, a);
    EXPECT_EQ (owner.clicked.size(), 2);

    // A drag of more than 8 pixels never clicks.
    press (list, a);
    // From x = 10 to 19 is 9 pixels, one more than the limit.
    list.mouseDrag (kittest::mouseAt (list, { 19, 10 }, 5, { 10, 10 }, &a));
    release (list, a, { 19, 10 });
    EXPECT_EQ (owner.clicked.size(), 2);

    // With a photo: edit mode, a modal overlay, and the release does not click.
    SxImageRgbaBytes photo (4, 4);
    main.sourceImage = &photo;
    press (list, a);
    list.timerCallback (PresetImageList::longPressTimerId);
    EXPECT_TRUE (list.isInEditMode());
    EXPECT_TRUE (main.shownOverlays.contains (&list));
    // This release ends the long press. If it counted as a click, entering edit mode would also
    // select the preset.
    release (list, a);
    EXPECT_EQ (owner.clicked.size(), 2);
    for (auto* d : list.getDeleteButtons())
        EXPECT_TRUE (d->isVisible() && takesClicks (d));
    // A click elsewhere leaves edit mode.
    list.inputAttemptWhenModal();
    EXPECT_FALSE (list.isInEditMode());
    EXPECT_TRUE (main.dismissedOverlays.contains (&list));
    // main outlives the local photo, so the pointer is cleared before photo goes out of scope.
    main.sourceImage = nullptr;
}

TEST_F (PresetListTest, StarsResortAndDeleteOnlyMode)
{
    for (auto name : { "a.pre", "b.pre", "c.pre" })
        preset ("presetImageList", name);
    SxImageRgbaBytes photo (4, 4);
    main.sourceImage = &photo;
    PresetImageList list ("presetImageList");
    list.callback = &owner;
    list.setBounds (0, 0, 600, 128);
    list.reload();

    // Outside edit mode a star does nothing.
    list.buttonClicked (list.getFavouriteButtons()[2]);
    EXPECT_TRUE (list.getFavourites().empty());

    list.toggleEditMode();
    // Edit mode was entered without a long press, so no mouse release follows. The flag is cleared
    // by hand so that the next click is not swallowed.
    list.swallowClick = false;
    list.buttonClicked (list.getFavouriteButtons()[2]);
    // The star stores the name without folder and extension, and the setting is written at once,
    // while edit mode is still on.
    EXPECT_EQ (list.getFavourites(), std::vector<juce::String> { "c" });
    EXPECT_EQ (main.getUserSettings()->getValue ("presetFavString"), "c;");
    EXPECT_EQ (list.getFavouriteButtons()[2]->getNormalImage(), SxKitArtwork::get ("presetStarOn.png"));
    // No reorder at once, nor on leaving; 350 ms later (timer 200) it does.
    EXPECT_TRUE (list.getThumbnailButtons()[0]->presetPath.endsWith ("a.pre"));
    list.toggleEditMode();
    EXPECT_TRUE (list.isTimerRunning (PresetImageList::resortTimerId));
    EXPECT_EQ (list.getTimerInterval (PresetImageList::resortTimerId), 350);
    EXPECT_TRUE (list.getThumbnailButtons()[0]->presetPath.endsWith ("a.pre"));
    // Runs the delayed resort now: a, b, c becomes c, a, b. An index means a different preset
    // after this call.
    list.timerCallback (PresetImageList::resortTimerId);
    EXPECT_TRUE (list.getThumbnailButtons()[0]->presetPath.endsWith ("c.pre"));
    // The favourite's star stays shown outside edit mode, the others do not.
    // (buttons are in placement order now: c first)
    EXPECT_EQ (list.getFavouriteButtons()[0]->getAlpha(), 1.0f);
    EXPECT_EQ (list.getFavouriteButtons()[2]->getAlpha(), 0.0f);
    // Shown does not mean clickable: outside edit mode even a favourite's star takes no clicks.
    EXPECT_FALSE (takesClicks (list.getFavouriteButtons()[0]));

    // The panel's delete button: edit mode without stars, cleared on leaving.
    list.deleteOnly = true;
    list.toggleEditMode();
    for (auto* s : list.getFavouriteButtons())
        EXPECT_FALSE (takesClicks (s));
    EXPECT_EQ (list.getFavouriteButtons()[1]->getAlpha(), 0.0f);
    list.swallowClick = false;
    // Index 1 is a.pre after the resort. Even a direct call for its star adds nothing, so c stays
    // the one favourite and the rule does not rest on the star being hidden.
    list.buttonClicked (list.getFavouriteButtons()[1]);
    EXPECT_EQ (list.getFavourites().size(), 1u);
    list.toggleEditMode();
    EXPECT_FALSE (list.deleteOnly);
    main.sourceImage = nullptr;
}

TEST_F (PresetListTest, DeletingRemovesOnlyItsOwnFiles)
{
    auto folder = root.getChildFile ("presetImageList");
    for (auto name : { "a.pre", "b.pre" })
        preset ("presetImageList", name);
    folder.getChildFile ("a.jpg").replaceWithText ("x");
    SxImageRgbaBytes photo (4, 4);
    main.sourceImage = &photo;
    PresetImageList list ("presetImageList");
    list.callback = &owner;
    list.setBounds (0, 0, 600, 128);
    list.reload();

    // Without a photo nothing is deleted.
    main.sourceImage = nullptr;
    list.buttonClicked (list.getDeleteButtons()[0]);
    EXPECT_TRUE (folder.getChildFile ("a.pre").existsAsFile());
    main.sourceImage = &photo;

    // A button whose index lies outside the list: nothing.
    juce::ImageButton stray ("7");
    list.buttonClicked (&stray);
    EXPECT_TRUE (owner.changed.isEmpty() && owner.clicked.isEmpty());

    list.toggleEditMode();
    list.swallowClick = false;
    list.buttonClicked (list.getDeleteButtons()[0]);
    // The preset goes together with the preview of the same name beside it, and the owner is told
    // once.
    EXPECT_FALSE (folder.getChildFile ("a.pre").exists());
    EXPECT_FALSE (folder.getChildFile ("a.jpg").exists());
    EXPECT_TRUE (folder.getChildFile ("b.pre").existsAsFile());
    ASSERT_EQ (owner.changed.size(), 1);
    // The other stays, still in edit mode, its delete button visible and clickable.
    ASSERT_EQ (list.getThumbnailButtons().size(), 1u);
    EXPECT_TRUE (list.isInEditMode());
    EXPECT_EQ (list.getDeleteButtons()[0]->getAlpha(), 1.0f);
    EXPECT_TRUE (takesClicks (list.getDeleteButtons()[0]));

    // The last one: an empty list and the overlay dismissed.
    main.resetRecord();
    list.buttonClicked (list.getDeleteButtons()[0]);
    EXPECT_TRUE (list.getThumbnailButtons().empty());
    EXPECT_FALSE (list.isInEditMode());
    EXPECT_TRUE (main.dismissedOverlays.contains (&list));
    main.sourceImage = nullptr;
}

TEST_F (PresetListTest, UserFoldersListLayerPresetsWithBadgesAndKeepTheirPreviews)
{
    // With user folders on, the list joins the presets in the root with those in Layer_Presets:
    // X.pre, Y.prel and L.pre make 3.
    main.userPresetFolders = true;
    auto layers = main.getDataFolder().getChildFile ("Layer_Presets");
    layers.createDirectory();
    layers.getChildFile ("L.pre").replaceWithText ("x");
    // Named like X.pre but in the other folder, so deleting X.pre must leave it alone.
    layers.getChildFile ("X.jpg").replaceWithText ("x");
    preset ({}, "X.pre");
    preset ({}, "Y.prel");
    SxImageRgbaBytes photo (4, 4);
    main.sourceImage = &photo;
    PresetImageList list ("presetImageList");
    list.setBounds (0, 0, 600, 128);
    list.reload();
    ASSERT_EQ (list.getPresetPaths().size(), 3);
    EXPECT_EQ (list.getLayerBadges().size(), 2); // L.pre (layer folder) and Y.prel
    EXPECT_EQ (list.getAllPresetFiles().size(), 3);

    list.toggleEditMode();
    list.swallowClick = false;
    // The index is looked up by full path, so the case does not depend on how the two folders are
    // merged. The delete button is then found by that number, which is its name.
    const int x = list.getPresetPaths().indexOf (root.getChildFile ("X.pre").getFullPathName());
    ASSERT_GE (x, 0);
    juce::ImageButton* del = nullptr;
    for (auto* d : list.getDeleteButtons())
        if (d->getName() == juce::String (x))
            del = d;
    ASSERT_NE (del, nullptr);
    list.buttonClicked (del);
    EXPECT_FALSE (root.getChildFile ("X.pre").exists());
    EXPECT_TRUE (layers.getChildFile ("X.jpg").existsAsFile());
    main.userPresetFolders = false;
    main.sourceImage = nullptr;
    // Two presets remain, so edit mode is still on; this leaves it before the list is destroyed.
    list.toggleEditMode();
}

TEST_F (PresetListTest, OneHoverPopOverAtATime)
{
    for (auto name : { "a.pre", "b.pre" })
        preset ("presetImageList", name);
    PresetImageList list ("presetImageList");
    list.setBounds (0, 0, 600, 128);
    main.addAndMakeVisible (list);
    list.reload();
    auto& a = *list.getThumbnailButtons()[0];
    auto& b = *list.getThumbnailButtons()[1];
    auto event = [] (juce::Component& c) { return kittest::mouseAt (c, { 5, 5 }, 0, { 5, 5 }); };

    a.mouseEnter (event (a));
    // The call-out is asked for through the class and not through a button, since the thumbnails
    // share a single one.
    auto* boxA = PresetImageListButton::getCurrentHoverCallOut();
    ASSERT_NE (boxA, nullptr);
    EXPECT_EQ (a.getHoverComponent()->getName(), "hoverOverComponent");
    EXPECT_EQ (a.getHoverComponent()->getWidth(), 300);
    EXPECT_TRUE (a.isTimerRunning (PresetImageListButton::hoverTimerId));
    // a gets no mouseExit first, so opening the pop-over for b has to remove the one for a.
    b.mouseEnter (event (b));
    EXPECT_EQ (a.getHoverComponent(), nullptr);
    EXPECT_NE (b.getHoverComponent(), nullptr);

    // A swallowed release neither clicks nor closes.
    list.swallowClick = true;
    b.mouseUp (event (b));
    EXPECT_NE (PresetImageListButton::getCurrentHoverCallOut(), nullptr);
    list.swallowClick = false;
    // When the hover timer fires, the pop-over closes, even though the mouse has not left.
    b.timerCallback (PresetImageListButton::hoverTimerId);
    EXPECT_EQ (PresetImageListButton::getCurrentHoverCallOut(), nullptr);

    // The last i is 49, which is odd, so b is entered last and owns the one pop-over left. The
    // mouseExit below therefore goes to b.
    for (int i = 0; i < 50; ++i)
        (i % 2 == 0 ? a : b).mouseEnter (event (i % 2 == 0 ? a : b));
    int live = (a.getHoverComponent() != nullptr) + (b.getHoverComponent() != nullptr);
    EXPECT_EQ (live, 1);
    b.mouseExit (event (b));
    EXPECT_EQ (PresetImageListButton::getCurrentHoverCallOut(), nullptr);
    a.mouseEnter (event (a));
    // a and b refer to thumbnails that are gone after this call, so neither may be used below it.
    list.reload(); // the thumbnails go, and their pop-over with them
    EXPECT_EQ (PresetImageListButton::getCurrentHoverCallOut(), nullptr);
    main.removeChildComponent (&list);
}

TEST_F (PresetListTest, CategoryFolders)
{
    preset ("Portraits", "p.pre");
    preset ({}, "root.pre");
    preset ("Projects", "a.pre");
    preset ("Projects", "b.khp");
    // Differs from Projects only in case. The counts below need a case-sensitive file system,
    // where these are two folders.
    preset ("projects", "c.khp");
    preset ("Projects", "UPPER.PRE");
    PresetImageListCategory list ("Portraits");
    EXPECT_EQ (list.getPresetFolder ({}), root.getChildFile ("Portraits").getFullPathName() + "/");
    EXPECT_EQ (list.listPresetFiles ({}).size(), 1);
    list.folderName = {};
    EXPECT_EQ (list.getPresetFolder ({}), root.getFullPathName() + "/");
    // An empty folder name means the root itself. Only root.pre is counted, so sub-folders are not
    // searched.
    EXPECT_EQ (list.listPresetFiles ({}).size(), 1);
    list.folderName = "Missing";
    EXPECT_TRUE (list.listPresetFiles ({}).isEmpty());

    list.folderName = "Projects";
    // a.pre and UPPER.PRE count, as the extension is matched in either case. b.khp joins them only
    // once main.projects is set, which makes 3.
    EXPECT_EQ (list.listPresetFiles ({}).size(), 2);
    main.projects = true;
    EXPECT_EQ (list.listPresetFiles ({}).size(), 3);
    list.folderName = "projects";
    // Even with main.projects set, .khp files count only in a folder spelled exactly Projects, so
    // c.khp is not listed.
    EXPECT_EQ (list.listPresetFiles ({}).size(), 0);
    main.projects = false;
}
