#pragma once
// The crop panel: a square panel titled "Crop" with a preview of the whole
// unedited photo on which a crop rectangle is dragged by its corners or
// moved, a "Custom"/"Square" choice and the "Apply" button, which it hands to
// its owner. The panel only edits the rectangle; the owner keeps it and crops.
#include "ui/kit/base/SxComponent.h"

class CropInsideComponent;
class SxImageRgbaBytes;
class SxLabel;
class SxScrollingSegmentController;

class CropController : public SxComponent,
                       public juce::Button::Listener,
                       public SxControlChangedCallback,
                       public SegmentControllerCallback
{
public:
    /** A crop in fractions of the photo, with its aspect mode. */
    struct Crop
    {
        float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
        int mode = 0; ///< 0 "Custom", 1 "Square"
    };

    /** source (not owned) is the unedited photo; owner receives the apply button. */
    CropController (SxImageRgbaBytes* source, SxControlChangedCallback* owner);
    ~CropController() override;

    /** Builds the children for the panel's current size and takes the focus. */
    virtual void buildPanel();
    /** Selects the mode's segment, sets the mode, then the rectangle; an
        inverted, empty or non-finite rectangle gives the whole photo. */
    virtual void restoreCrop (const Crop& crop);
    /** The mode and the rectangle; the whole photo before buildPanel. */
    virtual Crop getCrop() const;

    void buttonClicked (juce::Button* button) override;
    void segmentSelected (int index, juce::Component* sender) override;
    /** Escape hands the panel back to its owner like a dismissal of its box. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** Built before its box shows it: takes the focus once it is on screen. */
    void parentHierarchyChanged() override;

    juce::ImageButton* getApplyButton() const noexcept { return applyButton; }
    SxImageRgbaBytes* getSourceImage() const noexcept { return sourceImage; }
    CropInsideComponent* getInside() const noexcept { return inside; }
    SxScrollingSegmentController* getSegmentControl() const noexcept { return segmentControl; }

    SxControlChangedCallback* owner = nullptr; ///< not owned

private:
    CropInsideComponent* inside = nullptr;                ///< child
    juce::ImageButton* applyButton = nullptr;             ///< child
    std::unique_ptr<SxLabel> applyCaption;                ///< the apply button's child
    SxImageRgbaBytes* sourceImage = nullptr;              ///< not owned
    SxScrollingSegmentController* segmentControl = nullptr; ///< child

    JUCE_DECLARE_NON_COPYABLE (CropController)
};
