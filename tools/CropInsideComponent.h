#pragma once
// The crop panel's preview: the unedited photo laid out once inside the
// component with a margin, and the crop rectangle on it, dragged by a corner
// (within 20 px) or moved from inside, never leaving the photo's area.
#include "core/SxKernelRect.h"
#include "ui/kit/base/SxComponent.h"

class CropController;
class SxImageRgbaBytes;

class CropInsideComponent : public SxComponent
{
public:
    enum DragMode
    {
        dragNone,
        dragTopLeft,
        dragTopRight,
        dragBottomLeft,
        dragBottomRight,
        dragMove
    };

    explicit CropInsideComponent (CropController& owner);
    ~CropInsideComponent() override;

    /** Lays the photo out once (while the image area is still unset). */
    void layoutImage();

    /** 0 "Custom" keeps the rectangle; 1 "Square" places a centred square of
        80 % of the shorter side. */
    void setAspectMode (int mode);
    int getAspectMode() const noexcept { return aspectMode; }

    /** Fractions of the image area; inverted, empty or non-finite values give
        the whole area, the rest is clamped into it. */
    void setNormalisedCropRect (const SxKernelRect& fractions);
    SxKernelRect getNormalisedCropRect() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics& g) override;

    /** Component pixels, inclusive edges. */
    const SxKernelRect& getImageArea() const noexcept { return imageArea; }
    const SxKernelRect& getCropRect() const noexcept { return cropRect; }
    int getDragMode() const noexcept { return dragMode; }
    const juce::Image& getDisplayImage() const noexcept { return displayImage; }

    /** The photo scaled to width x height as the core's resize (mode 4: box
        when narrower, else bilinear) would, without a full-size copy, as a
        framework image. */
    static juce::Image makeDisplayImage (const SxImageRgbaBytes& source, int width, int height);

    static constexpr float cornerReach = 20.0f;
    static constexpr float minimumSide = 20.0f;

private:
    /** Whole part of (right - left + 1) and of (bottom - top + 1). */
    static int wholeWidth (const SxKernelRect& r) noexcept;
    static int wholeHeight (const SxKernelRect& r) noexcept;
    juce::Point<float> clampIntoArea (juce::Point<float> p) const noexcept;

    CropController& owner;
    juce::Image displayImage;
    SxKernelRect imageArea { 0.0f, 0.0f, 0.0f, 0.0f };
    SxKernelRect cropRect { 0.0f, 0.0f, 0.0f, 0.0f };
    int dragMode = dragNone;
    int aspectMode = 0;
    juce::Point<float> lastPointer;

    JUCE_DECLARE_NON_COPYABLE (CropInsideComponent)
};
