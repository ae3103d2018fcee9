/*
 * Shows a picture in a view that can be zoomed, panned, fitted and animated, and lets a tool paint
 * and take mouse events on it. Two values place everything: a view position is origin plus scale
 * times the image position. The set and refresh methods copy pixels into juce::Image objects,
 * which paint draws as layers. A change of the shown picture also calls shownPicturesChanged,
 * since viewSizedCopy reuses its scaled copy while shownGeneration stays the same. Mouse events go
 * to the intercept if one is set, otherwise to the active tool.
 */
#include "document/GenericAppDocument.h"

#include "core/GenericAppComponent.h"
#include "core/ImageRGBAPixelData.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxParallel.h"
#include "core/SxPixelWord.h"
#include "core/SxPlacement.h"
#include "core/SxResample.h"
#include "ui/kit/animation/Easing.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/tabs/SxTool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
GenericAppDocument* currentDocument = nullptr;
// Shared by all documents: the first resized() of a new one measures its shift from the size the
// previous one had. Zero means that no size is known yet.
juce::Point<int> lastViewSize;
constexpr juce::uint32 tintWord = sx::makePixelWord (89, 255, 0, 0);
} // namespace

GenericAppDocument::GenericAppDocument (bool isMainView) : isMain (isMainView)
{
    setName ("GenericAppDocument");
    setOpaque (false);
    // Other views neither become the current document nor get the placeholder.
    if (! isMain)
        return;
    currentDocument = this;
    auto* main = GenericAppComponent::getInstance();
    if (main == nullptr || main->isHostKind (0))
    {
        placeholder = std::make_unique<juce::ImageComponent> ("documentPlaceholder");
        placeholder->setImage (SxKitArtwork::get ("documentPlaceholder.png"));
        placeholder->setInterceptsMouseClicks (false, false);
        sx::setBounds (*placeholder, "(parent.width / 2) - (width / 2), (parent.height / 2) - (height / 2), "
                                     "left + 273, top + 273");
        addAndMakeVisible (placeholder.get());
    }
}

GenericAppDocument::~GenericAppDocument()
{
    stopTimer (animationTimer);
    // A newer main view may have registered itself since, so the pointer is cleared only by the
    // document it still names.
    if (currentDocument == this)
        currentDocument = nullptr;
}

GenericAppDocument* GenericAppDocument::getCurrentDocument() noexcept
{
    return currentDocument;
}

void GenericAppDocument::resetLastViewSize() noexcept
{
    lastViewSize = {};
}

//==============================================================================
// Zoom table: in stops at 8, out at 0.125; NaN stays NaN.
float GenericAppDocument::nextZoomInScale (float s) noexcept
{
    // Comparisons with NaN are false, so without this test NaN would run through to the last
    // return and become 0.125.
    if (std::isnan (s))
        return s;
    // A scale between two steps goes to the next one up, 0.6 to 0.75, and a scale on a step goes
    // to the one after it, 1 to 2. From 4 upwards the answer is 8, also for a scale already above
    // 8.
    if (s >= 4.0f) return 8.0f;
    if (s >= 2.0f) return 4.0f;
    if (s >= 1.0f) return 2.0f;
    if (s >= 0.75f) return 1.0f;
    if (s >= 0.5f) return 0.75f;
    if (s >= 0.25f) return 0.5f;
    if (s >= 0.125f) return 0.25f;
    return 0.125f;
}

float GenericAppDocument::nextZoomOutScale (float s) noexcept
{
    if (std::isnan (s))
        return s;
    // The table is entered from below with inclusive limits: both 3 and 4 give 2. Above 16 the
    // answer is 16, and anything up to 0.25 gives 0.125, even a scale smaller than that.
    if (s <= 0.25f) return 0.125f;
    if (s <= 0.5f) return 0.25f;
    if (s <= 0.75f) return 0.5f;
    if (s <= 1.0f) return 0.75f;
    if (s <= 2.0f) return 1.0f;
    if (s <= 4.0f) return 2.0f;
    if (s <= 8.0f) return 4.0f;
    if (s <= 16.0f) return 8.0f;
    return 16.0f;
}

// p is the way from the view's centre to the picture's corner in image pixels, so the image point
// at the centre stays there. In a view 800 wide with origin.x 200 and scale 1, p.x is -200; scale
// 2 puts the origin at 400 - 400 = 0, and image column 200 is in the middle before and after. The
// current scale must not be 0. Callers repaint and tell the tool themselves.
void GenericAppDocument::setScaleKeepingCentre (float newScale)
{
    const juce::Point<float> centre ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f);
    const auto p = (origin - centre) / scale;
    scale = newScale;
    origin = centre + p * scale;
    fittedToView = false;
}

void GenericAppDocument::zoomIn()
{
    setScaleKeepingCentre (nextZoomInScale (scale));
    repaint();
    notifyToolViewChanged();
}

void GenericAppDocument::zoomOut()
{
    setScaleKeepingCentre (nextZoomOutScale (scale));
    repaint();
    notifyToolViewChanged();
}

// newScale is the scale to step up from, not the one reached: 0.75 ends at 1. The animated form
// centres the picture in the view, while the direct form keeps the image point at the view's
// centre and then applies the limits of zoomToExactly.
void GenericAppDocument::zoomTo (bool animate, float newScale)
{
    const float target = nextZoomInScale (newScale);
    if (animate)
    {
        const float W = (float) getWidth(), H = (float) getHeight();
        const float iw = image ? (float) image->getWidth() : 0.0f;
        const float ih = image ? (float) image->getHeight() : 0.0f;
        fittedToView = false;
        startAnimation (target, { (W - iw * target) / 2.0f, (H - ih * target) / 2.0f });
        return;
    }
    zoomToExactly (target);
}

void GenericAppDocument::zoomToExactly (float newScale)
{
    // The position methods divide by scale, so a zero, negative, infinite or NaN value is turned
    // away here and the view stays as it was.
    if (! std::isfinite (newScale) || newScale <= 0.0f)
        return;
    const float W = (float) getWidth(), H = (float) getHeight();
    const float iw = image ? (float) image->getWidth() : 0.0f;
    const float ih = image ? (float) image->getHeight() : 0.0f;
    setScaleKeepingCentre (newScale);
    // Keep part of the picture within reach.
    if (origin.x >= W - 45.0f)
        origin.x = W - 45.0f;
    // In a view 800 wide the picture's left edge may go no further right than 755 and its right
    // edge no further left than 45, so a strip of 45 units stays in view.
    if (origin.x + iw * scale <= 45.0f)
        origin.x = 45.0f - iw * scale;
    if (origin.y >= H - 45.0f)
        origin.y = H - 45.0f;
    if (origin.y + ih * scale <= 45.0f)
        origin.y = 45.0f - ih * scale;
    repaint();
    notifyToolViewChanged();
}

// The origin that setScaleKeepingCentre would arrive at, worked out without changing the view.
SxPositionRecord GenericAppDocument::getOriginForScale (float newScale) const
{
    const float W = (float) getWidth(), H = (float) getHeight();
    return { (origin.x - W / 2.0f) / scale * newScale + W / 2.0f, (origin.y - H / 2.0f) / scale * newScale + H / 2.0f,
             1.0f, 0.0f };
}

void GenericAppDocument::zoomAboutPoint (juce::Point<float> q, bool animate, float newScale)
{
    if (! animate)
    {
        zoomTo (false, newScale);
        return;
    }
    const auto c = getOriginForScale (newScale);
    const juce::Point<float> half ((float) (getWidth() / 2), (float) (getHeight() / 2));
    // The first term of change moves the picture on from the zoom about the centre. With r =
    // newScale / scale, the image point under q ends at r / 2 times its former distance from the
    // centre, so a doubling leaves it under q. Width 800, origin.x 200, q.x 500, scale 1 to 2: k
    // is 1, change is -100 - 200, the origin becomes -100, and image column 300 is at 500 both
    // times.
    const float k = newScale / scale * 0.5f;
    const auto change = (half - q) * k + (juce::Point<float> (c.x, c.y) - origin);
    fittedToView = false;
    startAnimation (newScale, origin + change);
}

void GenericAppDocument::fitInWindow (bool animate)
{
    if (! image)
        return;
    // Kept fitted through later resizes, also when the view has no size yet
    // (a document opened while the window is still being laid out).
    fittedToView = true;
    const float W = (float) getWidth(), H = (float) getHeight();
    const float iw = (float) image->getWidth(), ih = (float) image->getHeight();
    // The tighter side decides, and 0.95 leaves a margin. A 1600 by 800 picture in an 800 by 600
    // view gives 0.475 and 0.7125; at 0.475 it measures 760 by 380 and its origin is (20, 110).
    const float s = juce::jmin (0.95f * W / iw, 0.95f * H / ih);
    // An empty view or picture has nothing to fit (and must not get a zero
    // or NaN scale).
    if (! std::isfinite (s) || s <= 0.0f)
        return;
    const juce::Point<float> target ((W - iw * s) / 2.0f, (H - ih * s) / 2.0f);
    if (animate)
    {
        startAnimation (s, target);
        return;
    }
    scale = s;
    origin = target;
    repaint();
    notifyToolViewChanged();
}

void GenericAppDocument::zoomToActualSize()
{
    if (! image)
        return;
    scale = 1.0f;
    fittedToView = false;
    origin = { ((float) getWidth() - (float) image->getWidth()) / 2.0f,
               ((float) getHeight() - (float) image->getHeight()) / 2.0f };
    repaint();
    notifyToolViewChanged();
}

// Takes both values unchecked, so newScale must be finite and above 0. Unlike the zoom methods it
// does not tell the tool about the change.
void GenericAppDocument::setScaleAndOrigin (float newScale, juce::Point<float> newOrigin)
{
    scale = newScale;
    origin = newOrigin;
    fittedToView = false;
    repaint();
}

// d is changed for the caller: a component that would take the picture past a limit becomes 0, and
// the origin is set on that limit instead. In a view 800 wide with origin.x 700, a d.x of 100
// would reach 800, so the origin stops at 755. The limits are those of zoomToExactly.
void GenericAppDocument::panBy (juce::Point<float>& d)
{
    if (! image)
        return;
    const float W = (float) getWidth(), H = (float) getHeight();
    const float iw = (float) image->getWidth() * scale, ih = (float) image->getHeight() * scale;
    if (origin.x + d.x >= W - 45.0f)
    {
        d.x = 0.0f;
        origin.x = W - 45.0f;
    }
    if (origin.x + d.x + iw <= 45.0f)
    {
        d.x = 0.0f;
        origin.x = 45.0f - iw;
    }
    if (origin.y + d.y >= H - 45.0f)
    {
        d.y = 0.0f;
        origin.y = H - 45.0f;
    }
    if (origin.y + d.y + ih <= 45.0f)
    {
        d.y = 0.0f;
        origin.y = 45.0f - ih;
    }
    origin += d;
    // By now d holds only what was added to the origin, so a pan stopped on both axes leaves the
    // fitted state alone.
    if (! d.isOrigin())
        fittedToView = false;
    repaint();
}

//==============================================================================
void GenericAppDocument::startAnimation (float targetScale, juce::Point<float> targetOrigin)
{
    // Start values and differences are stored because easeValue works from those. An animation
    // begun while another runs sets out from the scale and origin reached so far. fittedToView is
    // left to the callers: fitInWindow keeps it set, the zooms clear it.
    startScale = scale;
    startX = origin.x;
    startY = origin.y;
    changeScale = targetScale - scale;
    changeX = targetOrigin.x - origin.x;
    changeY = targetOrigin.y - origin.y;
    startTime = 0;
    elapsed = 0;
    duration = 400;
    startTimer (animationTimer, 30);
}

juce::uint32 GenericAppDocument::getMillisecondCounter() const
{
    return juce::Time::getMillisecondCounter();
}

void GenericAppDocument::timerCallback (int timerID)
{
    if (timerID != animationTimer)
        return;
    // Each tick is a single shot, started again at the end if time is left, so the next 30 ms are
    // counted from when this tick's work is done.
    stopTimer (animationTimer);
    const auto now = (juce::int32) getMillisecondCounter();
    // startTime 0 marks an animation without a tick so far. Its clock starts here and not in
    // startAnimation, so a late first tick skips nothing.
    if (startTime == 0)
        startTime = now;
    // The previous value is added on purpose: the animation ends after a few
    // ticks even when the message thread is slow.
    elapsed = juce::jmin (duration, (now - startTime) + elapsed);
    // With ticks exactly 30 ms apart elapsed runs 0, 30, 90, 180, 300, 400, and the sixth tick is
    // the last.
    const float t = (float) elapsed, d = (float) duration;
    scale = easeValue (1, t, startScale, changeScale, d);
    // The origin is cut to whole units at every tick, including the last, whereas the direct zooms
    // and fits keep its fraction.
    origin = { std::trunc (easeValue (1, t, startX, changeX, d)), std::trunc (easeValue (1, t, startY, changeY, d)) };
    repaint();
    notifyToolViewChanged();
    if (elapsed < duration)
        startTimer (animationTimer, 30);
}

void GenericAppDocument::notifyToolViewChanged()
{
    if (currentTool != nullptr)
        currentTool->documentViewChanged();
}

//==============================================================================
juce::Rectangle<float> GenericAppDocument::getImageBounds() const
{
    if (! image)
        return {};
    // The span from the first to the last pixel index, one less than the pixel counts: a 100 by 50
    // picture gives 99 by 49.
    return { 0.0f, 0.0f, (float) image->getWidth() - 1.0f, (float) image->getHeight() - 1.0f };
}

// The rectangle the picture covers in the view, with right and bottom naming the last unit inside
// it; paint adds 1 to get a width and height. Without a picture or its copy all four values are 0.
SxKernelRect GenericAppDocument::getImageViewRect() const
{
    if (! image || ! imageCopy.isValid())
        return { 0.0f, 0.0f, 0.0f, 0.0f };
    const int w = imageCopy.getWidth(), h = imageCopy.getHeight();
    SxKernelRect r;
    if (w - 1 != 0 && h - 1 != 0)
    {
        const int sw = (int) std::floor (scale * (float) w) - 1;
        const int sh = (int) std::floor (scale * (float) h) - 1;
        // g is the height that goes with the full width sw; if it exceeds sh, the height decides
        // instead. A 50 by 100 picture at scale 0.5 gives sw 24, sh 49 and g 99 * 24 / 49 = 48, so
        // 25 by 49 units are covered. The products are formed in long long because two large sides
        // can overflow an int.
        const int g = (int) ((long long) (h - 1) * sw / (w - 1));
        int fw = sw, fh = g;
        if (sh < g)
        {
            fw = (int) ((long long) (w - 1) * sh / (h - 1));
            fh = sh;
        }
        const int ox = (sw - fw) / 2, oy = (sh - fh) / 2;
        r = { (float) ox, (float) oy, (float) (ox + fw), (float) (oy + fh) };
    }
    else
    {
        // A one-pixel row or column (or a single pixel) is drawn at the scale
        // like any picture, so it sits where its fitted area is, not at the corner.
        r = { 0.0f, 0.0f, (float) juce::jmax (0, (int) std::floor (scale * (float) w) - 1),
              (float) juce::jmax (0, (int) std::floor (scale * (float) h) - 1) };
    }
    r.left += origin.x;
    r.right += origin.x;
    r.top += origin.y;
    r.bottom += origin.y;
    return r;
}

float GenericAppDocument::getImageSizeFactor() const
{
    if (! image)
        return 0.0f;
    // 1 for a picture whose longer side is 1024 pixels, 2 for one of 2048.
    return (float) juce::jmax (image->getWidth(), image->getHeight()) / 1024.0f;
}

SxPositionRecord GenericAppDocument::getImageSizeRecord() const
{
    if (! image)
        return { 0.0f, 0.0f, 0.0f, 0.0f };
    return { (float) image->getWidth(), (float) image->getHeight(), 1.0f, 0.0f };
}

// With scale 0.475 and origin.x 20, image column 1600 lies at 20 + 760 = 780 in the view. z and w
// pass through unchanged, here and in the inverse below.
SxPositionRecord GenericAppDocument::imageToViewPosition (SxPositionRecord p) const noexcept
{
    return { origin.x + scale * p.x, origin.y + scale * p.y, p.z, p.w };
}

SxPositionRecord GenericAppDocument::viewToImagePosition (SxPositionRecord p) const noexcept
{
    return { p.x / scale - origin.x / scale, p.y / scale - origin.y / scale, p.z, p.w };
}

juce::Point<float> GenericAppDocument::viewToImagePosition (juce::Point<float> p) const
{
    const auto r = viewToImagePosition (SxPositionRecord { p.x, p.y, 1.0f, 0.0f });
    return { r.x, r.y };
}

juce::Rectangle<float> GenericAppDocument::imageToViewRect (float x, float y, float w, float h) const noexcept
{
    return { x * scale + origin.x, y * scale + origin.y, w * scale, h * scale };
}

// Maps the picture's own pixels to the view. They are first scaled to the placed size, then the
// box is centred on (0, 0), because the rotation turns about that point, and last it is moved to
// its place. A picture 200 wide placed 100 wide at scale 2 gets a factor of 100 / 200 * 2 = 1. An
// empty picture gives the identity, which avoids dividing by its size.
juce::AffineTransform GenericAppDocument::getPlacementTransform (const SxPlacement& placement,
                                                                 const SxImageRgbaBytes& picture) const noexcept
{
    if (picture.getWidth() <= 0 || picture.getHeight() <= 0)
        return {};
    const float pw = placement.size.width, ph = placement.size.height;
    const float w = pw * scale, h = ph * scale;
    return juce::AffineTransform::scale (pw / (float) picture.getWidth() * scale, ph / (float) picture.getHeight() * scale)
        .translated (-w / 2.0f, -h / 2.0f)
        .rotated (-(float) placement.orientation)
        .translated (w / 2.0f, h / 2.0f)
        .translated (origin.x + (placement.center.x - pw / 2.0f) * scale, origin.y + (placement.center.y - ph / 2.0f) * scale);
}

juce::uint32 GenericAppDocument::getColourAtViewPoint (juce::Point<float> p) const
{
    if (! image)
        return 0;
    // The same arithmetic as in viewToImagePosition, so both round alike and name the same pixel.
    const float u = p.x / scale - origin.x / scale;
    const float v = p.y / scale - origin.y / scale;
    // Testing before the conversion keeps the indices in range: in a picture 100 wide, u = 99.9
    // reads column 99 and u = 100 gives 0.
    if (u >= 0.0f && v >= 0.0f && u < (float) image->getWidth() && v < (float) image->getHeight())
        return image->getPixel ((int) std::floor (u), (int) std::floor (v));
    return 0;
}

//==============================================================================
void GenericAppDocument::refreshCopy (const SxImageRgbaBytes& source, juce::Image& copy)
{
    // A copy of the right size is written in place, so its pixel data object stays the same. That
    // is why callers send a data change message afterwards.
    if (copy.isValid() && copy.getWidth() == source.getWidth() && copy.getHeight() == source.getHeight())
    {
        // The copy's own pixel data gives row pointers without side effects,
        // so strips of rows are written side by side.
        const int w = source.getWidth();
        const bool ownPixels = dynamic_cast<ImageRGBAPixelData*> (copy.getPixelData()) != nullptr;
        sx::parallelRows (0, source.getHeight(), ownPixels ? sx::rowsForPixels (w) : source.getHeight(),
                          [&source, &copy, w] (int first, int end) {
                              // end is exclusive but the rectangle's edges are inclusive: rows 0
                              // to 64 become top 0 and bottom 63.
                              SxKernelRect rows { 0.0f, (float) first, (float) (w - 1), (float) (end - 1) };
                              source.copyToJuceImage (copy, rows);
                          });
    }
    else
    {
        source.createJuceImage (copy);
    }
}

// The alternate picture goes first, since paint would otherwise keep showing it in place of the
// new one. The overlay and the mask tint are left as they are. The lock allows calls from threads
// other than the message thread.
void GenericAppDocument::setImage (SxImageRgbaBytes* newImage)
{
    const juce::MessageManagerLock lock;
    setAlternateImage (nullptr);
    placeholder.reset();
    if (newImage != nullptr)
    {
        image = SxRef<SxImageRgbaBytes>::retain (newImage);
        refreshCopy (*newImage, imageCopy);
        // Tells JUCE that the pixels have changed, so that anything it has cached from this image
        // is renewed.
        imageCopy.getPixelData()->sendDataChangeMessage();
        shownPicturesChanged();
    }
    else
    {
        image.reset();
        imageCopy = {};
    }
    repaint();
}

void GenericAppDocument::refreshImageRect (const SxKernelRect& area)
{
    const juce::MessageManagerLock lock;
    if (! image || ! imageCopy.isValid())
        return;
    setAlternateImage (nullptr);
    auto rect = area;
    clipRectToBounds (rect, SxKernelRect::ofSize (image->getWidth(), image->getHeight()));
    // Only the clipped rectangle is copied while the sizes agree; otherwise the whole copy is made
    // anew.
    if (imageCopy.getWidth() == image->getWidth() && imageCopy.getHeight() == image->getHeight())
        image->copyToJuceImage (imageCopy, rect);
    else
        image->createJuceImage (imageCopy);
    imageCopy.getPixelData()->sendDataChangeMessage();
    shownPicturesChanged();
    // The repainted area is rounded outwards, and the 1 is added because right and bottom are
    // inclusive. With scale 0.5 and origin.x 10, columns 3 to 6 cover 11.5 to 13.5 in the view, so
    // x is 11 and w is 14 - 11 = 3.
    const int x = (int) (std::floor (rect.left) * scale + origin.x);
    const int y = (int) (std::floor (rect.top) * scale + origin.y);
    const int w = (int) std::ceil (std::ceil (rect.right + 1.0f) * scale + origin.x) - x;
    const int h = (int) std::ceil (std::ceil (rect.bottom + 1.0f) * scale + origin.y) - y;
    repaint (x, y, w, h);
}

// The alternate picture is shown in place of the main one until it is set to null. Passing the
// same object again copies its pixels anew, so this is also how a changed alternate gets onto the
// screen.
void GenericAppDocument::setAlternateImage (SxImageRgbaBytes* newImage)
{
    const juce::MessageManagerLock lock;
    if (newImage == nullptr)
    {
        // setImage and refreshImageRect pass null each time, so a call with nothing to remove must
        // not cause a full repaint.
        if (! alternateImage)
            return;
        alternateImage.reset();
        alternateCopy = {};
        shownPicturesChanged();
    }
    else
    {
        if (newImage != alternateImage.get())
            alternateImage = SxRef<SxImageRgbaBytes>::retain (newImage);
        refreshCopy (*newImage, alternateCopy);
        alternateCopy.getPixelData()->sendDataChangeMessage();
        shownPicturesChanged();
    }
    repaint();
}

// area matters only when newImage is the overlay already held and the copy has its size: then just
// that rectangle is copied, or everything if area is null. In the other cases the whole picture is
// copied. paint stretches the overlay over the picture's area, so the two may differ in size.
void GenericAppDocument::setOverlayImage (SxImageRgbaBytes* newImage, const SxKernelRect* area)
{
    const juce::MessageManagerLock lock;
    if (newImage == nullptr)
    {
        if (! overlayImage)
            return;
        overlayImage.reset();
        overlayCopy = {};
        repaint();
        return;
    }
    if (newImage != overlayImage.get())
    {
        overlayImage = SxRef<SxImageRgbaBytes>::retain (newImage);
        newImage->createJuceImage (overlayCopy);
    }
    else if (overlayCopy.isValid() && overlayCopy.getWidth() == newImage->getWidth()
             && overlayCopy.getHeight() == newImage->getHeight())
    {
        auto rect = area != nullptr ? *area : SxKernelRect::ofSize (newImage->getWidth(), newImage->getHeight());
        clipRectToBounds (rect, SxKernelRect::ofSize (newImage->getWidth(), newImage->getHeight()));
        newImage->copyToJuceImage (overlayCopy, rect);
    }
    else
    {
        newImage->createJuceImage (overlayCopy);
    }
    if (overlayCopy.isValid())
        overlayCopy.getPixelData()->sendDataChangeMessage();
    repaint();
}

void GenericAppDocument::setMaskOverlay (SxImageAlphaByte* mask, const SxKernelRect* area)
{
    const juce::MessageManagerLock lock;
    if (mask == nullptr)
    {
        if (overlayMask == nullptr)
            return;
        overlayMask = nullptr;
        tintImage.reset();
        tintCopy = {};
        repaint();
        return;
    }
    // overlayMask serves to recognise a mask passed again. In that case a tint picture of matching
    // size already exists, and only the given rectangle has to be redone.
    const bool sameMask = mask == overlayMask && tintImage != nullptr && tintCopy.isValid()
                          && tintCopy.getWidth() == tintImage->getWidth()
                          && tintCopy.getHeight() == tintImage->getHeight();
    if (sameMask)
    {
        auto rect = area != nullptr ? *area : SxKernelRect::ofSize (tintImage->getWidth(), tintImage->getHeight());
        clipRectToBounds (rect, SxKernelRect::ofSize (tintImage->getWidth(), tintImage->getHeight()));
        // The rectangle is emptied first, so the new tint does not build on the former one.
        tintImage->fillRect (rect, 0);
        tintImage->fillColourThroughMask (tintWord, *mask, &rect);
        tintImage->copyToJuceImage (tintCopy, rect);
    }
    else
    {
        overlayMask = mask;
        // A tint picture of the right size is used again for another mask, which is why it is
        // cleared before filling.
        if (tintImage == nullptr || tintImage->getWidth() != mask->getWidth()
            || tintImage->getHeight() != mask->getHeight())
            tintImage = std::make_unique<SxImageRgbaBytes> (mask->getWidth(), mask->getHeight());
        tintImage->clear();
        tintImage->fillColourThroughMask (tintWord, *mask);
        tintImage->createJuceImage (tintCopy);
    }
    if (tintCopy.isValid())
        tintCopy.getPixelData()->sendDataChangeMessage();
    repaint();
}

//==============================================================================
void GenericAppDocument::paintShadow (juce::Graphics& g, const SxKernelRect& r)
{
    // The pieces reach under the picture, 5 units at the left and top and 3 at the right and
    // bottom. paint draws the picture afterwards and covers that part.
    const float xl = r.left + 5.0f, xr = r.right - 3.0f, yt = r.top + 5.0f, yb = r.bottom - 3.0f;
    g.setOpacity (0.7f);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    auto draw = [&g] (const char* name, float x, float y, float w, float h, bool stretchW, bool stretchH) {
        const auto img = SxKitArtwork::get (name);
        if (! img.isValid())
            return;
        // Artwork is shown at half its pixel size unless a side is stretched. A corner 40 pixels
        // wide covers 20 units, from 85 to 105 when r.left is 100. The stretched top is right -
        // left - 8 wide, so it is left out when that comes to less than 1.
        const int dw = stretchW ? (int) w : img.getWidth() / 2;
        const int dh = stretchH ? (int) h : img.getHeight() / 2;
        if (dw > 0 && dh > 0)
            g.drawImage (img, (int) x, (int) y, dw, dh, 0, 0, img.getWidth(), img.getHeight());
    };
    const auto corner = SxKitArtwork::get ("documentShadowTopLeft.png");
    const float cw = (float) (corner.getWidth() / 2), ch = (float) (corner.getHeight() / 2);
    draw ("documentShadowTopLeft.png", xl - cw, yt - ch, 0, 0, false, false);
    draw ("documentShadowTopRight.png", xr, yt - ch, 0, 0, false, false);
    draw ("documentShadowBottomLeft.png", xl - cw, yb, 0, 0, false, false);
    draw ("documentShadowBottomRight.png", xr, yb, 0, 0, false, false);
    draw ("documentShadowTop.png", xl, yt - ch, xr - xl, 0, true, false);
    draw ("documentShadowBottom.png", xl, yb, xr - xl, 0, true, false);
    draw ("documentShadowLeft.png", xl - cw, yt, 0, yb - yt, false, true);
    draw ("documentShadowRight.png", xr, yt, 0, yb - yt, false, true);
    // The opacity also applies to images drawn later, so 0.7 must not stay in force for the
    // picture.
    g.setOpacity (1.0f);
}

void GenericAppDocument::fillBackdrop (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour backdrop)
{
    g.setColour (juce::Colour (120, 120, 120));
    g.fillRect (area);
    const auto light = juce::Colour::fromFloatRGBA (0.9f, 0.9f, 0.9f, 0.4f);
    const auto dark = juce::Colour::fromFloatRGBA (0.5f, 0.5f, 0.5f, 0.4f);
    g.fillCheckerBoard (area, 8.0f, 8.0f, light, dark);
    // A backdrop colour with partial alpha lets the checkerboard show through; a fully transparent
    // one leaves it as it is.
    if (! backdrop.isTransparent())
    {
        g.setColour (backdrop);
        g.fillRect (area);
    }
}

const juce::Image& GenericAppDocument::viewBackdrop (int w, int h, juce::Colour backdrop)
{
    // Panning changes neither size nor colour, so the same image serves from one paint to the
    // next. The pattern starts at the image's own corner and therefore moves with the picture.
    if (! viewBackdropCopy.isValid() || viewBackdropCopy.getWidth() != w || viewBackdropCopy.getHeight() != h
        || viewBackdropColour != backdrop)
    {
        // The pixels are left uncleared because fillBackdrop covers the whole image.
        viewBackdropCopy = juce::Image (juce::Image::RGB, w, h, false);
        juce::Graphics g (viewBackdropCopy);
        fillBackdrop (g, { 0.0f, 0.0f, (float) w, (float) h }, backdrop);
        viewBackdropColour = backdrop;
    }
    return viewBackdropCopy;
}

// Gives the picture at exactly the size it is shown at, or null when paint has to let the
// framework scale it: for an enlargement, a display scale other than 1, a size that is not whole
// or a format other than ARGB. The result points to shown itself or to viewCopy, which the next
// call may overwrite.
const juce::Image* GenericAppDocument::viewSizedCopy (const juce::Image& shown, juce::Rectangle<float> area,
                                                      float pixelScale)
{
    const int w = juce::roundToInt (area.getWidth()), h = juce::roundToInt (area.getHeight());
    const bool wholePixels =
        std::abs (area.getWidth() - (float) w) < 1.0e-3f && std::abs (area.getHeight() - (float) h) < 1.0e-3f;
    if (! shown.isValid() || shown.getFormat() != juce::Image::ARGB || pixelScale != 1.0f || ! wholePixels || w < 1
        || h < 1 || w > shown.getWidth() || h > shown.getHeight())
        return nullptr;
    if (w == shown.getWidth() && h == shown.getHeight())
        return &shown;
    // Comparing the pixel data pointer is not enough, because refreshCopy writes new pixels into
    // the same object; the generation has to match as well.
    if (viewCopy.isValid() && viewCopy.getWidth() == w && viewCopy.getHeight() == h
        && viewCopySource == shown.getPixelData() && viewCopyGeneration == shownGeneration)
        return &viewCopy;

    // The framework's pixels are premultiplied: scaling them as they are
    // keeps a soft edge's colour, as the framework's own scaling does.
    const int sw = shown.getWidth(), sh = shown.getHeight();
    // The two working pictures are kept between calls and made anew only when their size changes,
    // so repeated refreshes at one zoom do not allocate them again.
    if (viewSource == nullptr || viewSource->getWidth() != sw || viewSource->getHeight() != sh)
        viewSource = std::make_unique<SxImageRgbaBytes> (sw, sh);
    {
        const juce::Image::BitmapData in (shown, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < sh; ++y)
            viewSource->copyRowFrom (in.getLinePointer (y), y);
    }
    if (viewScaled == nullptr || viewScaled->getWidth() != w || viewScaled->getHeight() != h)
        viewScaled = std::make_unique<SxImageRgbaBytes> (w, h);
    drawRgbaImageScaled (*viewScaled, *viewSource, SxKernelRect::ofSize (sw, sh), SxKernelRect::ofSize (w, h),
                         sx::resampleBilinear);
    if (! viewCopy.isValid() || viewCopy.getWidth() != w || viewCopy.getHeight() != h)
        viewCopy = juce::Image (juce::Image::ARGB, w, h, false);
    {
        // The block ends the write access before the change message is sent and the image is
        // drawn.
        const juce::Image::BitmapData out (viewCopy, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < h; ++y)
            viewScaled->copyRowTo (out.getLinePointer (y), y);
    }
    viewCopy.getPixelData()->sendDataChangeMessage();
    viewCopySource = shown.getPixelData();
    viewCopyGeneration = shownGeneration;
    return &viewCopy;
}

void GenericAppDocument::paint (juce::Graphics& g)
{
    if (! image)
        return;
    // Decided once, so the underlay and the overlay of one paint go by the same answer.
    const bool toolPaints = currentTool != nullptr && currentTool->isToolActive();
    if (toolPaints)
    {
        currentTool->setDocument (this);
        if (! toolPaintingSuppressed)
            currentTool->paintUnderlay (g);
    }

    const auto r = getImageViewRect();
    paintShadow (g, r);

    // The edges are inclusive, so 1 is added: left 20 and right 779 make a width of 760.
    const juce::Rectangle<float> area (r.left, r.top, r.right - r.left + 1.0f, r.bottom - r.top + 1.0f);
    juce::Colour backdrop = juce::Colours::transparentBlack;
    if (auto* main = GenericAppComponent::getInstance())
    {
        auto* s = main->getUserSettings();
        backdrop = juce::Colour::fromFloatRGBA ((float) s->getIntValue ("backgroundColor.red", 255) / 255.0f,
                                                (float) s->getIntValue ("backgroundColor.green", 255) / 255.0f,
                                                (float) s->getIntValue ("backgroundColor.blue", 255) / 255.0f,
                                                (float) s->getIntValue ("backgroundColor.alpha", 0) / 255.0f);
    }

    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    const auto& shown = alternateCopy.isValid() ? alternateCopy : imageCopy;
    auto drawInto = [&g, &area] (const juce::Image& img) {
        if (img.isValid())
            g.drawImage (img, area, juce::RectanglePlacement::stretchToFit);
    };
    // The copy drawn without scaling is used where viewSizedCopy has one. The test covers the
    // picture and the backdrop; the overlay and the tint are stretched over area in both cases.
    if (const auto* fitted = viewSizedCopy (shown, area, g.getInternalContext().getPhysicalPixelScaleFactor()))
    {
        // Shown no larger than itself: the backdrop and the picture, each
        // already at this size, are copied at the nearest whole pixel.
        // Halves always round up, so a pan by whole pixels moves every pixel alike.
        const int x = (int) std::floor (area.getX() + 0.5f), y = (int) std::floor (area.getY() + 0.5f);
        // 10.5 becomes 11 and -10.5 becomes -10, both half a unit up, whereas rounding halves to
        // even would move them in opposite directions.
        g.drawImageAt (viewBackdrop (fitted->getWidth(), fitted->getHeight(), backdrop), x, y);
        g.drawImageAt (*fitted, x, y);
    }
    else
    {
        {
            // JUCE draws images with the opacity of the current fill, so without restoring the
            // state the backdrop colour's alpha would fade the picture.
            juce::Graphics::ScopedSaveState state (g);
            fillBackdrop (g, area, backdrop);
        }
        drawInto (shown);
    }
    drawInto (overlayCopy);
    drawInto (tintCopy);

    if (toolPaints)
    {
        currentTool->setDocument (this);
        if (! toolPaintingSuppressed)
            currentTool->paintOverlay (g, area);
    }
    if (paintCallback != nullptr)
        paintCallback->paintOverDocument (this, g);
    // The callback is taken out before it runs, so it runs once and may itself set another for the
    // next paint. It waits until a valid picture has been drawn.
    if (afterNextPicturePaint && shown.isValid())
        std::exchange (afterNextPicturePaint, nullptr)();
}

void GenericAppDocument::resized()
{
    const juce::Point<int> size (getWidth(), getHeight());
    // Half of the growth goes to each side, so what was in the middle stays there: from 800 to
    // 1000 wide the origin moves by 100. The division is done in float, so an odd difference keeps
    // its half.
    if (! lastViewSize.isOrigin())
        origin += (size - lastViewSize).toFloat() / 2.0f;
    lastViewSize = size;
    // A picture the user has not zoomed or moved since it was fitted stays fitted.
    if (fittedToView && image && ! isAnimating())
        fitInWindow (false);
}

void GenericAppDocument::buttonClicked (juce::Button* button)
{
    if (button == nullptr)
        return;
    // Buttons are told apart by component name, so renaming one cuts it off from its action.
    if (button->getName() == "zoomOutButton")
        zoomOut();
    else if (button->getName() == "zoomInButton")
        zoomIn();
}

//==============================================================================
bool GenericAppDocument::toolTakesEvents() const
{
    return currentTool != nullptr && currentTool->isToolActive() && image;
}

void GenericAppDocument::mouseDown (const juce::MouseEvent& e)
{
    // The intercept takes the whole event: neither the pointer records nor the tool learn of it.
    // The other mouse methods begin the same way.
    if (mouseIntercept != nullptr)
        return mouseIntercept->mouseDown (e);
    // Presses are recorded even when no tool is active, one record for each pointer that is down.
    pointerRecords.push_back (SxPointerRecord::of (e));
    if (toolTakesEvents())
    {
        currentTool->setDocument (this);
        currentTool->documentMouseDown (e);
    }
}

void GenericAppDocument::mouseDrag (const juce::MouseEvent& e)
{
    if (mouseIntercept != nullptr)
        return mouseIntercept->mouseDrag (e);
    // The record is replaced where it stands, so the list stays in the order of the presses. A
    // drag from a source without a record adds none.
    for (auto& record : pointerRecords)
        if (record.source == e.source.getIndex())
        {
            record = SxPointerRecord::of (e);
            break;
        }
    if (toolTakesEvents())
    {
        currentTool->setDocument (this);
        currentTool->documentMouseDrag (e);
    }
}

void GenericAppDocument::mouseUp (const juce::MouseEvent& e)
{
    if (mouseIntercept != nullptr)
        return mouseIntercept->mouseUp (e);
    // With several pointers down only the released one is removed. With one record left the list
    // is cleared without comparing the source, so nothing remains after the last release.
    if (pointerRecords.size() > 1)
    {
        const int index = e.source.getIndex();
        pointerRecords.erase (std::remove_if (pointerRecords.begin(), pointerRecords.end(),
                                              [index] (const SxPointerRecord& r) { return r.source == index; }),
                              pointerRecords.end());
    }
    else
    {
        pointerRecords.clear();
    }
    if (toolTakesEvents())
    {
        currentTool->setDocument (this);
        currentTool->documentMouseUp (e);
    }
}

void GenericAppDocument::mouseMove (const juce::MouseEvent& e)
{
    if (mouseIntercept != nullptr)
        return mouseIntercept->mouseMove (e);
    // Hover events leave the pointer records alone and, unlike press, drag and release, do not
    // hand the document to the tool first.
    if (toolTakesEvents())
        currentTool->documentMouseMove (e);
}

void GenericAppDocument::mouseEnter (const juce::MouseEvent& e)
{
    if (mouseIntercept != nullptr)
        return mouseIntercept->mouseEnter (e);
    if (toolTakesEvents())
        currentTool->documentMouseEnter (e);
}

void GenericAppDocument::mouseExit (const juce::MouseEvent& e)
{
    if (mouseIntercept != nullptr)
        return mouseIntercept->mouseExit (e);
    if (toolTakesEvents())
        currentTool->documentMouseExit (e);
}
