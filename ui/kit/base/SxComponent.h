#pragma once
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxUpdateComponent.h"
#include "ui/kit/base/SxModelInputCallback.h"
#include "ui/kit/base/SxControlChangedCallback.h"
#include "ui/kit/controls/SegmentControllerCallback.h"
#include "ui/kit/dialogs/SxNamingDialogCallback.h"
#include "ui/kit/layout/SxSlideInComponentCallback.h"

namespace juce { class OpenGLContext; }

/** Base of the kit's components.

    A kit component owns its children: the destructor deletes every child
    still attached, so creators allocate children, add them with
    addAndMakeVisible (child, -1) and keep at most a plain pointer. Input that
    reaches a component blocked by this one while it is modal is silent (no
    sound, nothing brought to front); a model-input listener, when set, is
    told about it. */
class SxComponent : public juce::Component,
                    public SxUpdateComponent,
                    public SxModelInputCallback
{
public:
    explicit SxComponent (const juce::String& name = {});
    ~SxComponent() override;

    void updateComponent() override {}
    void inputAttemptWhenModal() override;

    void setModelInputCallback (SxModelInputCallback* cb) noexcept { modelInputCallback = cb; }
    SxModelInputCallback* getModelInputCallback() const noexcept { return modelInputCallback; }

    //==============================================================================
    // Bounds expressions (see sx::setBounds)
    using juce::Component::setBounds;
    void setBounds (const juce::String& expression) { sx::setBounds (*this, expression); }
    void setBounds (const char* expression) { sx::setBounds (*this, juce::String (expression)); }
    juce::String getBoundsExpression() const { return sx::getBoundsExpression (*this); }

    //==============================================================================
    // Overridable entry points; the sx:: helpers call these for kit components.
    // Enable-state reactions go into enablementChanged().
    using juce::Component::addAndMakeVisible;
    /** A null child is ignored; else as juce::Component::addAndMakeVisible. */
    virtual void addAndMakeVisible (juce::Component* child, int zOrder = -1);
    virtual void setSize (int width, int height);
    /** Takes ownership like JUCE's; an override passes the positioner on to
        SxComponent::setPositioner (or deletes it). */
    virtual void setPositioner (juce::Component::Positioner* newPositioner);

    //==============================================================================
    /** The user interface's one OpenGL context, alive for the whole process;
        the shell attaches it to the main window's content component. */
    static juce::OpenGLContext& getOpenGLContext();

protected:
    SxModelInputCallback* modelInputCallback = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxComponent)
};
