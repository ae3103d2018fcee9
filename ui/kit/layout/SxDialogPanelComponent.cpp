/*
 * Adds an optional title strip to the panel base.
 */
#include "ui/kit/layout/SxDialogPanelComponent.h"

#include "ui/kit/base/HorizontalTileComponent.h"
#include "ui/kit/base/SxKitArtwork.h"

SxDialogPanelComponent::SxDialogPanelComponent() : SxPanelComponent (false, false)
{
}

SxDialogPanelComponent::~SxDialogPanelComponent() = default;

void SxDialogPanelComponent::buildDialogTitleStrip()
{
    const auto inset = SxKitArtwork::get ("panelCenterInset.png");
    auto* strip = new HorizontalTileComponent (inset, inset, inset);
    addAndMakeVisible (strip, -1);
    // The right edge is an expression on the parent's width, so the strip follows later resizes
    // while its height stays 27.
    sx::setBounds (*strip, "0, 0, left+parent.width, top+27");
}
