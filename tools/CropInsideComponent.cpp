/*
 * Shows the photo dimmed with a bright crop rectangle on it, and lets the mouse drag its corners
 * or move it. layoutImage fits the photo once and sets imageArea; the crop starts as that whole
 * area, and drags and restored crops are kept inside it. Both rectangles hold component pixels
 * with right and bottom on the last pixel, so a width is right - left + 1. Callers exchange
 * fractions of the distance from first to last pixel, which do not depend on the panel's size.
 */
#include "tools/CropInsideComponent.h"

#include "core/SxImageRgbaBytes.h"
#include "core/SxResample.h"
#include "tools/CropController.h"
#include "ui/kit/base/SxKitArtwork.h"

#include <cmath>

namespace
{
bool finite (const SxKernelRect& r) noexcept
{
    return std::isfinite (r.left) && std::isfinite (r.top) && std::isfinite (r.right) && std::isfinite (r.bottom);
}
} // namespace

CropInsideComponent::CropInsideComponent (CropController& o) : SxComponent ("CropInsideComponent"), owner (o) {}

CropInsideComponent::~CropInsideComponent() = default;

// Counts the last pixel: left 10 and right 389 give 380.
int CropInsideComponent::wholeWidth (const SxKernelRect& r) noexcept
{
    return (int) (r.right - r.left + 1.0f);
}

int CropInsideComponent::wholeHeight (const SxKernelRect& r) noexcept
{
    return (int) (r.bottom - r.top + 1.0f);
}

juce::Image CropInsideComponent::makeDisplayImage (const SxImageRgbaBytes& source, int width, int height)
{
    if (width <= 0 || height <= 0 || source.getWidth() <= 0 || source.getHeight() <= 0)
        return {};
    SxImageRgbaBytes scaled (width, height);
    const int mode = width < source.getWidth() ? sx::resampleBox : sx::resampleBilinear;
    drawRgbaImageScaled (scaled, source, SxKernelRect::ofSize (source.getWidth(), source.getHeight()),
                         SxKernelRect::ofSize (width, height), mode);
    juce::Image image;
    scaled.createJuceImage (image);
    return image;
}

void CropInsideComponent::layoutImage()
{
    // An area of zeros means not laid out yet. Later calls stop here, so they don't throw away the
    // user's crop.
    const bool unset = imageArea.left == 0.0f && imageArea.top == 0.0f && imageArea.right == 0.0f
                       && imageArea.bottom == 0.0f;
    if (! unset)
        return;

    const float cw = (float) getWidth(), ch = (float) getHeight();
    const auto* source = owner.getSourceImage();
    const float iw = source != nullptr ? (float) source->getWidth() : 0.0f;
    const float ih = source != nullptr ? (float) source->getHeight() : 0.0f;

    juce::Rectangle<float> fitted;
    if (iw > 0.0f && ih > 0.0f && cw > 0.0f && ch > 0.0f)
    {
        const float s = juce::jmin (cw / iw, ch / ih);
        const float a = iw / ih;
        // The shorter side gets the smaller margin, in proportion. For a 2000 x 1000 photo in 400
        // x 300 the margin is (10, 5), sw x sh is 400 x 200, f is min (380 / 400, 290 / 200) =
        // 0.95, and the photo becomes 380 x 190.
        const juce::Point<float> margin = a < 1.0f ? juce::Point<float> (10.0f * a, 10.0f)
                                                   : juce::Point<float> (10.0f, 10.0f / a);
        const float sw = iw * s, sh = ih * s;
        const float fw = cw - 2.0f * margin.x, fh = ch - 2.0f * margin.y;
        const float f = juce::jmin (fw / sw, fh / sh);
        fitted = { sw * f, sh * f };
        // A component narrower or lower than its two margins makes f negative; the photo then
        // takes 85 % of the size that fits without margins.
        if (fitted.getWidth() < 0.0f || fitted.getHeight() < 0.0f)
            fitted = { sw * 0.85f, sh * 0.85f };
    }
    else
    {
        // No photo to show: the rectangle still spans the component.
        fitted = { juce::jmax (1.0f, cw), juce::jmax (1.0f, ch) };
    }

    // Whole pixels, so that the fractions of the area come back exactly.
    const int w = juce::jmax (1, (int) fitted.getWidth()), h = juce::jmax (1, (int) fitted.getHeight());
    const float x = std::floor ((cw - (float) w) / 2.0f), y = std::floor ((ch - (float) h) / 2.0f);
    imageArea = { x, y, x + (float) (w - 1), y + (float) (h - 1) };
    cropRect = imageArea;

    // One and a half times the area's pixels, 570 x 285 for 380 x 190; paint() scales it down to
    // the area.
    if (source != nullptr)
        displayImage = makeDisplayImage (*source, (int) (1.5 * wholeWidth (imageArea)),
                                         (int) (1.5 * wholeHeight (imageArea)));
    repaint();
}

void CropInsideComponent::setAspectMode (int mode)
{
    aspectMode = mode;
    if (mode == 0)
        return;
    const float W = (float) wholeWidth (imageArea), H = (float) wholeHeight (imageArea);
    const float r = 1.0f;
    // Height over width of the area. Equal fractions of the two sides differ in pixels, so the
    // longer side takes a smaller one: for 380 x 190, h is 0.5 and the result { 0.3, 0.1, 0.7, 0.9
    // }, about 151 pixels each way.
    const float h = H > 0.0f && W > 0.0f ? r / (W / H) : 1.0f;
    const float q = 0.79999995f * 0.5f;
    if (h >= 1.0f)
        setNormalisedCropRect ({ 0.1f, 0.5f - q / h, 0.9f, 0.5f + q / h });
    else
        setNormalisedCropRect ({ 0.5f - q * h, 0.1f, 0.5f + q * h, 0.9f });
    repaint();
}

void CropInsideComponent::setNormalisedCropRect (const SxKernelRect& fractions)
{
    SxKernelRect f = fractions;
    // NaN would slip past both comparisons, so finiteness is tested as well.
    if (! finite (f) || f.right <= f.left || f.bottom <= f.top)
        f = { 0.0f, 0.0f, 1.0f, 1.0f };
    f.left = juce::jlimit (0.0f, 1.0f, f.left);
    f.top = juce::jlimit (0.0f, 1.0f, f.top);
    f.right = juce::jlimit (0.0f, 1.0f, f.right);
    f.bottom = juce::jlimit (0.0f, 1.0f, f.bottom);

    // Fraction 1 has to land on the last pixel, so the factor is the width less one.
    const float dw = (float) (wholeWidth (imageArea) - 1), dh = (float) (wholeHeight (imageArea) - 1);
    cropRect = { imageArea.left + f.left * dw, imageArea.top + f.top * dh, imageArea.left + f.right * dw,
                 imageArea.top + f.bottom * dh };
    repaint();
}

SxKernelRect CropInsideComponent::getNormalisedCropRect() const
{
    // An area one pixel wide or high has no extent to divide by: that side is whole.
    const float dw = (float) (wholeWidth (imageArea) - 1), dh = (float) (wholeHeight (imageArea) - 1);
    SxKernelRect n { 0.0f, 0.0f, 1.0f, 1.0f };
    if (dw > 0.0f)
    {
        n.left = (cropRect.left - imageArea.left) / dw;
        // Measured back from the right edge, so a crop that touches it gives exactly 1.
        n.right = 1.0f - (imageArea.right - cropRect.right) / dw;
    }
    if (dh > 0.0f)
    {
        n.top = (cropRect.top - imageArea.top) / dh;
        n.bottom = 1.0f - (imageArea.bottom - cropRect.bottom) / dh;
    }
    return n;
}

juce::Point<float> CropInsideComponent::clampIntoArea (juce::Point<float> p) const noexcept
{
    return { juce::jlimit (imageArea.left, imageArea.right, p.x), juce::jlimit (imageArea.top, imageArea.bottom, p.y) };
}

void CropInsideComponent::mouseDown (const juce::MouseEvent& e)
{
    lastPointer = e.position;
    const float W = (float) wholeWidth (cropRect), H = (float) wholeHeight (cropRect);
    const float l = cropRect.left, t = cropRect.top;
    const juce::Point<float> corners[4] = { { l, t }, { l + W - 1.0f, t }, { l, t + H - 1.0f }, { l + W - 1.0f, t + H - 1.0f } };
    const int modes[4] = { dragTopLeft, dragTopRight, dragBottomLeft, dragBottomRight };

    dragMode = dragNone;
    // Corners come before the inside, so a press near one resizes even within the rectangle. If
    // several are in reach, the first in the list wins.
    for (int i = 0; i < 4; ++i)
        if (e.position.getDistanceFrom (corners[i]) <= cornerReach)
        {
            dragMode = modes[i];
            break;
        }
    if (dragMode == dragNone && e.position.x >= cropRect.left && e.position.x <= cropRect.right
        && e.position.y >= cropRect.top && e.position.y <= cropRect.bottom)
        dragMode = dragMove;
    repaint();
}

void CropInsideComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == dragNone)
        return;
    const auto before = cropRect;
    const auto p = clampIntoArea (e.position);
    auto& r = cropRect;

    switch (dragMode)
    {
        case dragTopLeft:
            // The opposite edges stay; the dragged ones stop minimumSide short of them, so the
            // rectangle cannot turn inside out.
            r.left = juce::jmin (p.x, r.right - minimumSide);
            r.top = juce::jmin (p.y, r.bottom - minimumSide);
            break;
        case dragTopRight:
            r.right = juce::jmax (p.x, r.left + minimumSide);
            r.top = juce::jmin (p.y, r.bottom - minimumSide);
            break;
        case dragBottomLeft:
            r.left = juce::jmin (p.x, r.right - minimumSide);
            r.bottom = juce::jmax (p.y, r.top + minimumSide);
            break;
        case dragBottomRight:
            r.right = juce::jmax (p.x, r.left + minimumSide);
            r.bottom = juce::jmax (p.y, r.top + minimumSide);
            break;
        case dragMove:
        {
            // The offset is reduced so that the rectangle stays inside.
            const float dx = juce::jlimit (imageArea.left - r.left, imageArea.right - r.right, p.x - lastPointer.x);
            // With the crop's top at 100 and the area's at 55, dy goes no lower than -45. Both
            // edges take the same offset, which keeps the size.
            const float dy = juce::jlimit (imageArea.top - r.top, imageArea.bottom - r.bottom, p.y - lastPointer.y);
            r = { r.left + dx, r.top + dy, r.right + dx, r.bottom + dy };
            break;
        }
        default:
            break;
    }

    if (dragMode != dragMove)
    {
        // Keeping minimumSide can push an edge out of the area when the fixed edge is close to the
        // border. The area wins, and the side may end up shorter.
        r.left = juce::jlimit (imageArea.left, imageArea.right, r.left);
        r.right = juce::jlimit (imageArea.left, imageArea.right, r.right);
        r.top = juce::jlimit (imageArea.top, imageArea.bottom, r.top);
        r.bottom = juce::jlimit (imageArea.top, imageArea.bottom, r.bottom);
        if (aspectMode == 1)
        {
            // Square from the corner that stays.
            const float side = juce::jmin (r.right - r.left, r.bottom - r.top);
            // The shorter side is used, so the dragged corner moves inwards and cannot leave the
            // area.
            if (dragMode == dragTopLeft || dragMode == dragBottomLeft)
                r.left = r.right - side;
            else
                r.right = r.left + side;
            if (dragMode == dragTopLeft || dragMode == dragTopRight)
                r.top = r.bottom - side;
            else
                r.bottom = r.top + side;
        }
    }

    // The clamped position: travel outside the area adds nothing to the next offset.
    lastPointer = p;
    const auto toRect = [] (const SxKernelRect& k) {
        return juce::Rectangle<float> (k.left, k.top, k.right - k.left + 1.0f, k.bottom - k.top + 1.0f);
    };
    // Old and new place together; the 45 pixels cover the frame and the corner pictures, which
    // stick out of the rectangle.
    repaint (toRect (before).getUnion (toRect (r)).expanded (45.0f).getSmallestIntegerContainer());
}

void CropInsideComponent::paint (juce::Graphics& g)
{
    const float aw = (float) wholeWidth (imageArea), ah = (float) wholeHeight (imageArea);
    const juce::Rectangle<float> area (imageArea.left, imageArea.top, aw, ah);
    const float W = (float) wholeWidth (cropRect), H = (float) wholeHeight (cropRect);
    const float l = cropRect.left, t = cropRect.top;

    if (displayImage.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.setOpacity (1.0f);
        g.drawImage (displayImage, area, juce::RectanglePlacement::stretchToFit);
        g.setColour (juce::Colour ((juce::uint8) 15, 15, 15, (juce::uint8) 160).withMultipliedAlpha (0.6f));
        g.fillRect (area);

        // The photo is drawn again, undimmed, clipped to the crop. The clip ends with this block,
        // so the parts of the frame and corners outside it are still drawn.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (juce::Rectangle<float> (l, t, W, H).getSmallestIntegerContainer());
        // The dimming colour's alpha would otherwise carry over to the picture.
        g.setOpacity (1.0f);
        g.drawImage (displayImage, area, juce::RectanglePlacement::stretchToFit);
    }

    g.setColour (juce::Colours::white);
    g.drawLine (l, t, l + W, t, 3.0f);
    g.drawLine (l + W, t, l + W, t + H, 3.0f);
    g.drawLine (l, t + H, l + W, t + H, 3.0f);
    g.drawLine (l, t, l, t + H, 3.0f);

    const auto corner = SxKitArtwork::get ("cropCorner.png");
    if (corner.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.setOpacity (1.0f);
        // The same points mouseDown tests, so the two lists have to change together.
        const juce::Point<float> corners[4] = { { l, t }, { l + W - 1.0f, t }, { l, t + H - 1.0f }, { l + W - 1.0f, t + H - 1.0f } };
        for (auto c : corners)
            g.drawImage (corner, { c.x - 10.0f, c.y - 10.0f, 20.0f, 20.0f });
    }
}
