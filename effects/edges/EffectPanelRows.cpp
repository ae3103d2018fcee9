/*
 * Builds ready-wired controls for layer settings panels: a tab head, a button row and an opacity
 * slider. The row and the slider are created with new and handed back as raw pointers for the
 * caller to place in a page. Children are positioned by expressions relative to their parent, so
 * the row's buttons follow its width.
 */
#include "effects/edges/EffectPanelRows.h"

#include "core/GenericAppComponent.h"

#include "ui/kit/base/SxComponent.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/buttons/SxThreeImageButton.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

namespace sx::edges
{
void prepareAdjustTab (SxMainTabComponent& page)
{
    page.rebuild (5, 3);
    page.setName ("Adjust");
    const auto normal = SxKitArtwork::get ("adjustTab.png");
    const auto down = SxKitArtwork::get ("adjustTabDown.png");
    page.setTabImages (normal, down, down);
    page.rebuild (-2, 3);
}

namespace
{
juce::ImageButton* makeImageButton (const juce::String& name, const char* normalName, const char* downName)
{
    auto* button = new juce::ImageButton (name);
    const auto normal = SxKitArtwork::get (normalName);
    const auto down = SxKitArtwork::get (downName);
    // The first flag keeps the button from taking the picture's size, since the caller sets its
    // bounds; the other two scale the picture to those bounds in proportion. The normal picture
    // also serves for the mouse-over state, so the look changes only while pressed, and the
    // transparent overlays leave the colours as drawn.
    button->setImages (false, true, true, normal, 1.0f, juce::Colours::transparentBlack, normal, 1.0f,
                       juce::Colours::transparentBlack, down, 1.0f, juce::Colours::transparentBlack);
    button->setTooltip ({});
    return button;
}
} // namespace

RandomAddRemoveRow buildRandomAddRemoveRow (int width, const juce::String& randomCaption,
                                            const juce::String& randomTooltip, juce::Button::Listener* listener,
                                            juce::ComponentListener* componentListener)
{
    RandomAddRemoveRow r;
    r.row = new SxComponent ("randomAddDeleteContainer");
    // Placed before the component listener is added, so the listener hears later moves but not
    // this first one.
    r.row->setBounds (0, 140, width, 47);
    if (componentListener != nullptr)
        r.row->addComponentListener (componentListener);

    r.randomButton = new SxThreeImageButton ("randomButton", randomCaption, 1);
    r.row->addAndMakeVisible (r.randomButton, -1);
    // The expressions give left, top, right and bottom. In a row 300 wide this button spans 5 to
    // 215, the add button 230 to 265 and the remove button 265 to 300.
    sx::setBounds (*r.randomButton, "5, 0, parent.width - 85, 31");
    r.randomButton->setTooltip (randomTooltip);

    r.addButton = makeImageButton ("addDBButton", "addItemButton.png", "addItemButtonDown.png");
    r.row->addAndMakeVisible (r.addButton, -1);
    sx::setBounds (*r.addButton, "parent.width - 70, -6, left + 35, top + 44");

    r.removeButton = makeImageButton ("removeDBButton", "removeItemButton.png", "removeItemButtonDown.png");
    r.row->addAndMakeVisible (r.removeButton, -1);
    sx::setBounds (*r.removeButton, "parent.width - 35, -6, left + 35, top + 44");

    // The casts bring the different button types to one pointer type, which the braced list needs.
    // A null listener leaves the buttons unheard.
    if (listener != nullptr)
        for (juce::Button* b :
             { (juce::Button*) r.randomButton, (juce::Button*) r.addButton, (juce::Button*) r.removeButton })
            b->addListener (listener);

    auto* separator = new SxImageComponent ("randomAddDeleteSeparator");
    separator->setImage (SxKitArtwork::get ("panelRowSeparator.png"), juce::RectanglePlacement::stretchToFit);
    r.row->addAndMakeVisible (separator, -1);
    sx::setBounds (*separator, "5, 45, parent.width - 2, top + 4");
    return r;
}
SxLabelSlider* makeLayerOpacitySlider (float* value, juce::Slider::Listener* listener, const juce::String& title)
{
    auto* slider = new SxLabelSlider ("layerOpacitySlider", GenericAppComponent::getInstance(), title, 0);
    slider->setValuePointer (value);
    slider->addSliderListener (listener);
    // Set on the inner slider, not on the labelled row around it.
    slider->getSliderBase()->setTooltip ("Controls the overal opacity of this layer. Use this to cut back on the "
                                         "overall strength of the layer.");
    return slider;
}
} // namespace sx::edges
