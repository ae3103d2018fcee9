/*
 * Paints a filled and outlined rounded rectangle whose colours come from one of two pairs of
 * colour words, normal or down, with an optional caption label on top. The words are converted to
 * juce::Colour at each paint, so a changed word takes effect at the next one.
 */
#include "ui/kit/buttons/SxRoundRectangleButton.h"
#include "ui/kit/buttons/SxButtonCaption.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "core/SxPixelWord.h"

SxRoundRectangleButton::SxRoundRectangleButton (const juce::String& name, const juce::String& textIn,
                                                const juce::String& tooltip, int corner, uint32_t nOutline,
                                                uint32_t dOutline, uint32_t nFill, uint32_t dFill)
    : juce::Button (name), text (textIn), cornerSize (corner), normalOutline (nOutline), downOutline (dOutline),
      normalFill (nFill), downFill (dFill)
{
    setComponentID (name);
    setName (name);
    setTooltip (tooltip);

    // With an empty text no label is made and getCaptionLabel returns null.
    if (text.isNotEmpty())
    {
        captionLabel = sx::addButtonCaption (*this, name, text);
    }
}

SxRoundRectangleButton::~SxRoundRectangleButton()
{
    // JUCE components do not delete their children, so this frees the caption; a child added from
    // elsewhere must be on the heap and have no other owner.
    deleteAllChildren();
}

juce::Colour SxRoundRectangleButton::getNormalFillColour() const { return sx::colourFromWord (normalFill); }
juce::Colour SxRoundRectangleButton::getNormalOutlineColour() const { return sx::colourFromWord (normalOutline); }
// The setters only store the word; the caller has to repaint to show it.
void SxRoundRectangleButton::setNormalFillColour (juce::Colour c) { normalFill = sx::wordFromColour (c); }
void SxRoundRectangleButton::setNormalOutlineColour (juce::Colour c) { normalOutline = sx::wordFromColour (c); }

void SxRoundRectangleButton::paintButton (juce::Graphics& g, bool, bool isButtonDown)
{
    const auto r = getLocalBounds().toFloat();
    g.setOpacity (1.0f);
    g.setColour (sx::colourFromWord (isButtonDown ? downFill : normalFill));
    g.fillRoundedRectangle (r, (float) cornerSize);
    g.setColour (sx::colourFromWord (isButtonDown ? downOutline : normalOutline));
    g.drawRoundedRectangle (r, (float) cornerSize, isButtonDown ? 1.5f : 1.0f);
}
