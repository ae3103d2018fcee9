#pragma once
// The share menu: titled sections of rows, each row reporting its item id to
// the owner. Until the real list arrives this stand-in keeps the rows as
// records and reports a choice made through choose().
#include "services/SxProShareDialogCallback.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class SxProShareController : public juce::Component
{
public:
    struct Row
    {
        juce::String text;
        int itemId = -1; ///< -1 for a section heading
    };

    explicit SxProShareController (SxProShareDialogCallback* owner) : callback (owner) { setOpaque (true); }

    virtual void buildList()
    {
        rows.clear();
        built = true;
    }
    virtual void clearItems()
    {
        rows.clear();
        built = false;
    }
    virtual void addSection (const juce::String& title) { rows.push_back ({ title, -1 }); }
    virtual void addItem (const juce::String& name, const juce::Image&, int itemId)
    {
        rows.push_back ({ name, itemId });
    }
    /** The running height of what was added (the real list's row layout). */
    int getContentHeight() const { return 8 + 40 * (int) rows.size(); }

    /** Stands in for a click on the row of itemId. */
    void choose (int itemId)
    {
        if (callback != nullptr)
            callback->shareItemChosen (itemId);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff343434)); }

    SxProShareDialogCallback* callback = nullptr; ///< not owned
    std::vector<Row> rows;
    bool built = false;
};
