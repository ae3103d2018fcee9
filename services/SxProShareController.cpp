/*
 * Lays out the share menu from top to bottom and reports choices to the callback. buildList
 * creates the scroller and its content and must run before additions that are to be seen: until
 * then addSection and addItem only record what they are given. Each addition is placed at the
 * running position, moves it on and resizes the content. clearItems takes everything down and
 * restores the starting values; it must run before another buildList, which overwrites both
 * pointers.
 */
#include "services/SxProShareController.h"

#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/layout/SxScroller.h"

namespace
{
const juce::Colour textColour (250, 250, 250);

juce::Label* makeLabel (const juce::String& text, float fontHeight)
{
    auto* label = new juce::Label ("SxShareDialogButtonLabel", text);
    label->setFont (juce::Font (fontHeight));
    label->setColour (juce::Label::textColourId, textColour);
    label->setJustificationType (juce::Justification::centredLeft);
    // Clicks pass through the label to the row beneath, which is the part that listens for them.
    label->setInterceptsMouseClicks (false, false);
    return label;
}
} // namespace

SxProShareController::SxProShareController (SxProShareDialogCallback* owner) : callback (owner)
{
    setOpaque (true);
}

SxProShareController::~SxProShareController()
{
    // A queued update must not reach an object being destroyed. The clearItems call that follows
    // runs this class's version even when a derived class overrides it.
    cancelPendingUpdate();
    clearItems();
}

juce::Image SxProShareController::defaultIcon()
{
    // Drawn on the first call and then shared: copies of a juce::Image refer to the same pixels,
    // so callers must not paint into the result.
    static const juce::Image icon = [] {
        juce::Image img (juce::Image::ARGB, 57, 57, true);
        juce::Graphics g (img);
        g.setColour (juce::Colour (0xff5a5a5a));
        g.fillRoundedRectangle (2.0f, 2.0f, 53.0f, 53.0f, 10.0f);
        return img;
    }();
    return icon;
}

juce::Image SxProShareController::highlightImage()
{
    static const juce::Image img = [] {
        juce::Image i (juce::Image::ARGB, 516, 72, true);
        juce::Graphics g (i);
        g.setColour (juce::Colour (0x40ffffff));
        g.fillRoundedRectangle (0.0f, 0.0f, 516.0f, 72.0f, 12.0f);
        return i;
    }();
    return img;
}

juce::Image SxProShareController::separatorImage()
{
    static const juce::Image img = [] {
        juce::Image i (juce::Image::ARGB, 294, 2, true);
        i.clear (i.getBounds(), juce::Colour (0x50ffffff));
        return i;
    }();
    return img;
}

int SxProShareController::contentWidth() const
{
    return content != nullptr ? content->getWidth() : getWidth();
}

void SxProShareController::resizeContent()
{
    // The 5 extra pixels match the threshold in updateScrollBar. At position 53 the content is 58
    // high, and a list 53 high gets no bar; at position 500 in a list capped at 450 the difference
    // is 55 and the bar appears.
    if (content != nullptr && scroller != nullptr)
        content->setSize (scroller->getWidth(), position + 5);
    updateScrollBar();
}

void SxProShareController::updateScrollBar()
{
    // The list is sized to the running position, the content 5 pixels more:
    // a bar (which stays on screen here) only for rows that are really hidden.
    if (content != nullptr && scroller != nullptr)
        scroller->setScrollBarsShown (content->getHeight() - scroller->getHeight() > 5, false);
}

void SxProShareController::addSeparator (int x, int y, int width)
{
    if (content == nullptr)
        return;
    auto* line = new juce::ImageComponent ("separator");
    line->setImage (separatorImage(), juce::RectanglePlacement::stretchToFit);
    line->setInterceptsMouseClicks (false, false);
    line->setBounds (x, y, width, 1);
    content->addAndMakeVisible (line, -1);
}

void SxProShareController::buildList()
{
    built = true;
    setOpaque (false);
    scroller = new SxScroller ("SxProShareControllerScroller");
    scroller->setComponentID ("scrollerComponent");
    scroller->horizontal = false;
    scroller->setScrollBarsShown (true, false);
    scroller->setScrollBarThickness (10);
    scroller->setBounds (getLocalBounds());
    addAndMakeVisible (scroller, -1);

    content = new SxColorComponent();
    content->setOpaque (false);
    content->setColour (0xffffff00u);
    content->setSize (scroller->getWidth(), position + 5);
    scroller->setViewedComponent (content, true);

    setWantsKeyboardFocus (true);
    // Focus can be taken only while on screen; if the menu is shown later, parentHierarchyChanged
    // takes it.
    if (isShowing())
        grabKeyboardFocus();
}

void SxProShareController::addSection (const juce::String& title)
{
    // Recorded even when no list is built, so rows reflects the additions with or without
    // components.
    rows.push_back ({ title, -1 });
    if (content == nullptr)
        return;
    // position and gap both start at 8, so equality means that nothing has been added yet and the
    // first heading needs no space above it. The two starting values must stay equal for this test
    // to work.
    if (position != gap)
        position += 15;
    auto* label = makeLabel (title, 18.0f);
    label->setBounds (leftMargin - 15, position - 10, 260, 20);
    content->addAndMakeVisible (label, -1);
    position += 10;
    addSeparator (10, position, contentWidth() - 20);
    position += 5;
    resizeContent();
}

void SxProShareController::addItem (const juce::String& name, const juce::Image& icon, int itemId)
{
    rows.push_back ({ name, itemId });
    items.push_back (std::make_unique<ProShareObject> (ProShareObject { name, icon, itemId }));
    if (content == nullptr)
        return;

    // The button's name carries the item id as text, and buttonClicked turns it back into a
    // number.
    auto* row = new SxImageButton (juce::String (itemId));
    row->setBounds (leftMargin, position, contentWidth() - 2 * leftMargin, rowHeight);
    const auto highlight = highlightImage();
    // One image serves all three states by opacity: unseen at rest (0.0), 0.9 under the mouse and
    // 1.0 when pressed. It is stretched to the row, whose own size stays as set above.
    row->setImages (false, true, false, highlight, 0.0f, {}, highlight, 0.9f, {}, highlight, 1.0f, {});
    row->addListener (this);

    auto* image = new juce::ImageComponent ("icon");
    image->setImage (icon.isValid() ? icon : defaultIcon(), juce::RectanglePlacement::stretchToFit);
    image->setInterceptsMouseClicks (false, false);
    image->setBounds (5, 2, rowHeight - 4, rowHeight - 4);
    row->addAndMakeVisible (image);
    auto* label = makeLabel (name, 14.0f);
    // With rows 32 high the icon is 28 pixels square and ends at x = 33, so the name starts at 36.
    label->setBounds (image->getRight() + 3, 7, 190, 20);
    row->addAndMakeVisible (label);
    content->addAndMakeVisible (row, -1);

    addSeparator (leftMargin + 3, position + rowHeight + 5, contentWidth() - leftMargin - 13);
    // The first row in an empty list starts at 8 and its line lies at 45 (8 + 32 + 5); the next
    // addition then starts at 53.
    position += rowHeight + gap + 5;
    resizeContent();
}

void SxProShareController::buttonClicked (juce::Button* button)
{
    if (button == nullptr || callback == nullptr)
        return;
    // This name has to be tested first, since it holds no number and would otherwise be reported
    // as item 0.
    if (button->getName() == "closeImage")
        callback->closeShareDialog();
    else
        callback->shareItemChosen (button->getName().getIntValue());
}

void SxProShareController::choose (int itemId)
{
    if (callback != nullptr)
        callback->shareItemChosen (itemId);
}

bool SxProShareController::keyPressed (const juce::KeyPress& key)
{
    // Other keys are reported as unused, so that they go on to the parent components.
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (callback != nullptr)
        callback->closeShareDialog();
    return true;
}

void SxProShareController::parentHierarchyChanged()
{
    if (isVisible() && getAlpha() > 0.0f && isShowing())
        grabKeyboardFocus();
}

void SxProShareController::resized()
{
    if (scroller != nullptr)
        scroller->setBounds (getLocalBounds());
    // Comes after the scroller's new bounds, because the test compares the content with the
    // scroller's current height.
    updateScrollBar();
}

void SxProShareController::clearItems()
{
    setOpaque (true);
    setWantsKeyboardFocus (false);
    items.clear();
    rows.clear();
    if (scroller != nullptr)
    {
        // The order matters: the scroller leaves this component first, then the content's children
        // are deleted while the content still exists, and deleting the scroller takes the content
        // with it.
        removeChildComponent (scroller);
        if (content != nullptr)
            content->deleteAllChildren();
        delete scroller; // deletes the content it views
    }
    // Null is what the other methods test to see that no list is built, so both pointers must be
    // reset once their objects are gone.
    scroller = nullptr;
    content = nullptr;
    rowHeight = 32;
    gap = 8;
    leftMargin = 20;
    position = 8;
    built = false;
}
