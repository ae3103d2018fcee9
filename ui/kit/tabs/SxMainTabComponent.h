#pragma once
// A page of a layer's settings panel, shown as one tab of the settings
// column: a row layout that also takes tool notices, with the tab button
// that stands for it in the tab bar.
#include "ui/kit/base/SxControlChangedCallback.h"
#include "ui/kit/layout/SxLayoutComponent.h"
#include "ui/kit/tabs/SxMainTabComponentCallback.h"
#include "ui/kit/tabs/SxToolCallback.h"

#include <vector>

class SxSlider;
class SxTabSegmentButton;

/** One settings page; owned by the layer that built it. Its tab button is
    owned by the page until a tab bar takes it (releaseTabButton). */
class SxMainTabComponent : public SxLayoutComponent,
                           public SxToolCallback,
                           public SxControlChangedCallback
{
public:
    /** The layers pass 0 (not full width) and their page option (scrollable). */
    SxMainTabComponent (int fullWidth = 0, int scrollable = 0);
    ~SxMainTabComponent() override;

    /** Also keeps the name as the tab's caption and the tab button's text. */
    void setName (const juce::String& newName) override;

    void paint (juce::Graphics&) override {}
    void inputAttemptWhenModal() override {}

    void toolActiveChanged (SxTool*, bool) override {}
    void controlChanged (juce::Component*) override {}

    void updateComponent() override;
    /** Forgets the parts collected by appendRow and addThreeColumnRow first. */
    void rebuild (int rowGap, int topOffset) override;

    /** A new tab button from three pictures; the previous one is not deleted
        when a tab bar took it. */
    virtual void setTabImages (const juce::Image& normal, const juce::Image& pressed, const juce::Image& selected);
    virtual void appendRow (juce::Component* row);
    virtual void addThreeColumnRow (juce::Component* left, juce::Component* middle, juce::Component* right,
                                    bool keepBounds);
    virtual SxSlider* findSliderByName (const juce::String& text);

    const juce::String& getTabName() const noexcept { return tabName; }

    /** The page's tab button; null once a tab bar that took it deleted it. */
    SxTabSegmentButton* getTabButton() const noexcept;
    /** Hands the tab button over to a tab bar, which then owns it. */
    SxTabSegmentButton* releaseTabButton() noexcept;

    /** Told when the page is shown; not owned. */
    SxMainTabComponentCallback* callback = nullptr;

protected:
    juce::String tabName;

private:
    void collectPart (juce::Component* c);

    juce::Component::SafePointer<juce::Component> tabButton;
    bool ownsTabButton = true;
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, SxUpdateComponent*>> ownParts;

    JUCE_DECLARE_NON_COPYABLE (SxMainTabComponent)
};
