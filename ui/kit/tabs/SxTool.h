#pragma once
// The base of the on-canvas document tools: the tool's button in the tool
// strip, a listener of its own clicks, and a timer base for its animations.
// This is the part that the kit's tool strip and the layers rely on: the
// active flag, the tool callback, the settings component and the document
// pointer. The document view's mouse, key and paint forwarding comes with the
// tools themselves.
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/GenericAppComponent.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/tabs/SxToolCallback.h"

class GenericAppDocument;

/** A document tool. Owned by the layer that made it (its tool list) or by the
    main component; the tool strip only shows it. */
class SxTool : public juce::ImageButton,
               public juce::Button::Listener,
               public juce::MultiTimer
{
public:
    SxTool (const juce::String& name, const juce::Image& normal, const juce::Image& over, const juce::Image& active)
        : normalImage (normal), overImage (over), activeImage (active)
    {
        setName (name);
        toolUIComponent = std::make_unique<SxComponent> ("toolUIComponent");
        sx::setBounds (*toolUIComponent, "0, 0, left + parent.width, top + parent.height");
        applyImages (normalImage, overImage, activeImage);
        addListener (this);
    }

    ~SxTool() override
    {
        toolCallback = nullptr;
        removeListener (this);
        // The settings component is owned here even while it is shown as a child.
        if (toolUIComponent != nullptr && toolUIComponent->getParentComponent() == this)
            removeChildComponent (toolUIComponent.get());
        deleteAllChildren();
        toolUIComponent.reset();
    }

    /** True while this is the document's current tool. */
    bool isToolActive() const noexcept { return toolActive; }

    /** Sets the active flag, tells the callback and shows the matching images.
        Only GenericAppComponent::setActiveTool calls it. */
    virtual void setToolActive (bool shouldBeActive)
    {
        toolActive = shouldBeActive;
        if (toolCallback != nullptr)
            toolCallback->toolActiveChanged (this, shouldBeActive);

        if (shouldBeActive)
            applyImages (activeImage, activeImage, activeImage);
        else
            applyImages (normalImage, overImage, activeImage);
    }

    /** A click makes this tool current, or leaves no tool current when it
        already is. */
    void buttonClicked (juce::Button*) override
    {
        if (auto* main = GenericAppComponent::getInstance())
            main->setActiveTool (toolActive ? nullptr : this);
    }

    void timerCallback (int) override {}

    /** Sent after the document view changed its scale at once. */
    virtual void documentViewChanged() {}

    /** Refreshes every updatable control of the tool's settings component. */
    virtual void refreshToolUI()
    {
        for (auto* child : toolUIComponent->getChildren())
            if (auto* updatable = dynamic_cast<SxUpdateComponent*> (child))
                updatable->updateComponent();
    }

    /** The document view's mouse events while this tool is current; named
        apart from the button's own mouse handlers, which take its clicks. */
    virtual void documentMouseDown (const juce::MouseEvent&) {}
    virtual void documentMouseDrag (const juce::MouseEvent&) {}
    virtual void documentMouseUp (const juce::MouseEvent&) {}
    virtual void documentMouseMove (const juce::MouseEvent&) {}
    virtual void documentMouseEnter (const juce::MouseEvent&) {}
    virtual void documentMouseExit (const juce::MouseEvent&) {}

    virtual void paintUnderlay (juce::Graphics&) {}
    virtual void paintOverlay (juce::Graphics&, juce::Rectangle<float> imageArea) {}

    void setToolCallback (SxToolCallback* cb) noexcept { toolCallback = cb; }
    SxToolCallback* getToolCallback() const noexcept { return toolCallback; }

    /** The tool's own settings controls, shown by the tool strip while the tool is active. */
    SxComponent* getToolUIComponent() const noexcept { return toolUIComponent.get(); }

    void setDocument (GenericAppDocument* d) noexcept { document = d; }
    GenericAppDocument* getDocument() const noexcept { return document; }

protected:
    void applyImages (const juce::Image& normal, const juce::Image& over, const juce::Image& down)
    {
        setImages (false, true, true,
                   normal, 1.0f, juce::Colours::transparentBlack,
                   over, 1.0f, juce::Colours::transparentBlack,
                   down, 1.0f, juce::Colours::transparentBlack, 0.0f);
    }

    std::unique_ptr<SxComponent> toolUIComponent;
    juce::Image normalImage, overImage, activeImage;
    SxToolCallback* toolCallback = nullptr;
    GenericAppDocument* document = nullptr;
    bool toolActive = false;

private:
    JUCE_DECLARE_NON_COPYABLE (SxTool)
};
