#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ImageListButtonHoverOverComponent;
class SxCallOutBox;

/** A thumbnail of an image list that shows a large preview in a call-out box
    while the mouse is over it. At most one preview shows program-wide; the
    button that opened it owns both the box and the preview and deletes them
    when the preview closes (after 10 s, on exit, on click, or when another
    thumbnail opens its own). */
class ImageListButton : public juce::ImageButton,
                        public juce::MultiTimer
{
public:
    explicit ImageListButton (const juce::String& name);
    ~ImageListButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback (int timerId) override;

    /** The box of the preview being shown anywhere, or null. */
    static SxCallOutBox* getCurrentHoverCallOut();

    ImageListButtonHoverOverComponent* getHoverComponent() const noexcept { return hoverComponent.get(); }

    static constexpr int previewTimerId = 1;
    static constexpr int previewMs = 10000;

private:
    /** Closes whichever preview is showing and frees it. */
    static void dismissCurrentPreview();
    void freePreview();

    std::unique_ptr<ImageListButtonHoverOverComponent> hoverComponent;
    std::unique_ptr<SxCallOutBox> callOut;

    JUCE_DECLARE_NON_COPYABLE (ImageListButton)
};
