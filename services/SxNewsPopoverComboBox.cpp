#include "services/SxNewsPopoverComboBox.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/base/ColorComponent.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/layout/SxScroller.h"

SxNewsPopoverComboBox::SxNewsPopoverComboBox (const juce::String& name, int width, int maxHeight,
                                              bool dismissOnBackground)
    : SxPopoverComboBox (name, width, maxHeight, dismissOnBackground)
{
}

SxNewsPopoverComboBox::~SxNewsPopoverComboBox()
{
    // The balloon shows the holder, and the holder shows the kit's scroller:
    // both go before the holder, and the kit frees the scroller itself.
    callOut.reset();
    if (holder != nullptr && scroller != nullptr)
        holder->removeChildComponent (scroller.get());
}

juce::Component* SxNewsPopoverComboBox::getHolder() const noexcept { return holder.get(); }

void SxNewsPopoverComboBox::showPopover (juce::Component* anchor)
{
    auto* app = GenericAppComponent::getInstance();
    if (anchor == nullptr || app == nullptr)
        return;

    callOut.reset();

    const int n = (int) items.size();
    const int listHeight = juce::jmin (rowHeight * n, maxListHeight);

    if (holder == nullptr)
    {
        holder = std::make_unique<ColorComponent>();
        holder->colour = juce::Colours::transparentBlack;
        addAndMakeVisible (holder.get(), -1);
    }
    holder->setSize (listWidth, listHeight);

    if (scroller == nullptr)
    {
        scroller = std::make_unique<SxScroller> ("SxPopoverComponentScroller");
        scroller->setScrollBarsShown (true, false);
        scroller->setScrollBarThickness (10);
        scroller->horizontal = false;
        listContent = new SxComponent ("SxLayoutComponentScrollerInsideComponent");
        scroller->setViewedComponent (listContent, true);
        listContent->addMouseListener (scroller.get(), true);
    }
    holder->addAndMakeVisible (scroller.get(), -1);
    scroller->setBounds (0, 0, listWidth, listHeight);

    // The rows are the kit's; everything else in the list is rebuilt.
    for (auto& item : items)
        listContent->removeChildComponent (item->row);
    listContent->deleteAllChildren();
    // When the list scrolls, its bar takes the rows' right edge: the rows
    // shrink to the visible width instead of hiding under it.
    const bool scrolls = rowHeight * n > listHeight;
    listContent->setSize (scrolls ? listWidth - scroller->getScrollBarThickness() : listWidth, rowHeight * n);

    auto* backdrop = new ColorComponent();
    backdrop->colour = juce::Colours::white;
    backdrop->setOpaque (true);
    backdrop->setInterceptsMouseClicks (false, false);
    listContent->addAndMakeVisible (backdrop, -1);
    sx::setBounds (*backdrop, "0, 0, left + parent.width, top + parent.height");

    for (int i = 0; i < n; ++i)
    {
        auto* row = items[(size_t) i]->row;
        listContent->addAndMakeVisible (row, -1);
        row->setBounds (0, i * rowHeight, listContent->getWidth(), rowHeight);
    }

    const auto area = app->getLocalArea (anchor, anchor->getLocalBounds());
    callOut = std::make_unique<SxCallOutBox> (*holder, area, app, verticalOnly);
    callOut->client = this;
    app->showModalOverlay (callOut.get(), false);
}
