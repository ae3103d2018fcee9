#pragma once
// The document view: the working picture at a zoom scale and pan offset over
// a checkerboard and the background colour, framed by a shadow. Converts
// between view and picture coordinates, routes the mouse to an intercept or
// the current tool, zooms in fixed steps with an eased animation and fits the
// picture to the window.
#include "core/GenericAppDocumentCallbacks.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKernelRect.h"
#include "core/SxSmartPtr.h"
#include "ui/kit/controls/SxDocumentEyedropper.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SxImageAlphaByte;
class SxPlacement;
class SxTool;

/** A point of the view or the picture; the two further values pass through
    every conversion unchanged. */
struct SxPositionRecord
{
    float x = 0.0f, y = 0.0f, z = 1.0f, w = 0.0f;
};

/** One pressed pointer as the view keeps it: its input source, where it is
    now and where it went down. A record of our own because mouse events
    cannot be assigned, and so that a test can stand in for a second finger
    (the framework makes no touch sources on Linux). */
struct SxPointerRecord
{
    int source = 0;
    juce::Point<float> position, mouseDownPosition;

    static SxPointerRecord of (const juce::MouseEvent& e)
    {
        return { e.source.getIndex(), e.position, e.mouseDownPosition };
    }
};

class GenericAppDocument : public juce::Component,
                           public juce::Button::Listener,
                           public juce::MultiTimer,
                           public SxDocumentEyedropper
{
public:
    /** The main view becomes the process-wide current one and, in the
        standalone application, shows the placeholder until the first picture. */
    explicit GenericAppDocument (bool isMainView);
    ~GenericAppDocument() override;

    /** The view made with the main flag, or null. */
    static GenericAppDocument* getCurrentDocument() noexcept;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    //==============================================================================
    virtual void setAlternateImage (SxImageRgbaBytes* image);
    virtual void setOverlayImage (SxImageRgbaBytes* image, const SxKernelRect* rect = nullptr);
    virtual void setMaskOverlay (SxImageAlphaByte* mask, const SxKernelRect* rect = nullptr);
    /** (0, 0, width - 1, height - 1) of the picture, zeros without one. */
    virtual juce::Rectangle<float> getImageBounds() const;
    /** The picture's rectangle in the view as (left, top, right, bottom). */
    virtual SxKernelRect getImageViewRect() const;
    virtual float getImageSizeFactor() const;
    virtual SxPositionRecord getImageSizeRecord() const;
    /** Shows image (a reference is held while it is shown) or nothing. */
    virtual void setImage (SxImageRgbaBytes* image);
    /** Copies rect of the shown picture into the view's copy and repaints it. */
    virtual void refreshImageRect (const SxKernelRect& rect);
    virtual void zoomButtonClicked (juce::Button* button) { buttonClicked (button); }
    void timerCallback (int timerID) override;
    virtual void zoomOut();
    virtual void zoomIn();
    virtual void zoomTo (bool animate, float scale);
    /** Sets scale at once, unsnapped, keeping the picture point at the
        view's centre and 45 pixels of the picture inside; a scale that is not
        a positive finite number does nothing. */
    virtual void zoomToExactly (float scale);
    virtual SxPositionRecord getOriginForScale (float newScale) const;
    virtual void zoomAboutPoint (juce::Point<float> viewPoint, bool animate, float newScale);
    virtual void fitInWindow (bool animate);
    virtual void zoomToActualSize();
    /** Moves the picture by offset, stopping 45 pixels inside the view's
        edges; an axis that was stopped comes back zeroed. */
    virtual void panBy (juce::Point<float>& offset);

    //==============================================================================
    SxPositionRecord imageToViewPosition (SxPositionRecord p) const noexcept;
    SxPositionRecord viewToImagePosition (SxPositionRecord p) const noexcept;
    juce::Rectangle<float> imageToViewRect (float x, float y, float width, float height) const noexcept;
    /** Draws a picture of image's size where placement puts it on the view:
        scaled to the placement's size at the view scale, turned about its
        centre, offset by the view origin. */
    juce::AffineTransform getPlacementTransform (const SxPlacement& placement, const SxImageRgbaBytes& image) const noexcept;
    juce::uint32 getColourAtViewPoint (juce::Point<float> viewPoint) const override;
    juce::Point<float> viewToImagePosition (juce::Point<float> viewPoint) const override;
    /** The pointers now pressed, in the order they went down. */
    std::vector<SxPointerRecord> getPointerRecords() const { return pointerRecords; }
    /** Replaces the list (for tests standing in for a second pointer). */
    void setPointerRecords (std::vector<SxPointerRecord> records) { pointerRecords = std::move (records); }

    void setMouseIntercept (GenericAppDocumentMouseInterceptCallback* c) override { mouseIntercept = c; }
    GenericAppDocumentMouseInterceptCallback* getMouseIntercept() const override { return mouseIntercept; }
    void setPaintCallback (GenericAppDocumentPaintCallback* c) noexcept { paintCallback = c; }
    /** Runs once, at the end of the next paint that shows a picture. */
    void callAfterNextPicturePaint (std::function<void()> f) { afterNextPicturePaint = std::move (f); }
    GenericAppDocumentPaintCallback* getPaintCallback() const noexcept { return paintCallback; }

    void setCurrentTool (SxTool* tool) noexcept { currentTool = tool; }
    SxTool* getCurrentTool() const noexcept { return currentTool; }
    void setToolPaintingSuppressed (bool suppressed) noexcept { toolPaintingSuppressed = suppressed; }
    bool isToolPaintingSuppressed() const noexcept { return toolPaintingSuppressed; }

    float getScale() const noexcept { return scale; }
    juce::Point<float> getOrigin() const noexcept { return origin; }
    /** Sets both at once (tests, restoring a view). */
    void setScaleAndOrigin (float newScale, juce::Point<float> newOrigin);
    SxImageRgbaBytes* getImage() const noexcept { return image.get(); }
    bool hasImage() const noexcept { return image.get() != nullptr; }
    bool isAnimating() const noexcept { return isTimerRunning (animationTimer); }
    bool hasPlaceholder() const noexcept { return placeholder != nullptr; }
    const juce::Image& getImageCopy() const noexcept { return imageCopy; }

    /** The zoom steps' new scales. */
    static float nextZoomInScale (float s) noexcept;
    static float nextZoomOutScale (float s) noexcept;
    /** The size last seen by any view; (0, 0) until the first resize. */
    static void resetLastViewSize() noexcept;

    static constexpr int animationTimer = 100;

protected:
    /** The animation's clock (the framework's millisecond counter). */
    virtual juce::uint32 getMillisecondCounter() const;

private:
    void startAnimation (float targetScale, juce::Point<float> targetOrigin);
    void setScaleKeepingCentre (float newScale);
    void notifyToolViewChanged();
    bool toolTakesEvents() const;
    void refreshCopy (const SxImageRgbaBytes& source, juce::Image& copy);
    void paintShadow (juce::Graphics& g, const SxKernelRect& r);
    /** The grey, the checks and the chosen background colour under the picture. */
    static void fillBackdrop (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour backdrop);
    /** fillBackdrop made once per size and colour. */
    const juce::Image& viewBackdrop (int w, int h, juce::Colour backdrop);
    /** The shown picture at area's size when that is whole pixels, no larger
        than the picture, on an unscaled display; else nullptr (enlarged views
        draw the picture scaled at each paint). */
    const juce::Image* viewSizedCopy (const juce::Image& shown, juce::Rectangle<float> area, float pixelScale);
    /** Counts every change of the main or alternate picture's pixels. */
    void shownPicturesChanged() noexcept { ++shownGeneration; }

    SxTool* currentTool = nullptr;
    float scale = 1.0f;
    juce::Point<float> origin;
    SxRef<SxImageRgbaBytes> image;
    juce::Image imageCopy;
    std::unique_ptr<juce::ImageComponent> placeholder;
    SxRef<SxImageRgbaBytes> alternateImage;
    juce::Image alternateCopy;
    SxRef<SxImageRgbaBytes> overlayImage;
    juce::Image overlayCopy;
    SxImageAlphaByte* overlayMask = nullptr;
    std::unique_ptr<SxImageRgbaBytes> tintImage;
    juce::Image tintCopy;
    // The shown picture scaled once to its on-screen size, so a paint is a blit.
    juce::Image viewCopy;
    const juce::ImagePixelData* viewCopySource = nullptr;
    juce::uint64 viewCopyGeneration = 0, shownGeneration = 1;
    std::unique_ptr<SxImageRgbaBytes> viewSource, viewScaled;
    juce::Image viewBackdropCopy;
    juce::Colour viewBackdropColour;

    float startScale = 0.0f, startX = 0.0f, startY = 0.0f;
    float changeScale = 0.0f, changeX = 0.0f, changeY = 0.0f;
    juce::int32 startTime = 0, elapsed = 0, duration = 400;

    bool toolPaintingSuppressed = false;
    bool fittedToView = false; ///< since the last fit, no zoom or pan moved the picture
    std::vector<SxPointerRecord> pointerRecords;
    GenericAppDocumentMouseInterceptCallback* mouseIntercept = nullptr;
    GenericAppDocumentPaintCallback* paintCallback = nullptr;
    std::function<void()> afterNextPicturePaint;
    bool isMain = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericAppDocument)
};
