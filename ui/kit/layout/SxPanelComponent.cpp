/*
 * Assembles the panel's frame from stretched artwork strips, inset pictures and a solid fill,
 * placed in one container that follows the panel's size. buildFrame creates the container, passes
 * it to buildTitleBar, then adds body, bottom, insets and fill in that order, so later pieces are
 * drawn over earlier ones. The two constructor flags select the bounds expressions. Shown pieces
 * are freed through the component tree, while a title strip and label that are not shown are held
 * by unique pointers.
 */
#include "ui/kit/layout/SxPanelComponent.h"

#include "ui/kit/base/ColorComponent.h"
#include "ui/kit/base/HorizontalTileComponent.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"

namespace
{
// The band name is the middle of three picture names: "Body" loads panelBodyLeft.png,
// panelBodyMiddle.png and panelBodyRight.png. The caller takes ownership of the strip.
HorizontalTileComponent* makeStrip (const juce::String& band)
{
    return new HorizontalTileComponent (SxKitArtwork::get ("panel" + band + "Left.png"),
                                        SxKitArtwork::get ("panel" + band + "Middle.png"),
                                        SxKitArtwork::get ("panel" + band + "Right.png"));
}

SxImageComponent* makeInset (const juce::String& name, const juce::String& picture)
{
    auto* c = new SxImageComponent (name);
    c->setImage (SxKitArtwork::get (picture + ".png"), juce::RectanglePlacement::stretchToFit);
    return c;
}
} // namespace

SxPanelComponent::SxPanelComponent (bool withoutTitleBar, bool withShortBody)
    : SxComponent (juce::String()),
      noTitleBar (withoutTitleBar),
      shortBody (withShortBody)
{
}

SxPanelComponent::~SxPanelComponent()
{
    // Frees whatever is still a child, including components added after the frame, so a child of
    // the panel must not have a second owner.
    deleteAllChildren();
}

void SxPanelComponent::setTitle (const juce::String& newTitle)
{
    title = newTitle;
    // Before buildTitleBar runs there is no label; the stored title then reaches it through the
    // label's constructor.
    if (titleLabel != nullptr)
        titleLabel->setText (title, juce::sendNotification);
}

void SxPanelComponent::buildFrame()
{
    // A kit component, so the frame pieces go with it.
    auto* container = new SxComponent ("mainContainer");
    addAndMakeVisible (container, -1);
    sx::setBounds (*container, "0,0, left + parent.width, top + parent.height");

    buildTitleBar (container);

    auto* body = makeStrip ("Body");
    sx::addAndMakeVisible (*container, body, -1);
    // In a panel 200 pixels high the body ends at 173 either way, where the bottom strip begins: 0
    // + 200 - 27, or 27 + 200 - 54 with a title bar.
    sx::setBounds (*body, noTitleBar ? "0, 0, left + parent.width, top + parent.height - 27"
                                     : "0, 27, left + parent.width, top + parent.height - 27 - 27");
    body->setOpaque (true);

    auto* bottom = makeStrip ("Bottom");
    sx::addAndMakeVisible (*container, bottom, -1);
    bottom->setOpaque (true);
    sx::setBounds (*bottom, "0, parent.height - 27, left + parent.width, top+27");

    auto* topInset = makeInset ("topInsetImgComp", "panelTopInset");
    sx::addAndMakeVisible (*container, topInset, -1);
    sx::setBounds (*topInset, noTitleBar ? "3, 23, left+parent.width - 6, top+27" : "3, 30, left+parent.width - 6, top+27");

    auto* centerInset = makeInset ("centerInsetImgComp", "panelCenterInset");
    sx::addAndMakeVisible (*container, centerInset, -1);
    juce::String centerBounds = noTitleBar ? "3, 23, left+parent.width - 6, top+parent.height - 27"
                                           : "3, 27, left+parent.width - 6, top+parent.height - 27 - 27";
    // The short body overrides the choice made for the title bar: at a height of 200 the inset
    // runs from 27 to 163.
    if (shortBody)
        centerBounds = "3, 27, left+parent.width - 6, top+parent.height - 27 - 27 - 10";
    sx::setBounds (*centerInset, centerBounds);

    // Added last, so it covers the centre inset except for a 2-pixel edge on the left and right.
    auto* fill = new ColorComponent();
    fill->colour = juce::Colour (32, 32, 32);
    fill->setOpaque (true);
    sx::addAndMakeVisible (*container, fill, -1);
    juce::String fillBounds = noTitleBar ? "5, 23, left+parent.width - 10, top+parent.height - 27"
                                         : "5, 27, left+parent.width - 10, top+parent.height - 27 - 27";
    if (shortBody)
        fillBounds = "5, 27, left+parent.width - 10, top+parent.height - 27 - 27 - 10";
    sx::setBounds (*fill, fillBounds);
}

void SxPanelComponent::buildTitleBar (juce::Component* container)
{
    auto* strip = makeStrip ("Title");
    auto* label = new juce::Label ("SxPanelComponentTitleLabel", title);
    titleLabel = label;
    label->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));

    if (! noTitleBar && container != nullptr)
    {
        sx::addAndMakeVisible (*container, strip, -1);
        sx::setBounds (*strip, "0, 0, left+parent.width, top+27");
        // The label joins the panel itself, above the container. Its expression reads its own
        // width, so the size is set first: in a panel 400 wide, left is 200 - 95 = 105.
        addAndMakeVisible (label, -1);
        label->setSize (190, 23);
        sx::setBounds (*label, "(parent.width / 2) - (width / 2), 3, left + 190, top + 23");
    }
    else
    {
        // Without a parent nothing else would delete these two. titleLabel stays valid, so
        // setTitle works in this case too.
        unusedTitleStrip.reset (strip);
        unusedTitleLabel.reset (label);
    }
    label->setJustificationType (juce::Justification::centred);
}
