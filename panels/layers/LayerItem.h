#pragma once
// One row of the layers panel: visibility, editable name, the canvas lock,
// the optional opacity box and source button, and the layer's sub-rows.
#include "panels/layers/LayerCenterItemCallback.h"
#include "tools/SelectSourceDelegate.h"
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/base/SxControlChangedCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class Layer;
class LayerCenterItem;
class LayerController;
class SelectSourceWizard;
class SubLayerDisclosureButton;
class SubLayerItem;
class SxImageButton;
class SxImageComponent;
class SxSliderBase;

/** Made by its layer through the panel's factory; the caller owns it until
    it is added to the panel's row container. */
class LayerItem : public SxComponent,
                  public juce::Button::Listener,
                  public SxControlChangedCallback,
                  public juce::MultiTimer,
                  public LayerCenterItemCallback,
                  public juce::Slider::Listener,
                  public juce::ComboBox::Listener,
                  public SelectSourceDelegate
{
public:
    static constexpr int subRowPitch = 26;

    explicit LayerItem (Layer* layer);
    ~LayerItem() override;

    /** The panel's row maker: a plain row (the visibility button hidden when
        asked). Installed as the stack's row factory by the panel. */
    static LayerItem* create (Layer& layer, int32_t* compositeModeField, bool hideVisibilityToggle);

    /** Pictures, selection and sub-rows from the layer. */
    virtual void refresh();
    void updateComponent() override { refresh(); }

    virtual void handleControlEvent (juce::Component* sender);
    virtual int getRowHeight() { return 41; }
    /** The row plus its shown sub-rows. */
    virtual int getTotalHeight();
    virtual bool hasSelectedSubLayer();
    void timerCallback (int timerId) override;
    virtual void buildRow();
    virtual juce::Image getBackgroundImage (bool selected);
    void buttonClicked (juce::Button* button) override { handleControlEvent (button); }
    void sliderValueChanged (juce::Slider* slider) override { handleControlEvent (slider); }
    void comboBoxChanged (juce::ComboBox* box) override { handleControlEvent (box); }
    void controlChanged (juce::Component* sender) override { handleControlEvent (sender); }
    virtual int getSubLayerCount();
    /** Adds a sub-row for subLayer at index (-1: at the end); null and no
        change when the layer refuses it. */
    virtual SubLayerItem* addSubLayerRow (Layer* subLayer, int index);
    /** Moves one of this row's sub-rows within its group. */
    virtual void moveSubLayerRow (int index, SubLayerItem* subRow);
    virtual void layoutSubLayerRows();
    /** The sub-row slot nearest to subRow's centre (the higher on a tie). */
    virtual int findSubLayerSlot (SubLayerItem* subRow);
    virtual void hideVisibilityCheckbox();
    virtual void openSourceWizard();
    virtual void setLayerName (const juce::String& text);

    void nameChanged (const juce::String& newName) override;
    void sourceImageCleared() override {}
    void sourceImageChanged (SxImageRgbaBytes*) override {}

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent& e) override;

    /** The sub-row's index among this row's sub-rows, or -1. */
    int indexOfSubRow (const SubLayerItem* subRow) const;
    /** Takes subRow out of the sub-rows and the container (not deleted). */
    void detachSubRow (SubLayerItem* subRow);
    void cancelSubRowAnimation (SubLayerItem* subRow) { animator.cancelAnimation ((juce::Component*) subRow, false); }

    /** The disclosure button, its tooltip and the container's visibility. */
    void updateDisclosure();

    Layer* getLayer() const noexcept { return layer; }
    LayerController* getController() const noexcept { return controller; }
    void setController (LayerController* c) noexcept { controller = c; }
    bool isCanvasRow() const noexcept { return canvasRow; }
    const std::vector<SubLayerItem*>& getSubRows() const noexcept { return subRows; }
    LayerCenterItem* getCenterItem() const noexcept { return centerItem; }
    SxImageButton* getVisibilityCheckbox() const noexcept { return visibilityCheckbox; }
    SubLayerDisclosureButton* getDisclosureButton() const noexcept { return disclosureButton; }
    SxComponent* getSubRowContainer() const noexcept { return subRowContainer; }
    SxImageComponent* getBackground() const noexcept { return background; }
    SxSliderBase* getOpacityBox() const noexcept { return opacityBox; }
    SxImageButton* getSourceButton() const noexcept { return sourceButton; }

    /** Set by the panel's drag code so the release after a drag does not select. */
    bool ignoreMouseUp = false;

protected:
    /** Replaces the height term of the own bounds expression with the total height. */
    void rewriteOwnHeight();
    void setContainerBounds();
    SubLayerItem* makeSubRow (Layer* subLayer, int index, const juce::String& bounds);

    SelectSourceWizard* wizard = nullptr;
    Layer* layer = nullptr;
    LayerController* controller = nullptr;
    bool canvasRow = false;
    LayerCenterItem* centerItem = nullptr;
    SxSliderBase* opacityBox = nullptr;
    std::vector<SubLayerItem*> subRows;
    SxImageComponent* background = nullptr;
    SxImageButton* visibilityCheckbox = nullptr;
    SubLayerDisclosureButton* disclosureButton = nullptr;
    SxImageButton* sourceButton = nullptr;
    SxComponent* subRowContainer = nullptr;
    EaseComponentAnimator animator;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerItem)
};
