#pragma once
// The source wizard: a slide-in titled "Source Wizard" with a picture slot,
// a placement tool made current so the chosen picture can be moved, scaled
// and turned on the document, and the picture painted over the document at
// 75 % while the wizard is open. "Apply", Escape and a click outside it all
// end it the same way: no current tool, no paint callback, a repaint.
#include "core/SxPlacement.h"
#include "core/GenericAppDocumentCallbacks.h"
#include "tools/SelectSourceDelegate.h"
#include "tools/SxPlacementToolCallback.h"
#include "tools/SxUIComponentCallback.h"
#include "ui/kit/animation/EaseComponentAnimator.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/base/SxCustomImageComponentCallback.h"

#include <memory>

class GenericAppDocument;
class SxCustomImageComponent;
class SxImageRgbaBytes;
class SxPlacementTool;
class SxSlideInComponent;

/** Owned by the slide-in that shows it, which deletes it after closing. */
class SelectSourceWizard : public SxComponent,
                           public juce::Button::Listener,
                           public SxControlChangedCallback,
                           public SegmentControllerCallback,
                           public SxUIComponentCallback,
                           public SxSlideInComponentCallback,
                           public GenericAppDocumentPaintCallback,
                           public juce::MultiTimer,
                           public SxCustomImageComponentCallback,
                           public SxPlacementToolCallback
{
public:
    /** delegate (not owned) is told about a newly chosen picture. */
    explicit SelectSourceWizard (SelectSourceDelegate* delegate);
    ~SelectSourceWizard() override;

    /** Lays the wizard out as wide as panelContainer (the hub's effect
        controls when null), makes its placement tool current and slides it
        in. picture (copied; may be null) is placed at once. */
    virtual void buildForDocument (juce::Component* panelContainer, const SxImageRgbaBytes* picture);

    /** Copies and fits picture into the document's source picture; nothing
        without a source picture or for an empty picture. */
    virtual void imageChosen (const SxImageRgbaBytes* picture);
    /** Forgets the picture: nothing is painted any more. */
    virtual void imageCleared();

    /** Where a w x h picture goes on a W x H source picture, on last-pixel
        coordinates: size and centre of the placement. */
    static SxPlacement fitPlacement (int w, int h, int W, int H);

    //==============================================================================
    void paintOverDocument (GenericAppDocument* view, juce::Graphics& g) override;
    void slideInComponentClosed (SxSlideInComponent* sender) override;
    void slideInComponentDismissed (SxSlideInComponent* sender) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button*) override {}
    void timerCallback (int) override {}

    void customImageChanged (SxImageRgbaBytes* image, const juce::String& path) override;
    void customImageRemoved() override { imageCleared(); }

    std::vector<SxPlacement*> getPlacements (SxPlacementTool*) override { return { &sourcePlacement }; }
    bool wantsLiveRender (SxPlacementTool*) override { return true; }
    SxSize getMinimumPlacementSize() override { return { 50.0f, 50.0f }; }

    //==============================================================================
    const SxImageRgbaBytes* getCustomPicture() const noexcept { return customPicture; }
    const juce::Image& getDisplayPicture() const noexcept { return displayPicture; }
    SxPlacement& getSourcePlacement() noexcept { return sourcePlacement; }
    bool isPlaced() const noexcept { return placed; }
    SxPlacementTool* getPlacementTool() const noexcept { return placementTool.get(); }
    SxCustomImageComponent* getPictureSlot() const noexcept { return pictureSlot; }
    SxSlideInComponent* getSlideIn() const noexcept;

private:
    /** The end of the wizard, whichever way it came. */
    void finish();
    static GenericAppDocument* documentView();

    SelectSourceDelegate* delegate = nullptr;
    SxImageRgbaBytes* customPicture = nullptr; ///< owned (one reference)
    juce::Image displayPicture;
    std::unique_ptr<SxPlacementTool> placementTool;
    EaseComponentAnimator animator;
    SxPlacement sourcePlacement;
    bool placed = false;
    SxCustomImageComponent* pictureSlot = nullptr; ///< child of the header
    juce::Component::SafePointer<SxSlideInComponent> slideIn;
    juce::Component::SafePointer<juce::Component> paintedView; ///< the view painted through this

    JUCE_DECLARE_NON_COPYABLE (SelectSourceWizard)
};
