/*
 * Keeps one placed picture together with its edit panel, its call-out and its stored form.
 * Building the panel lets a derived class fill it and then refreshes the bound controls; showing
 * it refreshes them again and lends the panel to a call-out box. The item keeps ownership of the
 * panel, so the call-out is closed before the panel is rebuilt, dropped or destroyed. Stored
 * positions are pixels of the source image at the time of saving and are rescaled on loading.
 */
#include "tools/SxFunItem.h"

#include "core/GenericAppComponent.h"
#include "core/SxGeometry.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"
#include "core/SxTransform.h"
#include "document/GenericAppDocument.h"
#include "platform/PhotoWriter.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxUpdateComponent.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/layout/SxPanelComponent.h"

#include <cmath>

namespace
{
SxSize currentSourceSize()
{
    if (auto* app = GenericAppComponent::getInstance())
        if (auto* source = app->getSourceImage())
            return { (float) source->getWidth(), (float) source->getHeight() };
    return {};
}

/** Stored numbers come from files: a missing or non-finite value gives the default. */
double readFinite (const juce::PropertySet& set, const juce::String& key, double fallback)
{
    const double v = set.getDoubleValue (key, fallback);
    return std::isfinite (v) ? v : fallback;
}
/** Shows one item's call-out when delivered; an item deleted meanwhile is skipped. */
class OpenEditMenuMessage : public juce::CallbackMessage
{
public:
    explicit OpenEditMenuMessage (SxFunItem* i) : item (i) {}
    void messageCallback() override
    {
        if (auto* i = item.get())
            i->showEditCallOut();
    }

private:
    juce::WeakReference<SxFunItem> item;
};
} // namespace

const SxFunItem::EmbeddedImages& SxFunItem::getEmbeddedImages()
{
    static const EmbeddedImages images = [] {
        EmbeddedImages list;
        for (auto* name : { "align_center", "align_left", "align_right", "butn-text-color", "butn-textured-down",
                            "butn-textured", "butn-top-down", "butn-top", "butn_calender", "butn_clear-text",
                            "butn_keyboard", "FunStuff-close-over", "FunStuff-close", "funStuffrotate", "text-bar",
                            "text-editor_bkgnd", "text-editor_panel", "tool_text", "tool_text_wrap" })
        {
            juce::MemoryOutputStream png;
            const auto image = SxKitArtwork::get (juce::String (name) + ".png");
            sx::PhotoWriter::writePng (image, png);
            // The bytes move into a heap block owned by the list before their address is taken, so
            // the pointers stay good while the arrays grow and the list is returned.
            auto* block = list.blocks.add (new juce::MemoryBlock (png.getMemoryBlock()));
            list.names.add (name);
            list.sizes.add ((int) block->getSize());
            list.data.add (block->getData());
        }
        return list;
    }();
    return images;
}

SxFunItem::SxFunItem()
{
    size = { 1.0f, 1.0f };
}

SxFunItem::~SxFunItem()
{
    // The call-out shows editPanel, which is destroyed only after this body, so the box has to let
    // go of it first.
    closeEditCallOut();
    releaseOwnImage();
    delete editContent;
    editControls.clear();
}

SxCallOutBox* SxFunItem::getEditCallOut() const noexcept
{
    return editCallOut.getComponent();
}

void SxFunItem::closeEditCallOut()
{
    auto* box = editCallOut.getComponent();
    // Cleared before the box is touched: a report arriving during the steps below no longer
    // matches in controlChanged, and a nested call finds nothing to close.
    editCallOut = nullptr;
    if (box == nullptr)
        return;
    box->client = nullptr;
    if (! box->isDismissed())
        box->inputAttemptWhenModal();
    // The item owns the panel and shows it again later, so it is taken out of the box before the
    // box goes.
    if (editPanel != nullptr && editPanel->getParentComponent() == box)
        box->removeChildComponent (editPanel.get());
    if (auto* main = GenericAppComponent::getInstance())
        main->dismissModalOverlay (box);
    // This may run inside the box's own report.
    sx::deleteAsync (box);
}

void SxFunItem::releaseOwnImage() noexcept
{
    // A shared picture holds no reference of this item, so only the pointer is dropped.
    if (ownsImage && image != nullptr)
        image->decRef();
    image = nullptr;
}

void SxFunItem::copyFrom (const SxFunItem& other)
{
    // Copying an item onto itself would release its picture before duplicating it.
    if (&other == this)
        return;

    static_cast<SxTransform&> (*this) = static_cast<const SxTransform&> (other);
    document = other.document;
    placementImageFileName = other.placementImageFileName;

    releaseOwnImage();
    ownsImage = other.ownsImage;
    image = other.ownsImage ? SxImageRgbaBytes::duplicate (other.image) : other.image;

    showEditButton = other.showEditButton;
    showLockButton = other.showLockButton;
    showDeleteButton = other.showDeleteButton;
    showDuplicateButton = other.showDuplicateButton;
    showResetButton = other.showResetButton;
    isCurrentlyLocked = other.isCurrentlyLocked;
    framedEditPanel = other.framedEditPanel;
    isFreeFormAspect = other.isFreeFormAspect;

    // The copy gets a panel of its own.
    closeEditCallOut();
    // These pointers refer to children of the panel, so they are forgotten before it is destroyed.
    editControls.clear();
    editPanel.reset();
    hasEditPanel = false;
    // Components belong to the message thread; a copy made elsewhere builds
    // its panel when it is next asked to.
    if (juce::MessageManager::existsAndIsCurrentThread())
        buildEditPanel();
}

void SxFunItem::buildEditPanel()
{
    updateCorners();
    closeEditCallOut();
    editControls.clear();
    const auto panelSize = getEditPanelSize();
    editPanel = std::make_unique<SxPanelComponent> (false, false);
    editPanel->setBounds (0, 0, (int) panelSize.x, (int) panelSize.y);
    if (framedEditPanel)
    {
        editPanel->setTitle ({});
        editPanel->buildFrame();
    }
    editContent = new SxComponent (juce::String());
    sx::addAndMakeVisible (*editPanel, editContent, -1);
    // The last two terms are the right and bottom edges. In a framed 320 x 320 panel the content
    // runs from (10, 30) to (310, 306), which leaves room for the frame and title.
    sx::setBounds (*editContent, framedEditPanel ? "10, 30, left + parent.width - 20, top + parent.height - top - 14"
                                                 : "0, 0, left + parent.width, top + parent.height");
    fillEditPanel (editContent);
    hasEditPanel = true;
    // The panel owns the content by now; a pointer left here would make the destructor delete it a
    // second time.
    editContent = nullptr;
    prepareEditPanel();
}

SxPoint SxFunItem::getInitialSize() const
{
    auto* view = document;
    if (view == nullptr)
        if (auto* main = GenericAppComponent::getInstance())
            view = main->getDocument();
    auto* photo = view != nullptr ? view->getImage() : nullptr;
    if (photo == nullptr || image == nullptr || image->getWidth() <= 0 || image->getHeight() <= 0)
        return {};
    // For a 4096 x 2048 photo the factor is 4, so the height is 600, and a 300 x 200 picture is
    // placed at 900 x 600. The test above keeps a zero picture height out of the division.
    const float h = 150.0f * ((float) juce::jmax (photo->getWidth(), photo->getHeight()) / 1024.0f);
    return { h * (float) image->getWidth() / (float) image->getHeight(), h };
}

void SxFunItem::openEditMenu()
{
    (new OpenEditMenuMessage (this))->post();
}

void SxFunItem::controlChanged (juce::Component* source)
{
    // The null test matters: with no call-out open, a null source would otherwise match the empty
    // pointer.
    if (source == nullptr || source != editCallOut.getComponent())
        return;
    // Closing comes first, so an override of editPanelClosed already finds no call-out open.
    closeEditCallOut();
    editPanelClosed();
}

void SxFunItem::showEditCallOut()
{
    if (! hasEditPanel || editPanel == nullptr || document == nullptr)
        return;
    // The panel can sit in only one box, so an earlier call-out gives it back before a new one
    // takes it.
    closeEditCallOut();
    updateCorners();
    const auto b = getPlacementBounds (*this);
    const auto a = document->imageToViewPosition ({ b.left, b.top, 1.0f, 0.0f });
    const auto z = document->imageToViewPosition ({ b.right, b.bottom, 1.0f, 0.0f });
    prepareEditPanel();
    // The added 1 keeps the target at least one pixel wide and high when both corners map to the
    // same view point.
    const juce::Rectangle<int> target ((int) a.x, (int) a.y, (int) (z.x - a.x + 1.0f), (int) (z.y - a.y + 1.0f));
    auto* box = new SxCallOutBox (*editPanel, target, document, false);
    box->setName ("FunItemEditCallOut");
    box->client = this;
    editCallOut = box;
    if (auto* main = GenericAppComponent::getInstance())
        main->showModalOverlay (box, false);
}

bool SxFunItem::fitsEditPanel() const
{
    auto* main = GenericAppComponent::getInstance();
    // With the default panel height of 320 the main component has to be at least 470 high.
    return main != nullptr && (float) main->getHeight() >= getEditPanelSize().y + 150.0f;
}

void SxFunItem::prepareEditPanel()
{
    for (auto* c : editControls)
        if (auto* updatable = dynamic_cast<SxUpdateComponent*> (c))
            updatable->updateComponent();
    // showEditCallOut returns early without a document, so for a new item it is the call at the
    // end of buildEditPanel that can fill this in.
    if (document == nullptr)
        if (auto* main = GenericAppComponent::getInstance())
            document = main->getDocument();
}

void SxFunItem::saveToPropertySet (juce::PropertySet& set, int*) const
{
    const auto imageSize = currentSourceSize();
    // Keeps NaN and infinity out of the stored set; readFinite guards the same values on the way
    // back.
    auto finiteOrZero = [] (double v) {
        return std::isfinite (v) ? v : 0.0;
    };

    if (placementImageFileName.isNotEmpty())
        set.setValue ("placementImageFileName", placementImageFileName);
    set.setValue ("imageSize.x", (double) imageSize.width);
    set.setValue ("imageSize.y", (double) imageSize.height);
    set.setValue ("scaleX", finiteOrZero (size.width));
    set.setValue ("scaleY", finiteOrZero (size.height));
    set.setValue ("centerX", finiteOrZero (center.x));
    set.setValue ("centerY", finiteOrZero (center.y));
    set.setValue ("orientation", finiteOrZero (orientation));
    set.setValue ("isCurrentlyLocked", isCurrentlyLocked);
    set.setValue ("isFreeFormAspect", isFreeFormAspect ? 1 : 0);
}

void SxFunItem::loadFromPropertySet (const juce::PropertySet& set, int*)
{
    placementImageFileName = set.getValue ("placementImageFileName", juce::String());

    const SxSize saved { (float) readFinite (set, "imageSize.x", 0.0), (float) readFinite (set, "imageSize.y", 0.0) };
    const SxSize current = currentSourceSize();

    SxPoint storedSize { (float) readFinite (set, "scaleX", 0.0), (float) readFinite (set, "scaleY", 0.0) };
    SxPoint storedCentre { (float) readFinite (set, "centerX", 0.0), (float) readFinite (set, "centerY", 0.0) };

    // Without the photo the item was saved over (or without one now) there is
    // no ratio to apply: the stored pixels are the best guess.
    const bool rescale = saved.width > 0.0f && saved.height > 0.0f && current.width > 0.0f && current.height > 0.0f;
    if (rescale)
    {
        // An item of 100 x 50 saved over a 1000 x 500 photo and loaded over a 2000 x 2000 one uses
        // the smaller ratio, 2, and becomes 200 x 100.
        scalePointBetweenSizes (storedSize, current, saved, 3);
        scalePointBetweenSizes (storedCentre, current, saved, 4);
    }

    size = { storedSize.x, storedSize.y };
    center = storedCentre;
    orientation = readFinite (set, "orientation", 0.0);
    isCurrentlyLocked = set.getBoolValue ("isCurrentlyLocked", false);
    // A set without this key loads as free aspect, although a newly made item starts with the flag
    // off.
    isFreeFormAspect = set.getIntValue ("isFreeFormAspect", 1) != 0;
}
