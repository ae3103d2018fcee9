/*
 * Builds a row of the layers panel from its Layer and carries the user's actions back to that
 * layer. The constructor only stores the layer, so buildRow has to run before the row has any
 * child components. Callbacks from buttons, sliders and combo boxes all meet in
 * handleControlEvent, which acts on the layer and brings the row and the panel up to date. subRows
 * follows the order of the layer's sub-layer list but is laid out from the bottom up, so its last
 * entry is the top sub-row; adding, moving and slot finding all depend on this. One animator moves
 * and fades the sub-rows.
 */
#include "panels/layers/LayerItem.h"

#include "core/GenericAppComponent.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "panels/layers/CompositeModeLayerItem.h"
#include "panels/layers/LayerCenterItem.h"
#include "panels/layers/LayerController.h"
#include "panels/layers/SubLayerDisclosureButton.h"
#include "panels/layers/SubLayerItem.h"
#include "tools/SelectSourceWizard.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/controls/SxSliderBase.h"
#include "ui/kit/lookandfeel/SxSliderLookAndFeel.h"

#include <algorithm>

namespace
{
// Without an application component nothing is recorded, and the row's change still stands.
void pushUndoState()
{
    if (auto* main = GenericAppComponent::getInstance())
        main->pushUndoState();
}

juce::Image picture (const char* name)
{
    return SxKitArtwork::get (juce::String (name) + ".png");
}

// The normal picture also serves as the hover picture, so only a press changes the look. The first
// false keeps the button's bounds instead of resizing it to the picture.
void setButtonPictures (juce::ImageButton& button, const juce::Image& normal, const juce::Image& down)
{
    button.setImages (false, true, true, normal, 1.0f, juce::Colours::transparentBlack, normal, 1.0f,
                      juce::Colours::transparentBlack, down, 1.0f, juce::Colours::transparentBlack);
}
} // namespace

LayerItem::LayerItem (Layer* l) : layer (l), canvasRow (l != nullptr && l->isCanvasLayer()) {}

LayerItem::~LayerItem()
{
    // The timer and the animations both act on sub-rows, so both are stopped before the members
    // go.
    stopTimer (150);
    animator.cancelAllAnimations (false);
}

// A non-null compositeModeField selects the composite mode row, which is handed that pointer; null
// gives a plain row.
LayerItem* LayerItem::create (Layer& layer, int32_t* compositeModeField, bool hideVisibilityToggle)
{
    LayerItem* row = compositeModeField != nullptr ? new CompositeModeLayerItem (&layer, compositeModeField)
                                                   : new LayerItem (&layer);
    if (hideVisibilityToggle)
        row->hideVisibilityCheckbox();
    return row;
}

//==============================================================================
void LayerItem::buildRow()
{
    background = new SxImageComponent ({});
    sx::setBounds (*background, "0, 0, left + parent.width, top + " + juce::String (getRowHeight()));
    // The row listens to the background as well, so a click on the picture reaches mouseUp here.
    // Being added first, the background stays behind the controls that follow.
    background->addMouseListener (this, true);
    addAndMakeVisible (background, -1);

    centerItem = new LayerCenterItem (layer->getName(), this);
    addAndMakeVisible (centerItem, -1);
    centerItem->build();
    // The size has to come before the centre, which is applied to the current size: 100 by 20
    // centred on 130, 22 covers x 80 to 180 and y 12 to 32.
    centerItem->setSize (100, 20);
    centerItem->setCentrePosition (130, 22);
    centerItem->owner = this;

    background->setImage (getBackgroundImage (layer->isSelected()), juce::RectanglePlacement::stretchToFit);

    if (layer->showsOpacitySlider())
    {
        opacityBox = new SxSliderBase ("layerOpacitySlider");
        opacityBox->setLookAndFeel (&SxSliderLookAndFeel::getSharedSliderLookAndFeel());
        opacityBox->setBounds (192, 15, 33, 14);
        opacityBox->setSliderStyle (juce::Slider::LinearBar);
        opacityBox->setRange (0.0, 1.0, 0.01);
        // Set without a notification and before the listener is attached, so building the row does
        // not write the opacity back to the layer.
        opacityBox->setValue (layer->layerOpacity, juce::dontSendNotification);
        opacityBox->setTextValueSuffix ("%");
        opacityBox->setColour (juce::Slider::thumbColourId, juce::Colour (65, 65, 65));
        opacityBox->setColour (juce::Slider::backgroundColourId, juce::Colour (109, 109, 109));
        opacityBox->setColour (juce::Slider::textBoxTextColourId, juce::Colours::white);
        opacityBox->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (109, 109, 109));
        opacityBox->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::black);
        opacityBox->setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (142, 210, 219));
        opacityBox->setTooltip (
            "Change the layers opacity click then drag left or right or click in the box then type the number.");
        opacityBox->addListener (this);
        addAndMakeVisible (opacityBox, -1);
    }

    if (layer->showsSourceButton())
    {
        sourceButton = new SxImageButton ("srcImageButton");
        setButtonPictures (*sourceButton, picture ("sourceImageIcon"), picture ("sourceImageIconDown"));
        sourceButton->addListener (this);
        addAndMakeVisible (sourceButton, -1);
        sx::setBounds (*sourceButton, "45, 11, left + 20, top + 20");
    }

    if (canvasRow)
    {
        auto* lock = new SxImageComponent ("backgroundLock");
        const auto lockPicture = picture ("layerLock");
        lock->setImage (lockPicture, juce::RectanglePlacement::stretchToFit);
        // The lock is only a picture; clicks pass through it to the background and still select
        // the row.
        lock->setInterceptsMouseClicks (false, false);
        lock->setBounds (SxKitArtwork::displayBounds (lockPicture).withPosition (190, 10));
        addAndMakeVisible (lock, -1);
    }

    visibilityCheckbox = new SxImageButton ("layerVisibleCheckbox");
    visibilityCheckbox->addListener (this);
    addAndMakeVisible (visibilityCheckbox, -1);
    sx::setBounds (*visibilityCheckbox, "6, 11, left + 20, top + 20");
    if (layer->rendersWhenHidden())
        hideVisibilityCheckbox();

    // The sub-rows do not exist yet, but their height is already counted because getTotalHeight
    // asks the layer and not subRows.
    rewriteOwnHeight();

    // makeSubRow returns null without this container, so it has to exist before the loop below.
    subRowContainer = new SxComponent ("ItemLayerContainer");
    addAndMakeVisible (subRowContainer, -1);
    setContainerBounds();

    disclosureButton = new SubLayerDisclosureButton();
    disclosureButton->setBounds (44, 12, 14, 18);
    disclosureButton->addListener (this);
    addAndMakeVisible (disclosureButton, -1);
    updateDisclosure();

    const auto& subs = layer->getSubLayers();
    // These are only starting places in list order; layoutSubLayerRows then reverses them. With
    // three sub-rows, index 2 starts at y 52 and moves to 1, while index 0 starts at 0 and moves
    // to 53.
    for (size_t i = 0; i < subs.size(); ++i)
        if (auto* sub = makeSubRow (subs[i], (int) i,
                                    "0, " + juce::String (subRowPitch * (int) i) + ", left + parent.width, top + 26"))
            subRows.push_back (sub);

    layoutSubLayerRows();
    refresh();
}

// Makes the sub-row a child of the container but does not enter it in subRows; the caller decides
// its place there.
SubLayerItem* LayerItem::makeSubRow (Layer* subLayer, int index, const juce::String& bounds)
{
    if (subRowContainer == nullptr || subLayer == nullptr)
        return nullptr;
    auto* sub = new SubLayerItem (subLayer, this);
    sub->setName ("SubLayer" + juce::String (index));
    sub->setBounds (bounds);
    subRowContainer->addAndMakeVisible (sub, -1);
    sub->buildRow();
    return sub;
}

// Splits the bounds expression at its commas and replaces the last term, so position and width
// keep their expressions. With three shown sub-rows, "0, 41, left + parent.width, top + 41" ends
// in "top + 119". Anything but exactly four terms is left as it is, which includes a term with a
// comma of its own.
void LayerItem::rewriteOwnHeight()
{
    const auto terms = juce::StringArray::fromTokens (getBoundsExpression(), ",", {});
    if (terms.size() != 4)
        return;
    setBounds (terms[0] + ", " + terms[1] + ", " + terms[2] + ", top + " + juce::String (getTotalHeight()));
}

// The container starts one pixel inside the row, at 40 for a row height of 41. The sub-rows start
// at y 1 within it, so the first one lands exactly at 41.
void LayerItem::setContainerBounds()
{
    if (subRowContainer != nullptr)
        subRowContainer->setBounds ("0, " + juce::String (getRowHeight() - 1) + ", left + parent.width, top + "
                                    + juce::String (getSubLayerCount() * subRowPitch));
}

void LayerItem::updateDisclosure()
{
    const bool any = getSubLayerCount() > 0;
    if (disclosureButton != nullptr)
    {
        disclosureButton->setVisible (any);
        // The button copies the layer's flag without a notification, so that this update is not
        // taken for a click.
        disclosureButton->setToggleState (layer->subLayersShown, juce::dontSendNotification);
        disclosureButton->setTooltip (layer->subLayersShown ? "Collapse layer effects" : "Expand layer effects");
    }
    if (subRowContainer != nullptr)
        subRowContainer->setVisible (layer->subLayersShown && any);
}

void LayerItem::refresh()
{
    updateDisclosure();
    if (visibilityCheckbox != nullptr)
    {
        const auto on = picture ("layerVisibleOn"), off = picture ("layerVisibleOff");
        // The pressed picture is that of the opposite state, so holding the button shows what
        // releasing it will give.
        if (layer->isVisible())
            setButtonPictures (*visibilityCheckbox, on, off);
        else
            setButtonPictures (*visibilityCheckbox, off, on);
    }
    if (background != nullptr)
        background->setImage (getBackgroundImage (layer->isSelected()), juce::RectanglePlacement::stretchToFit);
    for (auto* sub : subRows)
        sub->refresh();
    if (centerItem != nullptr)
        centerItem->setEditable (layer->isSelected());
}

juce::Image LayerItem::getBackgroundImage (bool selected)
{
    return picture (selected ? "layerRowBackgroundSelected" : "layerRowBackground");
}

int LayerItem::getTotalHeight()
{
    // For example 41 + 3 * 26 = 119 with three shown sub-rows, and 41 when they are collapsed.
    return getRowHeight() + (layer->subLayersShown ? subRowPitch * getSubLayerCount() : 0);
}

int LayerItem::getSubLayerCount()
{
    return layer->allowsSubLayers() ? (int) layer->getSubLayers().size() : 0;
}

bool LayerItem::hasSelectedSubLayer()
{
    return std::any_of (subRows.begin(), subRows.end(), [] (SubLayerItem* s) {
        return s->getLayer()->isSelected();
    });
}

int LayerItem::indexOfSubRow (const SubLayerItem* subRow) const
{
    const auto it = std::find (subRows.begin(), subRows.end(), subRow);
    return it == subRows.end() ? -1 : (int) (it - subRows.begin());
}

// Changes only the row side; the layer keeps its sub-layer. The animation is cancelled so that the
// animator does not go on moving a row that has left the container.
void LayerItem::detachSubRow (SubLayerItem* subRow)
{
    const auto it = std::find (subRows.begin(), subRows.end(), subRow);
    if (it == subRows.end())
        return;
    subRows.erase (it);
    animator.cancelAnimation (subRow, false);
    if (subRowContainer != nullptr)
        subRowContainer->removeChildComponent (subRow);
}

//==============================================================================
void LayerItem::handleControlEvent (juce::Component* sender)
{
    if (sender == nullptr)
        return;
    // Events are told apart by component name, so these strings must match the names given in
    // buildRow and in the disclosure button's constructor. An event with another name goes to the
    // layer's controlChanged.
    const auto name = sender->getName();

    if (name == "subLayerDisclosureButton")
    {
        // Collapsing would hide a selected sub-row, so this row takes the selection first, while
        // the sub-rows are still shown.
        if (layer->subLayersShown && hasSelectedSubLayer() && controller != nullptr)
            controller->selectItem (this, false, true);
        layer->subLayersShown = ! layer->subLayersShown;
        updateDisclosure();
        if (controller != nullptr)
        {
            // The flag is already switched at this point, so getTotalHeight gives the new height
            // to whoever lays out the rows.
            controller->animateLayout();
            controller->resized();
        }
        pushUndoState();
    }
    else if (name == "layerVisibleCheckbox")
    {
        layer->setVisible (! layer->isVisible());
        // A row without a controller finds the stack through its layer, so the visibility change
        // is announced in both cases.
        if (auto* stack = controller != nullptr ? controller->layerManager : layer->getLayerManager())
        {
            stack->layersAboveChanged (layer, false);
            stack->notifyCallback();
        }
        refresh();
        pushUndoState();
    }
    else if (name == "layerOpacitySlider" && opacityBox != nullptr)
    {
        // The value is stored before controlChanged, so the layer already has the new opacity when
        // it is told.
        layer->layerOpacity = (float) opacityBox->getValue();
        layer->controlChanged (sender);
    }
    else if (name == "srcImageButton")
    {
        openSourceWizard();
        refresh();
    }
    else
        layer->controlChanged (sender);
}

void LayerItem::mouseUp (const juce::MouseEvent& e)
{
    auto* main = GenericAppComponent::getInstance();
    // The release selects nothing after a drag, or while there is no controller, application
    // component or source image.
    if (ignoreMouseUp || controller == nullptr || main == nullptr || main->getSourceImage() == nullptr)
        return;
    controller->selectItem (this, e.mods.isCommandDown(), true);
}

void LayerItem::timerCallback (int timerId)
{
    // JUCE timers repeat until stopped, so this makes the fade-in happen once per layout. The id
    // 150 and the fade time of 150 ms are separate values.
    stopTimer (timerId);
    if (timerId == 150)
        for (auto* sub : subRows)
            animator.fadeIn (sub, 150);
}

//==============================================================================
SubLayerItem* LayerItem::addSubLayerRow (Layer* subLayer, int index)
{
    // The refusals come before any change, so a sub-layer that is turned down leaves both the
    // layer and the row as they were.
    if (subLayer == nullptr || ! layer->allowsSubLayers() || ! layer->canAcceptSubLayer (subLayer))
        return nullptr;

    layer->subLayersShown = true;
    // The index is limited to the existing sub-rows: with three of them 7 becomes 2. With none the
    // inner limit gives -1, which the outer one raises to 0.
    if (index <= -1)
        layer->addSubLayer (subLayer);
    else
        layer->insertSubLayer (subLayer, juce::jmax (0, juce::jmin (index, (int) subRows.size() - 1)));
    updateDisclosure();
    // Has to follow the insertion, since the total height is counted from the layer's list.
    rewriteOwnHeight();

    auto* sub = makeSubRow (subLayer, (int) layer->getSubLayers().size() - 1, "0, 0, left + parent.width, top + 26");
    if (sub == nullptr)
        return nullptr;
    const auto& subs = layer->getSubLayers();
    // The place is read back from the layer's list and not taken from index, so subRows keeps the
    // layer's order wherever the layer put the new entry.
    const auto position = std::find (subs.begin(), subs.end(), subLayer) - subs.begin();
    subRows.insert (subRows.begin() + juce::jmin ((std::ptrdiff_t) subRows.size(), position), sub);

    setContainerBounds();
    layoutSubLayerRows();
    if (controller != nullptr)
        controller->animateLayout();
    return sub;
}

void LayerItem::moveSubLayerRow (int index, SubLayerItem* subRow)
{
    const int current = indexOfSubRow (subRow);
    if (current < 0)
        return;

    // The moved sub-layer stays inside its own group's range.
    const int kind = subRow->getLayer()->getSubLayerKind();
    // Finds the first and last sub-row of the same kind and limits the target to that range. With
    // kinds 0, 0, 1, 1, moving row 0 to index 3 ends at 1, and moving row 1 to 3 changes nothing.
    // The kinds must lie together in the list for this to keep the groups apart.
    int first = current, last = current;
    for (int i = 0; i < (int) subRows.size(); ++i)
        if (subRows[(size_t) i]->getLayer()->getSubLayerKind() == kind)
        {
            first = juce::jmin (first, i);
            last = juce::jmax (last, i);
        }
    const int target = juce::jlimit (first, last, index);
    if (target == current)
        return;

    auto& subs = layer->subLayers;
    auto* moved = subRow->getLayer();
    // The layer's list and subRows get the same erase and insert, so an index means the same entry
    // in both. Inserting after the erase makes target the final index in either direction.
    if (const auto it = std::find (subs.begin(), subs.end(), moved); it != subs.end())
    {
        subs.erase (it);
        subs.insert (subs.begin() + juce::jmin (target, (int) subs.size()), moved);
    }
    subRows.erase (subRows.begin() + current);
    subRows.insert (subRows.begin() + target, subRow);

    // The moved row is not animated here, but y still advances past it, so its slot stays free.
    // layoutSubLayerRows is what brings it into place.
    int y = 1;
    for (auto it = subRows.rbegin(); it != subRows.rend(); ++it, y += subRowPitch)
        if (*it != subRow)
            animator.animateComponent (*it, { 0, y, (*it)->getWidth(), subRowPitch }, (*it)->getAlpha(), 150, false, 0,
                                       0.5, 0.5);
}

// Walks subRows backwards and gives each sub-row its slot, 26 pixels apart from y 1 on.
void LayerItem::layoutSubLayerRows()
{
    updateDisclosure();
    int y = 1;
    for (auto it = subRows.rbegin(); it != subRows.rend(); ++it, y += subRowPitch)
        animator.animateComponent (*it, { 0, y, (*it)->getWidth(), (*it)->getHeight() }, (*it)->getAlpha(), 150, false,
                                   0, 0.5, 0.5);
    // The timer waits 175 ms, a little longer than the 150 ms moves, so the fade-in in
    // timerCallback starts after them.
    if (! subRows.empty())
        startTimer (150, 175);
}

int LayerItem::findSubLayerSlot (SubLayerItem* subRow)
{
    if (subRow == nullptr)
        return -1;
    if (subRows.empty())
        return indexOfSubRow (subRow);
    // Compares centres. With three sub-rows the slots have their centres at 14, 40 and 66; a row
    // 26 high at y 45 has its centre at 58, so the bottom slot is nearest and the result is index
    // 0.
    const float centre = (float) subRow->getY() + (float) subRow->getHeight() * 0.5f;
    int best = indexOfSubRow (subRow);
    float bestDistance = 10000.0f;
    for (int k = 0; k < (int) subRows.size(); ++k)
    {
        // k counts slots from the top, while subRows runs from the bottom, hence the reversal.
        const int i = (int) subRows.size() - 1 - k;
        const float slotCentre = (float) (1 + subRowPitch * k) + (float) subRow->getTotalHeight() * 0.5f;
        const float distance = std::abs (slotCentre - centre);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

void LayerItem::hideVisibilityCheckbox()
{
    if (visibilityCheckbox != nullptr)
        visibilityCheckbox->setVisible (false);
}

void LayerItem::openSourceWizard()
{
    auto* main = GenericAppComponent::getInstance();
    if (main != nullptr)
        main->setActiveTool (nullptr);
    // The slide-in that shows the wizard owns it; this pointer is not used again.
    wizard = new SelectSourceWizard (this);
    // Without an application component the wizard is still built, with null in place of the effect
    // control component.
    wizard->buildForDocument (main != nullptr ? main->getEffectControlComponent() : nullptr, nullptr);
}

void LayerItem::setLayerName (const juce::String& text)
{
    layer->name = text;
}

// The new name is stored before the undo state is pushed; setLayerName alone pushes none.
void LayerItem::nameChanged (const juce::String& newName)
{
    setLayerName (newName);
    pushUndoState();
}
