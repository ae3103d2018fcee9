// The crop panel and the source wizard in the product's real window
// (AppWindowHarness): a corner dragged and applied gives the photo the new
// aspect, a reopened panel shows the kept frame, "Square" crops square and
// Escape leaves the photo as it was; a row's source button opens the wizard,
// whose picture shows at 75 % and follows a drag until Escape ends it all.
#include "app/PrismalPhotoAppComponent.h"
#include "document/GenericAppDocument.h"
#include "core/SxImageRgbaBytes.h"
#include "effects/support/DropShadowLayerEffect.h"
#include "layers/LayerManager.h"
#include "panels/layers/LayerController.h"
#include "panels/layers/LayerItem.h"
#include "tests/support/AppWindowHarness.h"
#include "tools/CropController.h"
#include "tools/CropInsideComponent.h"
#include "tools/SelectSourceWizard.h"
#include "tools/SxPlacementTool.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/buttons/SxSegmentButton.h"
#include "ui/kit/controls/SxScrollingSegmentController.h"
#include "ui/kit/layout/SxSlideInComponent.h"

#include <gtest/gtest.h>

namespace
{
using sx::test::AppWindowHarness;

juce::Point<float> centreOf (juce::Component& c)
{
    return c.getLocalBounds().getCentre().toFloat();
}

CropController* openCrop (AppWindowHarness& h)
{
    auto* button = h.find ("cropButton");
    if (button == nullptr)
        return nullptr;
    h.click (*button, centreOf (*button));
    AppWindowHarness::pump (50);
    return h.main().getCropPanel();
}

float aspectOf (const SxImageRgbaBytes* image)
{
    return image != nullptr && image->getHeight() > 0 ? (float) image->getWidth() / (float) image->getHeight() : 0.0f;
}

void apply (AppWindowHarness& h, CropController& panel)
{
    h.click (*panel.getApplyButton(), centreOf (*panel.getApplyButton()));
    // After an earlier crop the photo is edited: the crop asks about saving first.
    if (AppWindowHarness::waitFor ([&h] { return h.main().getCropCallOut() == nullptr || AppWindowHarness::shownAlert() != nullptr; }))
        if (auto* question = AppWindowHarness::shownAlert())
            question->triggerButtonClick ("Don't Save");
    AppWindowHarness::waitFor ([&h] { return h.main().getCropCallOut() == nullptr; });
    h.settle();
}
} // namespace

TEST (CropWindow, DragApplyReopenSquareAndEscapeInTheRealWindow)
{
    AppWindowHarness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    ASSERT_NE (main.getOriginalImage(), nullptr);
    const int fullW = main.getOriginalImage()->getWidth(), fullH = main.getOriginalImage()->getHeight();

    auto* panel = openCrop (h);
    ASSERT_NE (panel, nullptr);
    auto& inside = *panel->getInside();
    const auto r = inside.getCropRect();
    // The bottom-right corner up and to the left.
    h.drag (inside, { r.right, r.bottom }, { r.right - (r.right - r.left) * 0.4f, r.bottom - (r.bottom - r.top) * 0.2f });
    const auto crop = panel->getCrop();
    EXPECT_LT (crop.right, 0.65f);
    EXPECT_LT (crop.bottom, 0.85f);
    h.screenshot ("crop-0-dragged");
    const float wanted = (crop.right - crop.left) * (float) fullW / ((crop.bottom - crop.top) * (float) fullH);
    apply (h, *panel);
    EXPECT_NEAR (aspectOf (main.getOriginalImage()) / wanted, 1.0f, 0.01f);
    h.screenshot ("crop-1-applied");

    // Reopened: the same frame and segment.
    panel = openCrop (h);
    ASSERT_NE (panel, nullptr);
    const auto again = panel->getCrop();
    EXPECT_NEAR (again.left, crop.left, 1.0e-4f);
    EXPECT_NEAR (again.top, crop.top, 1.0e-4f);
    EXPECT_NEAR (again.right, crop.right, 1.0e-4f);
    EXPECT_NEAR (again.bottom, crop.bottom, 1.0e-4f);
    EXPECT_EQ (panel->getSegmentControl()->getSelectedIndex(), 0);

    // "Square", "Apply": a square photo.
    auto* square = panel->getSegmentControl()->getButton (1);
    ASSERT_NE (square, nullptr);
    h.click (*square, centreOf (*square));
    EXPECT_EQ (panel->getCrop().mode, 1);
    h.screenshot ("crop-2-square");
    apply (h, *panel);
    EXPECT_NEAR (aspectOf (main.getOriginalImage()), 1.0f, 0.01f);

    // Escape: the overlay goes and the photo stays.
    const int w = main.getOriginalImage()->getWidth(), hgt = main.getOriginalImage()->getHeight();
    panel = openCrop (h);
    ASSERT_NE (panel, nullptr);
    juce::Component::SafePointer<juce::Component> watch (panel);
    panel->grabKeyboardFocus();
    EXPECT_TRUE (h.pressKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (AppWindowHarness::waitFor ([&] { return main.getCropCallOut() == nullptr && watch == nullptr; }));
    h.settle();
    EXPECT_EQ (main.getOriginalImage()->getWidth(), w);
    EXPECT_EQ (main.getOriginalImage()->getHeight(), hgt);
    EXPECT_EQ (main.getCropPanel(), nullptr);
    EXPECT_TRUE (main.areControlsEnabled());
    h.screenshot ("crop-3-escaped");
}

TEST (CropWindow, ARowsSourceButtonOpensTheWizardWhosePictureFollowsADrag)
{
    AppWindowHarness h;
    ASSERT_TRUE (h.isReady());
    auto& main = h.main();
    auto* stack = main.getLayerManager();
    auto* panel = main.getLayerController();
    ASSERT_NE (panel, nullptr);

    DropShadowLayerEffect prototype;
    auto* layer = prototype.clone();
    layer->wantsSourceButton = true;
    layer->setLayerManager (stack);
    layer->setLayerCallback (&main);
    layer->setSourceImage (main.getSourceImage(), false);
    auto* row = panel->addLayer (layer, -1);
    ASSERT_NE (row, nullptr);
    h.settle();
    AppWindowHarness::pump (400);
    const auto before = h.snapshotDocument();

    auto* button = row->getSourceButton();
    ASSERT_NE (button, nullptr);
    h.click (*button, centreOf (*button));
    auto* slideIn = dynamic_cast<SxSlideInComponent*> (h.find ("maskSlideinComponent"));
    ASSERT_NE (slideIn, nullptr);
    juce::Component::SafePointer<juce::Component> slideWatch (slideIn);
    SelectSourceWizard* wizard = nullptr;
    for (auto* c : slideIn->getInsideComponent()->getChildren())
        if (auto* w = dynamic_cast<SelectSourceWizard*> (c))
            wizard = w;
    ASSERT_NE (wizard, nullptr);
    EXPECT_EQ (main.getActiveTool(), wizard->getPlacementTool());
    AppWindowHarness::pump (600); // slid in

    // A white picture, fitted over the whole working picture and shown at 75 %.
    SxImageRgbaBytes picture (300, 200);
    picture.fill (0xffffffffu);
    wizard->customImageChanged (&picture, "/tmp/white.png");
    h.settle();
    auto& view = h.document();
    const auto& p = wizard->getSourcePlacement();
    const auto centre = view.imageToViewRect (p.center.x, p.center.y, 0.0f, 0.0f).getPosition();
    auto shown = h.snapshotDocument();
    const auto under = before.getPixelAt ((int) centre.x, (int) centre.y);
    const auto over = shown.getPixelAt ((int) centre.x, (int) centre.y);
    EXPECT_NEAR (over.getRed(), 0.75 * 255 + 0.25 * under.getRed(), 4.0);
    h.screenshot ("wizard-0-picture");

    // A click selects the picture; a drag from inside it then moves it.
    h.click (view, centre + juce::Point<float> (20.0f, 20.0f));
    h.pause();
    const auto startCentre = p.center;
    h.drag (view, centre, centre + juce::Point<float> (-60.0f, 30.0f));
    h.settle();
    EXPECT_LT (wizard->getSourcePlacement().center.x, startCentre.x - 10.0f);
    EXPECT_GT (wizard->getSourcePlacement().center.y, startCentre.y + 5.0f);
    h.screenshot ("wizard-1-moved");

    // Escape ends it all: no tool, no paint callback, the panel gone.
    wizard->grabKeyboardFocus();
    EXPECT_TRUE (h.pressKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (AppWindowHarness::waitFor ([&] { return slideWatch == nullptr; }));
    EXPECT_EQ (main.getActiveTool(), nullptr);
    EXPECT_EQ (view.getPaintCallback(), nullptr);
    h.settle();
    h.screenshot ("wizard-2-closed");
}
