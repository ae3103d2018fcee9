#pragma once
#include "core/GenericAppDocumentCallbacks.h"
#include "ui/kit/controls/SxColorPickerCallback.h"
#include "ui/kit/base/SxControlChangedCallback.h"
#include "ui/kit/base/SxUpdateComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class SxCallOutBox;
class SxColorSelector;

/** A colour chip: a button filled with its colour that opens a colour
    selector in a call-out balloon. While the balloon is open the document
    view acts as an eyedropper (a click on the photo takes its colour), and
    every change is reported at once to callback. Owns its selector; a picker
    destroyed while open closes its balloon and releases the document view. */
class SxColorPicker : public GenericAppDocumentMouseInterceptCallback,
                      public juce::Button,
                      public SxUpdateComponent,
                      public juce::ChangeListener,
                      public juce::Button::Listener,
                      public SxControlChangedCallback
{
public:
    SxColorPicker (const juce::String& name, juce::Colour chipColour, juce::Colour frameColour);
    ~SxColorPicker() override;

    /** The eyedropper, from the document view while this is its intercept. */
    void mouseUp (const juce::MouseEvent& event) override;

    void paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;
    void controlChanged (juce::Component* sender) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void updateComponent() override {}
    virtual void setShowAlpha (bool on);

    /** Shows the colour word's colour, without reporting it. */
    void setColor (juce::uint32 colorWord);
    /** The word reported for the chip's colour (alpha 255 unless alpha is edited). */
    juce::uint32 getColorWord() const;

    SxColorSelector& getSelector() const noexcept { return *selector; }
    SxCallOutBox* getCallOut() const noexcept { return callOut.get(); }

    juce::Colour chipColour, frameColour;
    bool showAlpha = false;
    SxColorPickerCallback* callback = nullptr;

private:
    void closeBalloon();
    void setDocumentIntercept (bool on);

    std::unique_ptr<SxColorSelector> selector;
    std::unique_ptr<SxCallOutBox> callOut;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxColorPicker)
};
