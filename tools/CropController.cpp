/*
 * Builds the crop panel's children and passes messages between them and the owner. buildPanel must
 * come first, on a panel that already has its size: until then restoreCrop does nothing and
 * getCrop gives the whole photo. The rectangle itself lives in the inside component; a chosen
 * segment changes its aspect mode, and Apply goes to the owner, which can then read getCrop.
 * Escape takes the panel out of its box and posts the dismissal.
 */
#include "tools/CropController.h"

#include "core/SxImageRgbaBytes.h"
#include "tools/CancelCropDialogMessage.h"
#include "tools/CropInsideComponent.h"
#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/controls/SxScrollingSegmentController.h"

#include <cmath>

CropController::CropController (SxImageRgbaBytes* source, SxControlChangedCallback* ownerToTell)
    : SxComponent (juce::String()), owner (ownerToTell), sourceImage (source)
{
}

CropController::~CropController()
{
    // The children are held by raw pointers and freed here. The caption is freed by its own
    // member, after the button has let go of it.
    deleteAllChildren();
}

void CropController::buildPanel()
{
    auto* background = new SxColorComponent();
    background->setColour (0x202020ff);
    background->setOpaque (true);
    addAndMakeVisible (background);
    background->setBounds ("0, 0, left + parent.width, top+parent.height");

    auto* titleBar = new SxColorComponent();
    titleBar->setColour (0x484848ff);
    addAndMakeVisible (titleBar);
    titleBar->setBounds ("0, 0, left + parent.width, top + 26");

    auto* title = new SxLabel ("presetEffectTitleLabel", "Crop");
    title->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    title->setFont (juce::Font (14.0f));
    title->setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);
    sx::setBounds (*title, "(parent.width / 2) - (width / 2), 3, left + 190, top + 23");

    applyButton = new juce::ImageButton ("applyButton");
    const auto normal = SxKitArtwork::get ("cropApply.png"), down = SxKitArtwork::get ("cropApplyDown.png");
    applyButton->setImages (true, true, true, normal, 1.0f, {}, normal, 1.0f, {}, down, 1.0f, {});
    applyButton->addListener (this);
    addAndMakeVisible (applyButton);
    sx::setBounds (*applyButton, "(parent.width / 2) - (width / 2), parent.height - 31 - 10 + 1, left + 92, top + 31");
    // On the button, which (a plain button) never deletes its children: the
    // panel keeps it.
    applyCaption = std::make_unique<SxLabel> ("cancelImageListLabel", "Apply");
    auto* caption = applyCaption.get();
    caption->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    caption->setFont (juce::Font (12.0f));
    caption->setJustificationType (juce::Justification::centred);
    caption->setInterceptsMouseClicks (false, false);
    applyButton->addAndMakeVisible (caption);
    // Needs the button's final size. At 92 x 31 the caption starts at (-49, 4): it is wider than
    // the button, and the overhang keeps the text centred.
    caption->setBounds ((applyButton->getWidth() - 190) / 2, (applyButton->getHeight() - 23) / 2, 190, 23);

    segmentControl = new SxScrollingSegmentController (true);
    segmentControl->callback = this;
    segmentControl->segmentWidth = 80;
    addAndMakeVisible (segmentControl);
    sx::setBounds (*segmentControl, "0, parent.height - 76, left + parent.width, top + 27");
    // The order matters: the segment index is passed on as the aspect mode, 0 for Custom and 1 for
    // Square.
    segmentControl->addSegment ("Custom");
    segmentControl->addSegment ("Square");
    segmentControl->buildSegments();
    segmentControl->setEnabled (true);

    inside = new CropInsideComponent (*this);
    inside->setOpaque (false);
    addAndMakeVisible (inside);
    inside->setBounds ("4, 27, left+parent.width - 8, top + parent.height - (79 + 27)");

    setWantsKeyboardFocus (true);
    if (isShowing())
        grabKeyboardFocus();
    // Last, because it reads the bounds set above and works out the area a single time.
    inside->layoutImage();
}

void CropController::restoreCrop (const Crop& crop)
{
    if (inside == nullptr)
        return;
    const int mode = crop.mode == 1 ? 1 : 0;
    if (segmentControl != nullptr)
        segmentControl->setSelectedSegment (mode);
    // Before the rectangle: Square puts its own centred rectangle in place, which would overwrite
    // the restored one.
    inside->setAspectMode (mode);
    inside->setNormalisedCropRect ({ crop.left, crop.top, crop.right, crop.bottom });
}

CropController::Crop CropController::getCrop() const
{
    if (inside == nullptr)
        return {};
    const auto r = inside->getNormalisedCropRect();
    return { r.left, r.top, r.right, r.bottom, inside->getAspectMode() };
}

void CropController::buttonClicked (juce::Button* button)
{
    if (button == applyButton && owner != nullptr)
        owner->controlChanged (button);
}

void CropController::segmentSelected (int index, juce::Component*)
{
    if (inside != nullptr)
        inside->setAspectMode (index);
}

bool CropController::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    // The box and the owner may be gone by the time the message arrives.
    auto* box = getParentComponent();
    // The parent is noted before the panel leaves it, as the message needs the box. Posting lets
    // this key handler return before the dismissal, on which the owner frees the panel.
    if (box != nullptr)
        box->removeChildComponent (this);
    (new CancelCropDialogMessage (dynamic_cast<juce::Component*> (owner), this, box))->post();
    return true;
}

void CropController::parentHierarchyChanged()
{
    // No focus before buildPanel, and none taken from a child that already has it.
    if (inside != nullptr && getWantsKeyboardFocus() && isShowing() && ! hasKeyboardFocus (true))
        grabKeyboardFocus();
}
