#pragma once
// The base of the on-canvas document tools: the tool's button in the tool
// strip, a listener of its own clicks, and a timer base for its animations.
// The kit's tool strip and the layers hold tools; the document view hands
// the current, active tool its mouse events and paints it, and the main
// component hands it the keys the selected layer declined. The kit cannot see
// the view, so the cursor and repaints go through the hub's document component.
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
        // Nobody may keep handing events to a tool that is going away.
        if (auto* main = GenericAppComponent::getInstance())
            if (main->getActiveTool() == this)
                main->clearActiveTool();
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

        // The view's own tool pointer is cleared by setActiveTool, which is
        // the only caller; the cursor is this tool's to restore.
        if (document != nullptr && ! shouldBeActive)
            if (auto* view = getDocumentViewComponent())
                view->setMouseCursor (juce::MouseCursor::NormalCursor);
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

    /** Repaints the whole document view; nothing without a document. */
    virtual void repaintDocument()
    {
        if (document != nullptr)
            if (auto* view = getDocumentViewComponent())
                view->repaint();
    }

    /** Finishes an edit that is still waiting (a nudge before its commit
        timer); the shell calls it before undo, redo and loads. */
    virtual void commitPendingEdit() {}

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

    /** Keys the selected layer declined, from the main component; true when
        used. Named apart from the button's own keyPressed, which clicks it. */
    virtual bool documentKeyPressed (const juce::KeyPress&) { return false; }
    /** A key went down or up; the main component ignores the result. */
    virtual bool documentKeyStateChanged (bool /*isKeyDown*/) { return false; }

    virtual void paintUnderlay (juce::Graphics&) {}
    virtual void paintOverlay (juce::Graphics&, juce::Rectangle<float> imageArea) {}

    void setToolCallback (SxToolCallback* cb) noexcept { toolCallback = cb; }
    SxToolCallback* getToolCallback() const noexcept { return toolCallback; }

    /** The tool's own settings controls, shown by the tool strip while the tool is active. */
    SxComponent* getToolUIComponent() const noexcept { return toolUIComponent.get(); }

    void setDocument (GenericAppDocument* d) noexcept { document = d; }
    GenericAppDocument* getDocument() const noexcept { return document; }

protected:
    /** The view this tool paints on, as a plain component (null before the
        interface exists). */
    static juce::Component* getDocumentViewComponent()
    {
        auto* main = GenericAppComponent::getInstance();
        return main != nullptr ? main->getDocumentComponent() : nullptr;
    }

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
