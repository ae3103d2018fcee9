/*
 * Captions collected by addSegment become buttons when buildSegments creates the strip inside one
 * holder: scroller, content, bar pictures, arrows and a button per caption. The component needs
 * its size before that call, because its height is read once and written into the children. A
 * click reaches buttonClicked, which either scrolls the strip or reads the segment's index from
 * the button's name, selects it and tells the callback. On a size change, resized chooses between
 * a centred strip without arrows and one that fills the space between them.
 */
#include "ui/kit/controls/SxScrollingSegmentController.h"

#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/buttons/SxSegmentCenterButton.h"
#include "ui/kit/buttons/SxSegmentLeftButton.h"
#include "ui/kit/buttons/SxSegmentRightButton.h"

namespace
{
SxImageComponent* addBarImage (juce::Component& holder, const char* picture, const juce::String& bounds)
{
    auto* c = new SxImageComponent (juce::String());
    c->setImage (SxKitArtwork::get (juce::String (picture) + ".png"), juce::RectanglePlacement::stretchToFit);
    sx::addAndMakeVisible (holder, c, -1);
    sx::setBounds (*c, bounds);
    return c;
}

juce::ImageButton* makeArrow (const juce::String& name, const juce::Image& image)
{
    auto* b = new juce::ImageButton (name);
    // The button keeps the size its bounds give it instead of taking the picture's, and the same
    // picture serves the normal, hover and pressed states.
    b->setImages (false, true, true, image, 1.0f, juce::Colours::transparentBlack, image, 1.0f,
                  juce::Colours::transparentBlack, image, 1.0f, juce::Colours::transparentBlack);
    return b;
}
} // namespace

SxScrollingSegmentController::SxScrollingSegmentController (bool isCentred) : centred (isCentred)
{
}

SxScrollingSegmentController::~SxScrollingSegmentController()
{
    deleteStrip();
}

void SxScrollingSegmentController::deleteStrip()
{
    // The whole strip goes, so no button pointer outlives its button.
    buttons.clear();
    selectedButton = nullptr;
    scroller = nullptr;
    content = nullptr;
    leftArrowButton = nullptr;
    rightArrowButton = nullptr;
    if (holder != nullptr)
    {
        // A juce::Component does not delete its children when it is destroyed, so they have to go
        // before the holder does.
        holder->deleteAllChildren();   // the scroller deletes the content and its buttons
        delete holder;
        holder = nullptr;
    }
}

void SxScrollingSegmentController::addSegment (const juce::String& caption)
{
    // Takes effect at the next buildSegments. Captions stay in the list, so a rebuild makes the
    // earlier segments again as well.
    captions.add (caption);
}

void SxScrollingSegmentController::buildSegments()
{
    // A rebuild starts from nothing: button pointers a caller kept from getButton dangle after
    // this, and the selection goes back to the first segment.
    deleteStrip();
    const int h = getHeight();
    const int n = captions.size();

    holder = new juce::Component();
    sx::addAndMakeVisible (*this, holder, -1);
    sx::setBounds (*holder, "0, 0, left + parent.width, top + parent.height");

    scroller = new SxScroller ("SxScrollingSegementControllerScroller");
    scroller->setComponentID ("PresetScrollerComponent");
    sx::addAndMakeVisible (*holder, scroller, -1);
    scroller->addMouseListener (this, true);
    scroller->setInterceptsMouseClicks (true, true);
    sx::setBounds (*scroller, "40, 0, left + parent.width-80, top + parent.height");
    scroller->setScrollBarsShown (false, true);
    scroller->setScrollBarThickness (0);
    scroller->horizontal = true;
    scroller->callback = this;
    // The bar pictures join the holder later and would otherwise lie over the segments.
    scroller->setAlwaysOnTop (true);

    content = new juce::Component();
    scroller->setViewedComponent (content, true);
    // Sized once, without a positioner: an expression on its own sides would
    // put the content back at 0 whenever the scroller moves it.
    content->setBounds (0, 0, segmentWidth * n, h);
    // The buttons cover the content and receive the mouse themselves. Listening to nested children
    // lets the scroller see a drag that begins on a button.
    content->addMouseListener (scroller, true);
    content->setVisible (true);

    addBarImage (*holder, "segmentBarTopLine", "1, 0, left + parent.width - 2, top + 2");
    addBarImage (*holder, "segmentBarBottomLine", "1, 0 + " + juce::String (h) + ", left + parent.width - 2, top + 2");
    addBarImage (*holder, "segmentBarBackground", "1, 0, left + parent.width - 2, top + " + juce::String (h));

    leftArrowButton = makeArrow ("leftArrowButton", SxKitArtwork::get ("segmentArrowLeft.png"));
    rightArrowButton = makeArrow ("rightArrowButton", SxKitArtwork::get ("segmentArrowRight.png"));
    sx::addAndMakeVisible (*holder, leftArrowButton, -1);
    sx::addAndMakeVisible (*holder, rightArrowButton, -1);
    sx::setBounds (*leftArrowButton, "0, 0, left + 30, top + " + juce::String (h));
    sx::setBounds (*rightArrowButton, "parent.width-30, 0, left + 30, top + " + juce::String (h));
    leftArrowButton->setVisible (false);
    rightArrowButton->setVisible (false);
    leftArrowButton->addListener (this);
    rightArrowButton->addListener (this);

    int x = 0;
    for (int i = 0; i < n; ++i)
    {
        SxSegmentButton* button = nullptr;
        // Three captions give a left, a centre and a right piece; a single caption gives a left
        // piece, since that test comes first. The button's name is its index in decimal, which
        // buttonClicked reads back, so the visible caption has to live in a separate label.
        if (i == 0)
            button = new SxSegmentLeftButton (juce::String (i));
        else if (i == n - 1)
            button = new SxSegmentRightButton (juce::String (i));
        else
            button = new SxSegmentCenterButton (juce::String (i));

        button->owner = this;
        sx::addAndMakeVisible (*content, button, -1);
        button->setBounds (x, 0, segmentWidth, h);
        button->addListener (this);
        button->toFront (false);
        buttons.push_back (button);

        auto* label = new juce::Label ("SxSegmentButtonsLabel", captions[i]);
        label->setFont (juce::Font (12.0f, juce::Font::plain));
        label->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
        sx::addAndMakeVisible (*button, label, -1);
        label->setSize (segmentWidth - 5, 23);
        label->setCentreRelative (0.5f, 0.5f);
        label->setJustificationType (juce::Justification::centred);
        // The label lies over the button, so it must let clicks through to it.
        label->setInterceptsMouseClicks (false, false);

        x += segmentWidth;
    }

    if (centred)
    {
        // Four segments of 50 make a total of 200: the scroller starts 100 left of the parent's
        // middle and is 200 wide.
        const double total = (double) ((int) buttons.size() * segmentWidth);
        sx::setBounds (*scroller, "(parent.width / 2) - " + sx::number (total / 2.0) + ", 0, left + " + sx::number (total)
                                      + ", top + parent.height");
    }

    // Without captions nothing is selected. The callback is not told of this first selection.
    if (! buttons.empty())
        select (buttons.front());
}

void SxScrollingSegmentController::resized()
{
    juce::Component::resized();
    // The component can be given a size before buildSegments has made the strip.
    if (content == nullptr || scroller == nullptr)
        return;

    const auto scrollerHeight = juce::String (scroller->getHeight());
    // The 60 is the room for two arrows of 30. With four segments of 50, a width of 300 leaves
    // 240, so the 200 of content is centred without arrows; a width of 250 leaves 190, so the
    // scroller goes between the arrows.
    if (content->getWidth() < getWidth() - 60)
    {
        leftArrowButton->setVisible (false);
        rightArrowButton->setVisible (false);
        sx::setBounds (*scroller, "(parent.width / 2) - (width / 2), 0, left + " + juce::String (content->getWidth())
                                      + ", top + " + scrollerHeight);
    }
    else
    {
        const int viewX = scroller->getViewPositionX();
        rightArrowButton->setVisible (viewX + scroller->getViewWidth() < content->getWidth());
        leftArrowButton->setVisible (viewX != 0);
        sx::setBounds (*scroller, "30, 0, left + parent.width-60, top + " + scrollerHeight);
    }
}

SxSegmentButton* SxScrollingSegmentController::getButton (int index) const
{
    // Gives null for a negative index or one past the last button, so callers must check.
    return juce::isPositiveAndBelow (index, (int) buttons.size()) ? buttons[(size_t) index] : nullptr;
}

int SxScrollingSegmentController::getSelectedIndex() const
{
    // The result is -1 while no button is selected, as before the strip is built.
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == selectedButton)
            return (int) i;
    return -1;
}

void SxScrollingSegmentController::select (SxSegmentButton* target)
{
    SxSegmentButton::moveSelection (selectedButton, target);
}

void SxScrollingSegmentController::setSelectedSegment (int index)
{
    select (getButton (index));
}

void SxScrollingSegmentController::setEnabled (bool shouldBeEnabled)
{
    clicksEnabled = shouldBeEnabled;
}

void SxScrollingSegmentController::buttonClicked (juce::Button* button)
{
    // While clicks are off the arrows do nothing either, since this test comes before they are
    // told apart from segments.
    if (! clicksEnabled || button == nullptr)
        return;

    // The arrows carry no index: they scroll the strip by one segment.
    if (button == leftArrowButton || button == rightArrowButton)
    {
        if (scroller != nullptr)
        {
            // From a view position of 100 the left arrow aims for 50 and the right arrow for 150,
            // with segments of 50.
            const int step = button == leftArrowButton ? -segmentWidth : segmentWidth;
            scroller->animateScrollTo ({ scroller->getViewPositionX() + step, 0 }, false, true);
        }
        return;
    }

    const int index = button->getName().getIntValue();
    // Selecting comes before the report. setSelectedSegment takes the same route but ends here,
    // without the callback.
    select (getButton (index));
    if (callback != nullptr)
        callback->segmentSelected (index, this);
}
