/*
 * Places, draws and dismisses the arrowed balloon around a content component it only borrows.
 * Placement runs from updatePosition() through placeAgainst(), which keeps the two areas and has
 * choosePlacement() score the sides, to applyPlacement(), which sets the bounds and rebuilds the
 * outline that paint() draws. Clicks outside, Escape and loss of visibility end in
 * inputAttemptWhenModal(), where the dismissed flag stops the hiding from starting a second
 * dismissal. The client is null during construction, so set it before the box can be dismissed.
 */
#include "ui/kit/dialogs/SxCallOutBox.h"

#include "core/GenericAppComponent.h"

SxCallOutBox::SxCallOutBox (juce::Component& c, juce::Rectangle<int> area, juce::Component* parent,
                            bool vertical)
    : juce::ComponentMovementWatcher (this), verticalOnly (vertical), content (c), contentWatch (&c)
{
    addAndMakeVisible (content);

    if (parent != nullptr)
    {
        // Added hidden and shown only once placed. The virtual updatePosition() call runs this
        // class's version during construction, so a subclass's override takes effect only from a
        // later reposition().
        parent->addChildComponent (this);
        updatePosition (area, parent->getLocalBounds());
        setVisible (true);
    }
    else
    {
        // On the desktop both areas are in screen coordinates; if no display is found, the target
        // area itself serves as the available area.
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (area);
        updatePosition (area, display != nullptr ? display->userArea : area);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }
}

// The reference content dangles once its owner has deleted the component, so only contentWatch,
// which turns null then, may be asked here.
SxCallOutBox::~SxCallOutBox()
{
    // The content is not ours: leave it to its owner.
    if (contentWatch != nullptr && contentWatch->getParentComponent() == this)
        removeChildComponent (contentWatch.getComponent());
}

// Each side has a line along which the box's centre may lie; the score is the distance from the
// arrow tip to the best centre on it. Content 100 x 50 gives a 140 x 90 box, so hw is 70 and hh
// 45. For a target at 200, 100 sized 40 x 20 with ample room, the tip below is (220, 120), the
// centre (220, 161), the score 41 and the position (150, 116). Above scores 41 too and loses to
// below when listed later.
SxCallOutBox::Placement SxCallOutBox::choosePlacement (juce::Rectangle<int> contentSize,
                                                      juce::Rectangle<int> target,
                                                      juce::Rectangle<int> available,
                                                      const juce::Array<Side>& sides)
{
    Placement result;
    result.bounds = { contentSize.getWidth() + borderSize * 2, contentSize.getHeight() + borderSize * 2 };

    const auto hw = result.bounds.getWidth() / 2;
    const auto hh = result.bounds.getHeight() / 2;
    // Shortens the lines at both ends, so that the arrow meets the body away from its corners.
    const auto hwReduced = (float) (hw - borderSize * 2);
    const auto hhReduced = (float) (hh - borderSize * 2);
    const auto arrowIndent = (float) borderSize - arrowSize;

    const juce::Point<float> tips[4] = { { (float) target.getCentreX(), (float) target.getBottom() },
                                         { (float) target.getRight(), (float) target.getCentreY() },
                                         { (float) target.getX(), (float) target.getCentreY() },
                                         { (float) target.getCentreX(), (float) target.getY() } };

    const juce::Line<float> lines[4] = {
        { tips[0].translated (-hwReduced, (float) hh - arrowIndent), tips[0].translated (hwReduced, (float) hh - arrowIndent) },
        { tips[1].translated ((float) hw - arrowIndent, -hhReduced), tips[1].translated ((float) hw - arrowIndent, hhReduced) },
        { tips[2].translated (-((float) hw - arrowIndent), -hhReduced), tips[2].translated (-((float) hw - arrowIndent), hhReduced) },
        { tips[3].translated (-hwReduced, -((float) hh - arrowIndent)), tips[3].translated (hwReduced, -((float) hh - arrowIndent)) }
    };

    // The centres that keep the whole box inside the available area.
    const auto centreArea = available.reduced (hw, hh).toFloat();
    const auto targetCentre = target.getCentre().toFloat();
    float nearest = 1.0e9f;

    for (auto s : sides)
    {
        const auto i = (int) s;
        const juce::Line<float> constrained (centreArea.getConstrainedPoint (lines[i].getStart()),
                                             centreArea.getConstrainedPoint (lines[i].getEnd()));
        const auto centre = constrained.findNearestPointTo (targetCentre);
        auto score = centre.getDistanceFrom (tips[i]);

        // A line wholly outside the permitted centres is penalised but not excluded, so a box
        // still gets a place when no side fits.
        if (! centreArea.intersects (lines[i]))
            score += 1000.0f;

        if (score < nearest)
        {
            nearest = score;
            result.side = s;
            result.arrowTip = tips[i];
            result.bounds.setPosition ((int) (centre.x - (float) hw), (int) (centre.y - (float) hh));
        }
    }

    return result;
}

void SxCallOutBox::updatePosition (const juce::Rectangle<int>& newTargetArea,
                                   const juce::Rectangle<int>& newAvailableArea)
{
    if (verticalOnly)
        placeAgainst (newTargetArea, newAvailableArea, { below, above });
    else
        placeAgainst (newTargetArea, newAvailableArea, { below, rightOf, leftOf, above });
}

void SxCallOutBox::placeAgainst (const juce::Rectangle<int>& newTargetArea,
                                 const juce::Rectangle<int>& newAvailableArea, const juce::Array<Side>& sides)
{
    targetArea = newTargetArea;
    availableArea = newAvailableArea;
    // The content's size is read afresh here, so reposition() also adapts the box to a content
    // that has been resized.
    applyPlacement (choosePlacement (content.getLocalBounds(), targetArea, availableArea, sides));
}

void SxCallOutBox::reposition()
{
    updatePosition (targetArea, availableArea);
}

void SxCallOutBox::applyPlacement (const Placement& placement)
{
    // The tip and side are stored before setBounds(), because a size change calls resized(), which
    // already builds the outline from the tip. A mere move does not call it, hence the explicit
    // refresh afterwards.
    arrowTip = placement.arrowTip;
    side = placement.side;
    setBounds (placement.bounds);
    refreshOutline();
}

void SxCallOutBox::resized()
{
    content.setTopLeftPosition (borderSize, borderSize);
    refreshOutline();
}

void SxCallOutBox::refreshOutline()
{
    outline.clear();
    const float gap = 4.5f;
    // arrowTip is in the parent's coordinates, the path in the box's own: tip (220, 120) with the
    // box at (150, 116) becomes (70, 4).
    outline.addBubble (content.getBounds().toFloat().expanded (gap, gap), getLocalBounds().toFloat(),
                       arrowTip - getPosition().toFloat(), cornerSize, arrowSize * 0.7f);
    repaint();
}

void SxCallOutBox::inputAttemptWhenModal()
{
    // Set before hiding, because setVisible (false) calls back into the visibility handlers below,
    // which would otherwise dismiss again.
    dismissed = true;

    auto* app = GenericAppComponent::getInstance();
    // While a quit is requested the box stays on screen and keeps its client.
    if (app != nullptr && app->isQuitRequested())
        return;

    if (app != nullptr)
        app->dismissModalOverlay (this);

    setVisible (false);

    if (auto* told = client)
    {
        // Cleared before the call, so a dismissal repeated from inside the report finds nobody
        // left to tell.
        client = nullptr;
        told->controlChanged (this);
    }
}

bool SxCallOutBox::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        inputAttemptWhenModal();
        return true;
    }
    return false;
}

// Input let through here reaches the document view or its children without counting as a click
// outside, so the box stays open.
bool SxCallOutBox::canModalEventBeSentToComponent (const juce::Component* target)
{
    if (! passDocumentInput || target == nullptr)
        return false;

    auto* app = GenericAppComponent::getInstance();
    auto* document = app != nullptr ? app->getDocumentComponent() : nullptr;
    return document != nullptr && (target == document || document->isParentOf (target));
}

void SxCallOutBox::visibilityChanged()
{
    // The watcher reports only changes of isShowing(), which needs a window
    // on the desktop; the box's own hiding counts without one.
    if (! isVisible() && ! dismissed)
        inputAttemptWhenModal();
}

// Catches a hidden ancestor, where the box's own isVisible() remains true.
void SxCallOutBox::componentVisibilityChanged()
{
    if (! isShowing() && ! dismissed)
        inputAttemptWhenModal();
}

void SxCallOutBox::paint (juce::Graphics& g)
{
    // backgroundAlpha fades the fill only; the white edge keeps its own opacity.
    g.setColour (juce::Colour (58, 58, 58).withAlpha (backgroundAlpha));
    g.fillPath (outline);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.strokePath (outline, juce::PathStrokeType (2.0f));
}
