// Placed items: the flat stored form against the document's photo size, and
// copying.
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"
#include "core/SxSmartPtr.h"
#include "tests/support/StatedResolution.h"
#include "tests/support/TestAppComponent.h"
#include "tools/SxFunItem.h"
#include "document/GenericAppDocument.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/layout/SxPanelComponent.h"

#include <gtest/gtest.h>

using sx::test::TestAppComponent;

namespace
{
// The orientation is 0.25 because that value is exact in binary, so a test can compare it after a
// save and load without allowing for rounding.
void place (SxFunItem& item, float cx, float cy, float w, float h)
{
    item.center = { cx, cy };
    item.size = { w, h };
    item.orientation = 0.25;
}
} // namespace

TEST (FunItem, SavesFlatKeysAndLoadsThemRescaledToTheCurrentPhoto)
{
    TestAppComponent app;
    SxImageRgbaBytes saved (2000, 1000), current (1000, 1000);

    // One save and load round: the photo present at saving, the photo present at loading, and the
    // geometry expected afterwards. A null pointer stands for no photo at that step.
    struct Case
    {
        SxImageRgbaBytes* savedOver;
        SxImageRgbaBytes* loadedOver;
        // Expected values in the current photo's pixels. First case: the ratios are 1000/2000 =
        // 0.5 and 1000/1000 = 1, so 0.5 is used. The centre (1000, 500) becomes (500, 250), and
        // the scaled photo is 500 high in 1000, so half the spare 500 adds 250 to y. The size 400
        // x 200 becomes 200 x 100.
        float cx, cy, w, h;
    };
    // Smaller ratio 0.5; the centre also moved to the middle of the spare height.
    const Case cases[] = {
        { &saved, &current, 500.0f, 250.0f + 250.0f, 200.0f, 100.0f },
        { &saved, &saved, 1000.0f, 500.0f, 400.0f, 200.0f },
        // Saved without a photo ("imageSize" 0), or loaded without one: unscaled.
        { nullptr, &current, 1000.0f, 500.0f, 400.0f, 200.0f },
        { &saved, nullptr, 1000.0f, 500.0f, 400.0f, 200.0f },
    };
    for (const auto& c : cases)
    {
        SxFunItem item;
        place (item, 1000.0f, 500.0f, 400.0f, 200.0f);
        item.isCurrentlyLocked = true;
        // The photo has to be set before saving, because the stored "imageSize" comes from it; it
        // is swapped before loading to bring in the second size.
        app.sourceImage = c.savedOver;
        juce::PropertySet set;
        item.saveToPropertySet (set, nullptr);
        EXPECT_FALSE (set.containsKey ("placementImageFileName"));
        // These keys are expected in every case, so the image size is written even when there was
        // no photo to take it from.
        for (auto* key : { "imageSize.x", "imageSize.y", "scaleX", "scaleY", "centerX", "centerY", "orientation",
                           "isCurrentlyLocked", "isFreeFormAspect" })
            EXPECT_TRUE (set.containsKey (key)) << key;

        app.sourceImage = c.loadedOver;
        SxFunItem loaded;
        // A stale name is planted here because the saved set has no image name key: loading must
        // clear the field, not leave it as it was.
        loaded.placementImageFileName = "old";
        loaded.loadFromPropertySet (set, nullptr);
        EXPECT_FLOAT_EQ (loaded.center.x, c.cx);
        EXPECT_FLOAT_EQ (loaded.center.y, c.cy);
        EXPECT_FLOAT_EQ (loaded.size.width, c.w);
        EXPECT_FLOAT_EQ (loaded.size.height, c.h);
        EXPECT_DOUBLE_EQ (loaded.orientation, 0.25);
        EXPECT_TRUE (loaded.isCurrentlyLocked);
        // The stored false must win here, since a set without this key loads the flag as true (see
        // the next test).
        EXPECT_FALSE (loaded.isFreeFormAspect);
        EXPECT_TRUE (loaded.placementImageFileName.isEmpty());
    }
    // Both images were declared after app and are destroyed before it, so the pointer is cleared
    // while they still exist.
    app.sourceImage = nullptr;
}

TEST (FunItem, MissingAndNonFiniteValuesLoadAsDefaults)
{
    TestAppComponent app;
    juce::PropertySet set;
    set.setValue ("placementImageFileName", "Texture06_t");
    set.setValue ("scaleX", "inf");
    set.setValue ("centerY", "nan");
    // A finite value next to the "nan" shows that the fallback works per value: x keeps 12.5 while
    // y becomes 0. With no stored image size there is no rescaling either.
    set.setValue ("centerX", 12.5);
    SxFunItem item;
    item.loadFromPropertySet (set, nullptr);
    EXPECT_EQ (item.placementImageFileName, "Texture06_t");
    EXPECT_EQ (item.size.width, 0.0f);
    EXPECT_EQ (item.center.x, 12.5f);
    EXPECT_EQ (item.center.y, 0.0f);
    EXPECT_FALSE (item.isCurrentlyLocked);
    EXPECT_TRUE (item.isFreeFormAspect);
}

TEST (FunItem, CopyDuplicatesAnOwnedPictureAndSharesABorrowedOne)
{
    // adopt takes over the reference that the new object starts with, so the count is 1 here and
    // must be 1 again at the end.
    auto picture = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (3, 2));
    for (bool owns : { true, false })
    {
        SxFunItem source;
        place (source, 5.0f, 6.0f, 7.0f, 8.0f);
        source.placementImageFileName = "edge.png";
        source.isFreeFormAspect = true;
        source.showLockButton = true;
        source.ownsImage = owns;
        if (owns)
            source.image = SxImageRgbaBytes::duplicate (picture.get());
        else
            source.image = picture.get();

        SxFunItem copy;
        copy.copyFrom (source);
        EXPECT_EQ (copy.center.x, 5.0f);
        EXPECT_EQ (copy.size.height, 8.0f);
        EXPECT_EQ (copy.placementImageFileName, "edge.png");
        EXPECT_TRUE (copy.isFreeFormAspect);
        EXPECT_TRUE (copy.showLockButton);
        EXPECT_EQ (copy.ownsImage, owns);
        ASSERT_NE (copy.getImage(), nullptr);
        // The pointers are equal exactly when the picture is borrowed. An owning source must give
        // the copy an image of its own, or two items would both be responsible for one.
        EXPECT_EQ (copy.getImage() == source.getImage(), ! owns);
        EXPECT_EQ (copy.getImage()->getWidth(), 3);
    }
    // Source and copy are gone after each round, so a count other than 1 means an item kept a
    // reference or released one that was not its own.
    EXPECT_EQ (picture->getReferenceCount(), 1);
}

TEST (FunItem, EditPanelAndCallOutFollowTheItemsLife)
{
    {
        // Both apps are 1200 wide, so the height alone decides: 470 is enough for the panel and
        // 469 is one pixel short.
        TestAppComponent tallApp (1200, 470);
        SxFunItem item;
        EXPECT_TRUE (item.fitsEditPanel());
    }
    {
        TestAppComponent shortApp (1200, 469);
        SxFunItem item;
        EXPECT_FALSE (item.fitsEditPanel());
    }

    TestAppComponent app;
    GenericAppDocument::resetLastViewSize();
    GenericAppDocument document { false };
    document.setSize (800, 600);
    app.documentComponent = &document;

    auto item = std::make_unique<SxFunItem>();
    item->document = &document;
    item->center = { 100.0f, 100.0f };
    item->size = { 50.0f, 50.0f };
    item->showEditCallOut(); // no panel yet
    EXPECT_TRUE (app.shownOverlays.isEmpty());

    // A message posted for an item deleted before delivery is dropped.
    item->buildEditPanel();
    ASSERT_NE (item->getEditPanel(), nullptr);
    EXPECT_EQ (item->getEditPanel()->getWidth(), 320);
    // The menu opens through a posted message. The item is deleted before the loop runs, so
    // delivery must notice that its target no longer exists.
    item->openEditMenu();
    item.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (app.shownOverlays.isEmpty());

    // Deleting an item with its call-out open closes it and ends the overlay.
    item = std::make_unique<SxFunItem>();
    item->document = &document;
    item->size = { 50.0f, 50.0f };
    item->buildEditPanel();
    item->openEditMenu();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_EQ (app.shownOverlays.size(), 1);
    // Taken before the item goes, since it cannot be asked for afterwards. Later the pointer is
    // compared by address and not followed.
    auto* box = item->getEditCallOut();
    ASSERT_NE (box, nullptr);
    item.reset();
    EXPECT_TRUE (app.dismissedOverlays.contains (box));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // The call-out's dismissal frees it through the item.
    item = std::make_unique<SxFunItem>();
    item->document = &document;
    item->size = { 50.0f, 50.0f };
    item->buildEditPanel();
    item->showEditCallOut();
    ASSERT_NE (item->getEditCallOut(), nullptr);
    // Passing the call-out itself as the sender plays the part of its dismissal. The item must
    // forget it within this call, before any message is delivered.
    item->controlChanged (item->getEditCallOut());
    EXPECT_EQ (item->getEditCallOut(), nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (FunItem, InitialSizeFollowsThePhotoAndThePicture)
{
    TestAppComponent app;
    GenericAppDocument document { false };
    auto* photo = new SxImageRgbaBytes (2048, 1000);
    document.setImage (photo);
    SxFunItem item;
    item.document = &document;
    EXPECT_FLOAT_EQ (item.getInitialSize().y, 0.0f); // no picture
    item.image = new SxImageRgbaBytes (200, 100);
    const auto s = item.getInitialSize();
    // The 200 x 100 picture starts at 600 x 300, which keeps its 2:1 shape.
    EXPECT_FLOAT_EQ (s.y, 300.0f);
    EXPECT_FLOAT_EQ (s.x, 600.0f);
    document.setImage (nullptr);
    // Gives back the reference this test got from new, after the document has let go of the photo.
    photo->decRef();
}

TEST (FunItem, TheEditPanelPicturesAreListedWithTheirSizes)
{
    const auto& images = SxFunItem::getEmbeddedImages();
    ASSERT_EQ (images.names.size(), 19);
    ASSERT_EQ (images.sizes.size(), 19);
    EXPECT_EQ (images.names[13], "funStuffrotate");
    // Decoding entry 13 with the size at the same index shows that names, data and sizes line up;
    // a list shifted by one would give another picture or fail to decode.
    const auto rotate = juce::ImageFileFormat::loadFrom (images.data[13], (size_t) images.sizes[13]);
    EXPECT_EQ (rotate.getWidth(), 377);
    EXPECT_EQ (rotate.getHeight(), 430);
    for (int i = 0; i < images.names.size(); ++i)
        EXPECT_EQ (sx::test::pngResolution (juce::MemoryBlock (images.data[i], (size_t) images.sizes[i])),
                   (sx::test::StatedResolution { 1, 2835, 2835 }))
            << images.names[i];
}
