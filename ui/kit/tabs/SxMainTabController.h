#pragma once
#include "ui/kit/base/SxComponent.h"

#include <vector>

class SxMainTabComponent;
class SxTabLayer;
class SxTabSegmentController;

/** Holds the pages of the shown layer, shows one of them (the others stay
    children at alpha 0) and remembers the choice in the layer. The pages
    belong to the layer, which may delete them (and itself) at any time: a
    page that went is skipped, and the layer is only told of a choice while
    the chosen page, which it owns, still exists. */
class SxMainTabController : public SxComponent,
                            public juce::MultiTimer
{
public:
    SxMainTabController();
    ~SxMainTabController() override;

    /** Removes the pages (not deleting them), forgets the layer and clears the tab bar. */
    virtual void clearTabs();
    virtual void addTab (SxMainTabComponent* page);
    virtual void layoutTabs();
    /** Selects page unless it is the shown one; a page not listed does nothing. */
    virtual void showPage (SxMainTabComponent* page);
    /** An index outside the pages (a stale remembered tab) or of a page that
        was deleted is ignored. */
    virtual void selectTab (int index, bool remember);
    void timerCallback (int) override {}

    int getNumPages() const noexcept { return (int) pages.size(); }
    SxMainTabComponent* getPage (int index) const;

    SxTabSegmentController* tabBar = nullptr; ///< not owned
    int selectedIndex = -1;
    std::vector<juce::Component::SafePointer<SxMainTabComponent>> pages; ///< not owned
    SxTabLayer* layer = nullptr; ///< not owned; set after addTab, read only while its page exists

private:
    JUCE_DECLARE_NON_COPYABLE (SxMainTabController)
};
