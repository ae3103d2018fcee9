#pragma once
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/base/SxCustomImageComponentCallback.h"

#include <memory>
#include <vector>

class SxImageButton;

/** A slot for a picture of the user's own: a titled row whose image button
    opens the open panel or takes an image file dropped on it, shows a square
    thumbnail of the picture, and hands the decoded picture and its path to
    its listeners. A file that cannot be read brings up an alert and changes
    nothing. */
class SxCustomImageComponent : public SxComponent,
                               public SxControlChangedCallback,
                               public juce::Button::Listener,
                               public juce::FileDragAndDropTarget
{
public:
    /** name is not used (the component's name stays empty). */
    SxCustomImageComponent (const juce::String& name, const juce::String& title);
    ~SxCustomImageComponent() override;

    /** Opens the open panel; a choice is loaded, a cancel reported. */
    virtual void chooseImage();
    /** Decodes the file, shows its thumbnail and, when notify is set, tells
        the listeners. */
    virtual void loadImageFile (const juce::String& path, bool notify);
    /** Removes the picture and tells the listeners (null picture, empty path). */
    virtual void clearImage();
    /** Shows picture as the button's thumbnail; null or empty puts the
        add-image picture back. */
    virtual void showThumbnail (SxImageRgbaBytes* picture);

    void updateComponent() override {}
    void buttonClicked (juce::Button* button) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    bool getHasImage() const noexcept { return hasImage; }
    SxImageButton* getImageButton() const noexcept { return imageButton; }
    SxImageButton* getCloseButton() const noexcept { return closeButton.get(); }
    juce::Label* getTitleLabel() const noexcept { return titleLabel; }

    /** The size of the intermediate picture that a decoded w x h picture is
        fitted into before its thumbnail is made. */
    static juce::Rectangle<int> intermediateSize (int w, int h);
    /** Where a W x H picture is drawn in the 200 x 200 thumbnail to cover it. */
    static juce::Rectangle<double> thumbnailCoverRect (int w, int h);
    static constexpr int thumbnailSize = 200;

    /** Told in order; not owned. The owner appends directly. */
    std::vector<SxCustomImageComponentCallback*> listeners;

protected:
    /** Tells the user that path could not be opened (an alert). */
    virtual void showLoadFailure (const juce::String& path, const juce::String& reason);

    bool hasImage = false;
    SxImageButton* imageButton = nullptr;
    // Prepared but never shown: nothing in the application removes a custom
    // picture from the slot itself.
    std::unique_ptr<SxImageButton> closeButton;
    juce::Label* titleLabel = nullptr;

private:
    void setButtonImage (const juce::Image& image);

    /** Calls tell on each listener registered when called; false when one of them
        deleted this component (a listener may remove the slot it is told about). */
    template <typename Tell>
    bool tellListeners (Tell tell)
    {
        juce::Component::SafePointer<SxCustomImageComponent> self (this);
        const auto toTell = listeners;
        for (auto* l : toTell)
        {
            if (self == nullptr)
                return false;
            if (l != nullptr)
                tell (*l);
        }
        return self != nullptr;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxCustomImageComponent)
};
