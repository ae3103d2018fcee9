// The look pickers of the lookup layers ("Prismal", "Black & White") in the
// product's real window (AppWindowHarness): the four-column thumbnail list of
// the layer's set is shown on its settings page, and a click on a thumbnail
// picks that look and renders it.
#include "app/PrismalPhotoAppComponent.h"
#include "core/SxResourcePack.h"
#include "effects/support/BlackWhiteEffect.h"
#include "effects/support/ColorFilter.h"
#include "layers/LayerManager.h"
#include "panels/layers/LayerController.h"
#include "tests/support/AppWindowHarness.h"
#include "ui/kit/lists/GenericImageList.h"

#include <gtest/gtest.h>

namespace
{
using Harness = sx::test::AppWindowHarness;

/** The shown look list of the window (a hidden page may keep another). */
GenericImageList* shownLookList (juce::Component& c)
{
    if (auto* list = dynamic_cast<GenericImageList*> (&c);
        list != nullptr && list->getName() == "imageList" && list->isShowing())
        return list;
    for (auto* child : c.getChildren())
        if (auto* found = shownLookList (*child))
            return found;
    return nullptr;
}

bool samePixels (const SxImageRgbaBytes& a, const SxImageRgbaBytes& b)
{
    return a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight()
           && std::memcmp (a.getPixels(), b.getPixels(), a.getByteCount()) == 0;
}
} // namespace

TEST (LookWindow, TheLookListShowsTheLayersThumbnailsAndAClickedLookIsRendered)
{
    Harness h (12, 8, 50);
    ASSERT_TRUE (h.isReady());

    const char* classNames[] = { "ColorFilter", "BlackWhiteEffect" };
    for (const char* className : classNames)
    {
        SCOPED_TRACE (className);
        auto* layer = dynamic_cast<ColorFilter*> (createLayerFromClassName (className));
        ASSERT_NE (layer, nullptr);
        h.main().getLayerController()->addLayer (layer, -1);
        h.settle();

        auto* list = shownLookList (h.window());
        ASSERT_NE (list, nullptr);
        EXPECT_GT (list->getHeight(), 100);

        // The whole thumbnail set, in its order, in rows of four 48-pixel
        // buttons across the 256-pixel page.
        const auto thumbnails = getResourceGroupNames (layer->getThumbnailSetName(), false);
        const auto looks = getResourceGroupNames (layer->getLookupSetName(), false);
        ASSERT_GE (thumbnails.size(), 8u);
        ASSERT_EQ (thumbnails.size(), looks.size());
        ASSERT_EQ (list->thumbnailButtons.size(), thumbnails.size());
        EXPECT_EQ (list->groupName, layer->getThumbnailSetName());
        for (size_t i = 0; i < 8; ++i)
        {
            auto* button = list->thumbnailButtons[i];
            EXPECT_EQ (button->getWidth(), 48) << i;
            EXPECT_EQ (button->getHeight(), 48) << i;
            EXPECT_EQ (button->getY(), list->thumbnailButtons[i % 4]->getY() + (int) (i / 4) * 60) << i;
            EXPECT_EQ (button->getX(), list->thumbnailButtons[i / 4 * 4]->getX() + (int) (i % 4) * 60) << i;
        }
        EXPECT_TRUE (list->thumbnailButtons[0]->isShowing());
        h.screenshot (juce::String ("look-list-") + className);

        // A click on a look that is not the current one picks it and renders it.
        const auto current = std::find (looks.begin(), looks.end(), layer->imageFileName) - looks.begin();
        const size_t pick = current == 1 ? 2 : 1;
        ASSERT_NE (h.main().getRenderedPicture(), nullptr);
        const SxImageRgbaBytes before (*h.main().getRenderedPicture());
        auto* thumb = list->thumbnailButtons[pick];
        h.click (*thumb, thumb->getLocalBounds().getCentre().toFloat());
        h.settle();
        EXPECT_EQ (layer->imageFileName, looks[pick]);
        ASSERT_NE (h.main().getRenderedPicture(), nullptr);
        EXPECT_FALSE (samePixels (before, *h.main().getRenderedPicture()));
        h.screenshot (juce::String ("look-picked-") + className);
    }
}
