#pragma once
// The categorised preset panel as the main component sees it. Until the
// panel itself arrives this stand-in shows its title over an empty
// thumbnail strip and records what it is asked.
#include "panels/presets/PresetManagerCallback.h"
#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/base/SxComponentExtension.h"

class PresetManagerCategory : public SxColorComponent
{
public:
    PresetManagerCategory()
    {
        setColour (0x2b2b2bff);
        imageList.setComponentID ("presetImageList");
        imageList.setName ("presetImageList");
        addAndMakeVisible (imageList);
    }

    /** Forgets the thumbnails rendered for the previous photo. */
    virtual void clearImageList() { ++clears; }
    /** Fills the panel from the preset folders. */
    virtual void buildContent() { ++builds; }
    virtual void setPanelTitle (const juce::String& title)
    {
        panelTitle = title;
        repaint();
    }
    /** Lets the panel collapse while c is in front of it. */
    virtual void slideOut (juce::Component* c) { slidOut.add (c); }
    /** Opens the panel at the bottom of its parent. */
    virtual void slideIn()
    {
        ++slideIns;
        const auto h = juce::String (getHeight());
        sx::setBounds (*this, "0, parent.height - " + h + ", left + parent.width, top + " + h);
    }
    /** A control of the main component handled by the panel. */
    virtual void handleClick (juce::Component* c) { handled.add (c); }
    /** The categorised panel ignores it. */
    virtual void selectEntryByName (const juce::String&) {}
    virtual void selectCategory (int index) { category = index; }
    virtual void hideExpandTab() {}
    juce::Component* getImageList() noexcept { return &imageList; }

    void resized() override { imageList.setBounds (getLocalBounds().withTrimmedTop (30)); }
    void paint (juce::Graphics& g) override
    {
        SxColorComponent::paint (g);
        g.setColour (juce::Colour (0xff4d4d4d));
        g.fillRect (0, 0, getWidth(), 30);
        g.setColour (juce::Colours::white);
        g.setFont (14.0f);
        g.drawText (panelTitle.isEmpty() ? juce::String ("PRESETS") : panelTitle.toUpperCase(), 8, 0, 400, 30,
                    juce::Justification::centredLeft);
    }

    PresetManagerCallback* callback = nullptr; ///< not owned
    juce::String panelTitle;
    juce::Array<juce::Component*> slidOut, handled;
    int clears = 0, builds = 0, slideIns = 0, category = -1;

private:
    juce::Component imageList;
};
