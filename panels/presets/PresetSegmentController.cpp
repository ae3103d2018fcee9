/*
 * Builds a row of image tabs inside a transparent container, keeps one of them drawn as selected
 * and reports clicks on the others to a callback. The component needs its height before tabs are
 * added, because each call to add one reads it, and the tabs must all be there before the single
 * layout pass. Layout names each button with its index, and a click turns that name back into the
 * index. The selected tab shows its pressed image in every state, so its real images are held
 * aside until the next selection puts them back.
 */
#include "panels/presets/PresetSegmentController.h"

#include "ui/kit/base/ColorComponent.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxFonts.h"

PresetSegmentController::PresetSegmentController (int centredToUse) : centred (centredToUse != 0) {}

PresetSegmentController::~PresetSegmentController()
{
    // Captions sit inside the tabs and the tabs inside the container: free
    // them innermost first.
    captionLabels.clear();
    // The array owns the tabs before and after layout; buttons and selectedButton are plain
    // pointers to them and must not be used from here on.
    ownedButtons.clear();
    container.reset();
}

juce::Font PresetSegmentController::captionFont() { return juce::Font (SxFonts::getRegular()).withHeight (14.0f); }

void PresetSegmentController::setTabImages (juce::ImageButton* b, const juce::Image& normal, const juce::Image& over,
                                            const juce::Image& down)
{
    // Images stretch to whatever bounds the button has, without keeping proportions. The last
    // argument is the hit-test threshold: the mouse misses the tab where its image is less than
    // half opaque.
    b->setImages (false, true, false, normal, 1.0f, juce::Colours::transparentBlack, over, 1.0f,
                  juce::Colours::transparentBlack, down, 1.0f, juce::Colours::transparentBlack, 0.5f);
}

void PresetSegmentController::addSegment (const juce::Image& normal, const juce::Image& over, const juce::Image& down,
                                          const juce::String& caption)
{
    auto* b = ownedButtons.add (new juce::ImageButton ("newButton"));
    setTabImages (b, normal, over, down);
    buttons.add (b);
    captions.add (caption);
    // Half the first tab's image width serves all tabs: a 120-pixel image gives 60.
    defaultSegmentWidth = buttons[0]->getNormalImage().getWidth() / 2;
    segmentHeight = getHeight();
}

void PresetSegmentController::layoutSegments()
{
    const auto font = captionFont();
    widths.clearQuick();
    for (int i = 0; i < buttons.size(); ++i)
    {
        // The default is a minimum. With fitToText, a default of 100 and an 80-pixel caption give
        // max(100, 80 + 32) = 112, while a 50-pixel caption leaves 100.
        int w = defaultSegmentWidth;
        if (fitToText)
            w = juce::jmax (w, font.getStringWidth (captions[i]) + captionPadding);
        widths.add (w);
    }

    const auto total = juce::String (getTotalWidth());
    container = std::make_unique<ColorComponent>();
    container->colour = juce::Colours::transparentBlack;
    sx::addAndMakeVisible (*this, container.get(), -1);
    sx::setBounds (*container, "0, 0, left + " + total + ", top + parent.height");

    int x = 0;
    for (int i = 0; i < buttons.size(); ++i)
    {
        auto* b = buttons[i];
        // buttonClicked reads the index back from this name, so it must stay a plain decimal
        // number.
        b->setName (juce::String (i));
        b->setBounds (x, 0, widths[i], segmentHeight);
        b->addListener (this);
        sx::addAndMakeVisible (*container, b, -1);
        b->toFront (false);

        auto* label = captionLabels.add (new juce::Label ("SxTiledButtonsLabel", captions[i]));
        label->setComponentID ("SxTiledButtonsLabel");
        label->setFont (font);
        label->setColour (juce::Label::textColourId, unselectedCaptionColour);
        sx::addAndMakeVisible (*b, label, -1);
        // On a 100-pixel tab the 190-pixel label hangs over by 45 on both sides, which keeps its
        // text centred.
        label->setSize (juce::jmax (190, widths[i]), 23);
        label->setCentreRelative (0.5f, 0.5f);
        label->setJustificationType (juce::Justification::centred);
        // Without this the label would take the clicks meant for the tab beneath it.
        label->setInterceptsMouseClicks (false, false);
        x += widths[i];
    }

    // Widths of 100, 112 and 100 total 312, so in a 400-pixel parent the row starts at 44.
    if (centred)
        sx::setBounds (*container, "(parent.width - " + total + ") / 2, 0, left + " + total + ", top + parent.height");

    selectSegment (0);
}

juce::Label* PresetSegmentController::getCaption (int index) const
{
    // The label is found among the tab's children by its ID. Before layout there is none, and the
    // result is null, as it is for an index out of range.
    if (auto* b = buttons[index])
        for (auto* c : b->getChildren())
            if (c->getComponentID() == "SxTiledButtonsLabel")
                return dynamic_cast<juce::Label*> (c);
    return nullptr;
}

void PresetSegmentController::selectSegment (int index)
{
    auto* b = buttons[index];
    if (b == nullptr)
        return;

    // The old tab is restored before the saved images are overwritten. Selecting the current tab
    // again therefore saves its real images, not the pressed one it was showing.
    if (auto* previous = selectedButton)
    {
        setTabImages (previous, savedNormalImage, savedOverImage, savedDownImage);
        previous->addListener (this);
        if (auto* label = getCaption (buttons.indexOf (previous)))
            label->setColour (juce::Label::textColourId, unselectedCaptionColour);
    }

    // A missing hover image falls back to the normal one, and a missing pressed image to the hover
    // one.
    savedNormalImage = b->getNormalImage();
    savedOverImage = b->getOverImage().isValid() ? b->getOverImage() : savedNormalImage;
    savedDownImage = b->getDownImage().isValid() ? b->getDownImage() : savedOverImage;
    setTabImages (b, savedDownImage, savedDownImage, savedDownImage);
    if (auto* label = getCaption (index))
        label->setColour (juce::Label::textColourId, selectedCaptionColour);
    b->removeListener (this);
    selectedButton = b;
}

int PresetSegmentController::getSegmentWidth (int index) const
{
    // Before layout widths is empty, so offsets and totals are multiples of the default width.
    return juce::isPositiveAndBelow (index, widths.size()) ? widths[index] : defaultSegmentWidth;
}

int PresetSegmentController::getSegmentOffset (int count) const
{
    int x = 0;
    for (int i = 0; i < count; ++i)
        x += getSegmentWidth (i);
    return x;
}

int PresetSegmentController::getTotalWidth() const { return getSegmentOffset (buttons.size()); }

int PresetSegmentController::getMaxSegmentWidth() const
{
    int m = defaultSegmentWidth;
    for (int w : widths)
        m = juce::jmax (m, w);
    return m;
}

void PresetSegmentController::buttonClicked (juce::Button* button)
{
    // The selected tab has no listener; a direct call for it is ignored too.
    if (! enabled || button == nullptr || button == selectedButton)
        return;
    const auto name = button->getName();
    // getIntValue would read a non-numeric name as 0 and select the first tab; the empty test is
    // needed because containsOnly accepts an empty string.
    if (! name.containsOnly ("0123456789") || name.isEmpty())
        return;
    const int index = name.getIntValue();
    if (! juce::isPositiveAndBelow (index, buttons.size()))
        return;
    // Selecting first means the callback already sees the new tab as selected.
    selectSegment (index);
    if (callback != nullptr)
        callback->segmentClicked (index, this, button);
}

void PresetSegmentController::enablementChanged() { enabled = isEnabled(); }
