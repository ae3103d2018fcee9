/*
 * Draws an image button's picture scaled to cover the button, and passes file drops on to another
 * target. setImages keeps its own copy of the drawing options before handing everything to
 * juce::ImageButton, and paintButton combines those copies with the images it gets back from the
 * base class. coverBounds does the geometry and depends on nothing but its arguments.
 */
#include "ui/kit/buttons/SxScaleToFillImageButton.h"

SxScaleToFillImageButton::SxScaleToFillImageButton (const juce::String& name) : SxImageButton (name) {}

SxScaleToFillImageButton::~SxScaleToFillImageButton() = default;

void SxScaleToFillImageButton::setImages (bool resizeNow, bool rescale, bool preserve, const juce::Image& normal,
                                          float normalAlpha, juce::Colour normalColour, const juce::Image& over,
                                          float overAlpha, juce::Colour overColour, const juce::Image& down,
                                          float downAlpha, juce::Colour downColour, float hitTestAlphaThreshold)
{
    // The base setImages is not virtual: a call through a juce::ImageButton reference would skip
    // these copies, and painting would go on with the old options.
    rescaleImages = rescale;
    keepProportions = preserve;
    normalOpacity = normalAlpha;
    overOpacity = overAlpha;
    downOpacity = downAlpha;
    normalOverlay = normalColour;
    overOverlay = overColour;
    downOverlay = downColour;
    juce::ImageButton::setImages (resizeNow, rescale, preserve, normal, normalAlpha, normalColour, over, overAlpha,
                                  overColour, down, downAlpha, downColour, hitTestAlphaThreshold);
}

juce::Rectangle<int> SxScaleToFillImageButton::coverBounds (int imageW, int imageH, int buttonW, int buttonH)
{
    // An empty image or button has no usable ratio; returning the button's own area avoids
    // dividing by zero.
    if (imageW <= 0 || imageH <= 0 || buttonW <= 0 || buttonH <= 0)
        return { 0, 0, buttonW, buttonH };

    const float imageRatio = (float) imageH / (float) imageW;
    const float buttonRatio = (float) buttonH / (float) buttonW;
    int w = buttonW, h = buttonH;

    // The side that would fall short is enlarged. A 200 x 100 image on a 100 x 100 button has
    // ratio 0.5 against 1, so w becomes 200 and x -50; a 100 x 200 image gets h 200 and y -50.
    if (buttonRatio > imageRatio)
        w = juce::roundToInt ((float) buttonH / imageRatio);
    else
        h = juce::roundToInt ((float) buttonW * imageRatio);

    return { (buttonW - w) / 2, (buttonH - h) / 2, w, h };
}

void SxScaleToFillImageButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    // A disabled button ignores hover and press, but one that is toggled on still shows its down
    // image.
    if (! isEnabled())
        isMouseOver = isButtonDown = false;

    const bool useDownImage = isButtonDown || getToggleState();
    auto image = useDownImage ? getDownImage() : (isMouseOver ? getOverImage() : getNormalImage());
    // Without an image nothing is drawn and lastImageBounds keeps its earlier value.
    if (! image.isValid())
        return;

    juce::Rectangle<int> r;
    if (! rescaleImages)
        r = { (getWidth() - image.getWidth()) / 2, (getHeight() - image.getHeight()) / 2, image.getWidth(),
              image.getHeight() };
    else if (keepProportions)
        r = coverBounds (image.getWidth(), image.getHeight(), getWidth(), getHeight());
    else
        r = getLocalBounds();

    lastImageBounds = r;
    getLookAndFeel().drawImageButton (g, &image, r.getX(), r.getY(), r.getWidth(), r.getHeight(),
                                      useDownImage ? downOverlay : (isMouseOver ? overOverlay : normalOverlay),
                                      useDownImage ? downOpacity : (isMouseOver ? overOpacity : normalOpacity),
                                      *this);
}

bool SxScaleToFillImageButton::isInterestedInFileDrag (const juce::StringArray& files)
{
    return acceptsDrops && dropTarget != nullptr && dropTarget->isInterestedInFileDrag (files);
}

void SxScaleToFillImageButton::filesDropped (const juce::StringArray& files, int x, int y)
{
    // Asks again at the drop, so the flag, the null check and the target's own answer also hold
    // here. The position is passed on in this button's coordinates.
    if (isInterestedInFileDrag (files))
        dropTarget->filesDropped (files, x, y);
}
