#include "ui/kit/layout/SxDialogPanelComponent.h"

#include "core/SxPixelWord.h"
#include "ui/kit/base/HorizontalTileComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"

SxDialogPanelComponent::SxDialogPanelComponent() : SxPanelComponent (false, false)
{
}

SxDialogPanelComponent::~SxDialogPanelComponent() = default;

void SxDialogPanelComponent::buildDialogTitleStrip()
{
    const auto inset = SxKitArtwork::get ("panelCenterInset.png");
    auto* strip = new HorizontalTileComponent (inset, inset, inset);
    addAndMakeVisible (strip, -1);
    sx::setBounds (*strip, "0, 0, left+parent.width, top+27");
}

void SxDialogPanelComponent::addOkCancelButtons (juce::Button::Listener* listener, int y,
                                                 SxRoundRectangleButton*& ok, SxRoundRectangleButton*& cancel)
{
    ok = new SxRoundRectangleButton ("savePresetDoneButton", "Ok", {}, 3,
                                     sx::wordFromColour (juce::Colour (79, 195, 212)),
                                     sx::wordFromColour (juce::Colour (79, 195, 212)),
                                     sx::wordFromColour (juce::Colour (81, 196, 212)),
                                     sx::wordFromColour (juce::Colour (61, 176, 192)));
    ok->addListener (listener);
    ok->setBounds (getWidth() / 2 + 5, y, 71, 22);
    addAndMakeVisible (ok, -1);

    cancel = new SxRoundRectangleButton ("cancelPresetDoneButton", "Cancel", {}, 3,
                                         sx::wordFromColour (juce::Colour (75, 75, 75)),
                                         sx::wordFromColour (juce::Colour (75, 75, 75)),
                                         sx::wordFromColour (juce::Colour (79, 195, 212)),
                                         sx::wordFromColour (juce::Colour (59, 59, 59)));
    cancel->addListener (listener);
    cancel->setBounds (getWidth() / 2 - 76, y, 71, 22);
    addAndMakeVisible (cancel, -1);
}
