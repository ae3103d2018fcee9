/*
 * Keeps a list of pages in step with a tab bar and shows one page at a time through its alpha.
 * addTab adds a page hidden and hands its button to the bar, selectTab swaps the visible page, and
 * showPage turns a page into an index for selectTab. The tab bar has to be set before addTab, or
 * the page keeps its button and the bar does not receive it.
 */
#include "ui/kit/tabs/SxMainTabController.h"

#include "ui/kit/tabs/SxMainTabComponent.h"
#include "ui/kit/tabs/SxTabLayer.h"
#include "ui/kit/tabs/SxTabSegmentController.h"

#include <algorithm>

SxMainTabController::SxMainTabController() : SxComponent (juce::String()) {}

SxMainTabController::~SxMainTabController()
{
    // The pages belong to their layer; never let the base delete them.
    removeAllChildren();
}

SxMainTabComponent* SxMainTabController::getPage (int index) const
{
    return juce::isPositiveAndBelow (index, (int) pages.size()) ? pages[(size_t) index].getComponent() : nullptr;
}

void SxMainTabController::clearTabs()
{
    removeAllChildren();
    pages.clear();
    layer = nullptr;
    if (tabBar != nullptr)
        tabBar->clearTabs();
    // With -1 here, index 0 of the next set of pages is not mistaken for the one already shown.
    selectedIndex = -1;
}

void SxMainTabController::addTab (SxMainTabComponent* page)
{
    if (page == nullptr)
        return;
    pages.push_back (page);
    addAndMakeVisible (page, -1);
    page->setName (page->getTabName());
    page->setBounds ("0, 0, parent.width, parent.height");
    page->setAlpha (0.0f);

    if (tabBar != nullptr)
        if (auto* button = page->releaseTabButton())
            tabBar->addButton (button);
}

void SxMainTabController::layoutTabs()
{
    if (tabBar != nullptr)
        tabBar->layoutTabs();
}

void SxMainTabController::showPage (SxMainTabComponent* page)
{
    if (page == nullptr || getPage (selectedIndex) == page)
        return;
    // Entries whose page was deleted compare as null and cannot match.
    const auto it = std::find (pages.begin(), pages.end(), page);
    if (it != pages.end())
        selectTab ((int) (it - pages.begin()), true);
}

void SxMainTabController::selectTab (int index, bool remember)
{
    auto* page = getPage (index);
    if (index == selectedIndex || page == nullptr)
        return;

    if (tabBar != nullptr)
        tabBar->selectTab (index, false, true);

    if (auto* previous = getPage (selectedIndex))
        previous->setAlpha (0.0f);
    page->setAlpha (1.0f);
    selectedIndex = index;

    // With remember false the page is shown without overwriting the layer's stored choice.
    if (remember && layer != nullptr)
        layer->setSelectedPanelPage (index);

    // This comes last, so the receiver finds the new index and alpha in place.
    if (page->callback != nullptr)
        page->callback->mainTabShown (page);
}
