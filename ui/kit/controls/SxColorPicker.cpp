/*
 * Keeps a chip's colour, the selector in its balloon and the outside callback in step.
 * buttonClicked opens the balloon and takes over the document view's mouse; mouseUp then feeds
 * picked pixels to the selector, whose change messages come back through changeListenerCallback to
 * repaint the chip and report the word. The box's own report reaches controlChanged, which ends in
 * closeBalloon. A non-null callOut marks the balloon as open, and closing must give up the
 * document intercept and detach the selector, which outlives the box.
 */
#include "ui/kit/controls/SxColorPicker.h"

#include "core/GenericAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPixelWord.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/controls/SxColorSelector.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/controls/SxDocumentEyedropper.h"
#include "ui/kit/lookandfeel/SxSliderLookAndFeel.h"

namespace
{
// Null when there is no app, no document component, or one that does not implement the eyedropper
// interface, so callers test the result.
SxDocumentEyedropper* eyedropperDocument()
{
    auto* app = GenericAppComponent::getInstance();
    return app != nullptr ? dynamic_cast<SxDocumentEyedropper*> (app->getDocumentComponent()) : nullptr;
}
} // namespace

SxColorPicker::SxColorPicker (const juce::String& name, juce::Colour chip, juce::Colour frame)
    : juce::Button (name), chipColour (chip), frameColour (frame),
      selector (std::make_unique<SxColorSelector> (false))
{
    addListener (this);
    selector->setLookAndFeel (&SxSliderLookAndFeel::getSharedSliderLookAndFeel());
    repaint();
}

SxColorPicker::~SxColorPicker()
{
    // Destroyed while open: nothing may keep pointing at this picker.
    if (callOut != nullptr)
    {
        // The client is cleared before the dismissal so that a report sent during it cannot call
        // into a picker being destroyed. The box goes before the selector it was built around.
        setDocumentIntercept (false);
        callOut->client = nullptr;
        if (auto* app = GenericAppComponent::getInstance())
            app->dismissModalOverlay (callOut.get());
        callOut.reset();
    }
    selector->removeChangeListener (this);
    selector->setLookAndFeel (nullptr);
}

// Switching off releases the intercept only if it is still this picker, so one that another
// control has set since stays in place.
void SxColorPicker::setDocumentIntercept (bool on)
{
    if (auto* document = eyedropperDocument())
    {
        if (on)
            document->setMouseIntercept (this);
        else if (document->getMouseIntercept() == this)
            document->setMouseIntercept (nullptr);
    }
}

void SxColorPicker::setColor (juce::uint32 colorWord)
{
    const auto colour = sx::colourFromWord (colorWord);
    // No notification means changeListenerCallback does not run, so the chip is updated by hand
    // below.
    selector->setCurrentColour (colour, juce::dontSendNotification);
    chipColour = colour;
    repaint();
}

juce::uint32 SxColorPicker::getColorWord() const
{
    // A chip with alpha 128 is reported as 255 while showAlpha is false; chipColour itself keeps
    // the 128.
    return sx::wordFromColour (showAlpha ? chipColour : chipColour.withAlpha ((juce::uint8) 255));
}

void SxColorPicker::setShowAlpha (bool on)
{
    showAlpha = on;
    if (selector->showsAlpha() == on)
        return;

    // The framework's selector fixes its options when made: make a new one.
    closeBalloon();
    // The open balloon refers to the old selector, so it is closed before the swap. The colour is
    // carried over silently, and the change listener is not added here because buttonClicked adds
    // it on opening.
    const auto colour = selector->getCurrentColour();
    selector->removeChangeListener (this);
    selector->setLookAndFeel (nullptr);
    selector = std::make_unique<SxColorSelector> (on);
    selector->setLookAndFeel (&SxSliderLookAndFeel::getSharedSliderLookAndFeel());
    selector->setCurrentColour (colour, juce::dontSendNotification);
}

void SxColorPicker::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const int w = getWidth(), h = getHeight();
    const auto fill = showAlpha ? chipColour : chipColour.withAlpha (1.0f);

    // Only alpha 0 with alpha editing on shows the checkerboard; an alpha of 1 already takes the
    // fill, blended over what lies behind.
    if (chipColour.getAlpha() != 0 || ! showAlpha)
    {
        g.setColour (fill);
        g.fillRect (0, 0, w, h);
    }
    else
    {
        g.fillCheckerBoard (juce::Rectangle<float> (-1.0f, -1.0f, (float) w + 1.0f, (float) h + 1.0f), 2.0f, 2.0f,
                            juce::Colours::white, juce::Colours::black);
    }

    if (isButtonDown)
        g.fillAll (juce::Colour::fromFloatRGBA (0.2f, 0.2f, 0.2f, 0.35f));
    else if (isMouseOver)
        g.fillAll (juce::Colour::fromFloatRGBA (1.0f, 1.0f, 1.0f, 0.35f));

    // A frame of another colour gets a black line just inside it; a black frame needs no second
    // line.
    if (frameColour == juce::Colours::black)
    {
        g.setColour (frameColour);
        g.drawRect (0, 0, w, h, 1);
    }
    else
    {
        g.setColour (juce::Colours::black);
        g.drawRect (1, 1, w - 2, h - 2, 1);
        g.setColour (frameColour);
        g.drawRect (0, 0, w, h, 1);
    }
}

void SxColorPicker::buttonClicked (juce::Button*)
{
    auto* app = GenericAppComponent::getInstance();
    if (app == nullptr || callOut != nullptr)
        return;

    selector->setBounds (0, 0, 300, 300);
    // Repeated openings do no harm: JUCE keeps a listener once however often it is added.
    selector->addChangeListener (this);

    juce::Component* window = app->getMainWindow();
    if (window == nullptr)
        window = app;
    const auto area = window->getLocalArea (this, getLocalBounds());
    callOut = std::make_unique<SxCallOutBox> (*selector, area, window, false);
    callOut->passDocumentInput = true;
    callOut->client = this;

    setDocumentIntercept (true);
    app->showModalOverlay (callOut.get(), false);
}

void SxColorPicker::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The message carries no colour and may stand for several quick changes, so the current one is
    // read from the selector.
    chipColour = selector->getCurrentColour();
    repaint();
    if (callback != nullptr)
        callback->colorChanged (this, getColorWord());
}

void SxColorPicker::mouseUp (const juce::MouseEvent& event)
{
    auto* app = GenericAppComponent::getInstance();
    auto* document = eyedropperDocument();
    if (app == nullptr || document == nullptr)
        return;

    // p is in view coordinates and i in picture coordinates. The bounds test stays in floats: on a
    // picture 100 wide, 99.9 is inside, 100 is outside, and -0.5 is not rounded up to 0.
    const auto p = event.getEventRelativeTo (app->getDocumentComponent()).position;
    const auto i = document->viewToImagePosition (p);
    const auto* picture = app->getRenderedPicture();
    const bool onPicture = picture != nullptr && i.x >= 0.0f && i.y >= 0.0f && i.x < (float) picture->getWidth()
                           && i.y < (float) picture->getHeight();

    if (! onPicture)
    {
        // A click off the picture is handed to the box as input outside it.
        if (callOut != nullptr)
            callOut->inputAttemptWhenModal();
        return;
    }

    const auto w = document->getColourAtViewPoint (p);
    // A fully transparent pixel leaves the colour alone. Otherwise the selector's notification
    // updates the chip and the callback, so neither is touched here.
    if (sx::wordAlpha (w) != 0)
        selector->setCurrentColour (sx::colourFromWord (w), juce::sendNotification);
}

void SxColorPicker::controlChanged (juce::Component* sender)
{
    // A late report from a box already let go fails this test, as callOut is then null or another
    // box.
    if (sender == nullptr || sender != callOut.get())
        return;
    closeBalloon();
}

void SxColorPicker::closeBalloon()
{
    if (callOut == nullptr)
        return;

    setDocumentIntercept (false);
    // Cleared before the dismissal, so a report caused by it cannot re-enter this method.
    callOut->client = nullptr;
    if (callOut->isCurrentlyModal (false))
        if (auto* app = GenericAppComponent::getInstance())
            app->dismissModalOverlay (callOut.get());

    // Called from inside the box's own report: it is freed afterwards, and
    // the selector (ours, not the box's) leaves it now.
    callOut->removeChildComponent (selector.get());
    // release leaves callOut null at once, so a new balloon can open before the old box is freed.
    sx::deleteAsync (callOut.release());
}
