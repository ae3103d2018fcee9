#pragma once
#include "ui/kit/base/SxComponent.h"

/** The dark frame of every framed panel: a 27-pixel title bar with a
    centred title, a body band, a 27-pixel bottom band, inset shading and a
    dark fill, all children placed by bounds expressions. Construct, set the
    title, then buildFrame; children added afterwards lie above the frame.
    Owns everything it builds. */
class SxPanelComponent : public SxComponent
{
public:
    SxPanelComponent (bool noTitleBar, bool shortBody);
    ~SxPanelComponent() override;

    /** Stores the title; once the title label exists it follows. */
    void setTitle (const juce::String& newTitle);
    const juce::String& getTitle() const noexcept { return title; }

    /** Creates and lays out the frame; call once, after the panel's own
        bounds expression and title. */
    virtual void buildFrame();
    /** Creates the title strip (into container) and the title label. */
    virtual void buildTitleBar (juce::Component* container);

    juce::Label* getTitleLabel() const noexcept { return titleLabel; }

    const bool noTitleBar;
    const bool shortBody;

protected:
    juce::String title;
    juce::Label* titleLabel = nullptr;

private:
    // With no title bar the strip and label are made but shown nowhere.
    std::unique_ptr<juce::Component> unusedTitleStrip;
    std::unique_ptr<juce::Label> unusedTitleLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SxPanelComponent)
};
