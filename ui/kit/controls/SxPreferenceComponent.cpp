/*
 * Shows the user's preferences and stores each change as it is made. The constructor reads the
 * settings file, with defaults when there is none, and sets the controls to match. Checkboxes and
 * the colour chip report to controlChanged, which updates the settings, saves them and repaints
 * the app; the two push buttons go to buttonClicked, which hands the work to the app. Senders are
 * mostly told apart by component name, so those names are part of the logic.
 */
#include "ui/kit/controls/SxPreferenceComponent.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/buttons/SxCheckbox.h"
#include "ui/kit/base/SxColorComponent.h"
#include "ui/kit/controls/SxColorPicker.h"
#include "ui/kit/buttons/SxImageButton.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/controls/SxLabelColorPicker.h"
#include "ui/kit/buttons/SxThreeImageButton.h"

namespace
{
// Null when there is no app object, and possibly null with one, so each caller checks the result.
juce::PropertiesFile* settings()
{
    auto* app = GenericAppComponent::getInstance();
    return app != nullptr ? app->getUserSettings() : nullptr;
}

int readChannel (juce::PropertiesFile* s, const char* key, int fallback)
{
    // The limit also covers hand-edited files: 300 becomes 255 and -5 becomes 0, so a channel
    // cannot spill into its neighbour when packed.
    return juce::jlimit (0, 255, s != nullptr ? s->getIntValue (key, fallback) : fallback);
}

juce::Label* makeLabel (const juce::String& name, const juce::String& text)
{
    auto* label = new juce::Label (name, text);
    label->setFont (juce::Font (12.0f));
    label->setColour (juce::Label::textColourId, juce::Colour (250, 250, 250));
    label->setSize (190, 23);
    return label;
}
} // namespace

SxPreferenceComponent::SxPreferenceComponent()
{
    auto* rim = new SxColorComponent();
    rim->setColour (0x2D2D2DFF);
    addAndMakeVisible (rim, -1);
    rim->setBounds ("0, 0, left + parent.width, top + parent.height");

    auto* body = new SxColorComponent();
    body->setColour (0x414141FF);
    addAndMakeVisible (body, -1);
    // The body covers all but 4 pixels at the left, right and bottom, where the rim behind it
    // shows; at the top they are flush.
    body->setBounds ("4, 0, left + parent.width - 8, top + parent.height - 4");

    auto* heading = makeLabel ("SxPreferenceComponentLabel", "Save Info:");
    addAndMakeVisible (heading, -1);
    sx::setBounds (*heading, "5, 30, left + 190, top + 23");
    heading->setJustificationType (juce::Justification::left);

    auto* s = settings();
    // Image location is the default both without a settings file and without the key. Exactly one
    // box of the pair is ticked below.
    const bool useImageLocation = s == nullptr || s->getBoolValue ("useImageLocation", true);

    useImageLocationCheckbox = new SxCheckbox ("useImageLocationCheckbox", "Use Image Location", this);
    addAndMakeVisible (useImageLocationCheckbox, -1);
    useImageLocationCheckbox->setBounds (25, 55, 180, 15);

    useSaveLocationCheckbox = new SxCheckbox ("useSaveLocationCheckbox", "Last Saved Location", this);
    addAndMakeVisible (useSaveLocationCheckbox, -1);
    useSaveLocationCheckbox->setBounds (25, 73, 180, 15);

    (useImageLocation ? useImageLocationCheckbox : useSaveLocationCheckbox)->setToggleState (true);

    showTooltipsCheckbox = new SxCheckbox ("showTooltips", "Show Tooltips", this);
    addAndMakeVisible (showTooltipsCheckbox, -1);
    showTooltipsCheckbox->setBounds (25, 100, 180, 15);
    showTooltipsCheckbox->setToggleState (s == nullptr || s->getBoolValue ("showToolTips", true));

    const auto red = (juce::uint32) readChannel (s, "backgroundColor.red", 255);
    const auto green = (juce::uint32) readChannel (s, "backgroundColor.green", 255);
    const auto blue = (juce::uint32) readChannel (s, "backgroundColor.blue", 255);
    const auto alpha = (juce::uint32) readChannel (s, "backgroundColor.alpha", 0);
    // Alpha is the lowest byte, then red, green and blue: red 0x11, green 0x22, blue 0x33 and
    // alpha 0x44 give 0x33221144. With nothing stored the word is 0xFFFFFF00. The channels are
    // unsigned because 255 << 24 does not fit a signed int.
    backgroundColour = alpha | (red << 8) | (green << 16) | (blue << 24);

    // The chip keeps the address of backgroundColour and edits it in place, so the word is filled
    // in first.
    backgroundColorChip = new SxLabelColorPicker ("backgroundColorChip", "Background Color", &backgroundColour, false);
    backgroundColorChip->getPicker()->setShowAlpha (true);
    // The row's constructor gave it bounds relative to its parent; dropping the positioner lets
    // the fixed bounds below stand.
    sx::setPositioner (*backgroundColorChip, nullptr);
    // Reaches 30 pixels further left than the chip needs, so the bundled
    // font's wider caption is not cut by the row's own edge; the chip stays put.
    backgroundColorChip->setBounds (140, 52, 150, 35);
    // Only the chip itself takes clicks; the row overlaps the checkboxes' captions.
    backgroundColorChip->setInterceptsMouseClicks (false, true);
    addAndMakeVisible (backgroundColorChip, -1);
    backgroundColorChip->owner = this;
    backgroundColorChip->updateComponent();

    const auto rebuildImage = SxKitArtwork::get ("rebuildButton.png");
    const auto rebuildPressed = SxKitArtwork::get ("rebuildButtonPressed.png");
    // The artwork is shown at half its pixel size.
    const int rebuildWidth = rebuildImage.getWidth() / 2, rebuildHeight = rebuildImage.getHeight() / 2;
    auto* rebuild = new SxImageButton ("rebuildButton");
    rebuildButton = rebuild;
    addAndMakeVisible (rebuild, -1);
    rebuild->setSize (rebuildWidth, rebuildHeight);
    const auto none = juce::Colours::transparentBlack;
    rebuild->setImages (false, true, true, rebuildImage, 0.9f, none, rebuildImage, 1.0f, none, rebuildPressed, 1.0f,
                        none, 0.0f);
    sx::setBounds (*rebuild, "(parent.width / 2) - (width / 2), parent.height - 72, left + "
                                 + juce::String (rebuildWidth) + ", top + " + juce::String (rebuildHeight));
    rebuild->setTooltip ("Click to rebuild the default presets, will not overwrite custom ones.");
    rebuild->addListener (this);

    auto* rebuildLabel = makeLabel ("rebuildLabel", "Rebuild Default Presets");
    rebuild->addAndMakeVisible (rebuildLabel);
    // Worked out once from the button's present size, so it must follow both the setSize and the
    // adding above. In a 200 x 40 button the caption's centre lands at 100, 18.
    rebuildLabel->setCentreRelative (0.5f, 0.45f);
    rebuildLabel->setJustificationType (juce::Justification::centred);
    rebuildLabel->setInterceptsMouseClicks (false, false);

    doneButton = new SxThreeImageButton ("savePreferenceDoneButton", "Done", 0);
    addAndMakeVisible (doneButton, -1);
    sx::setBounds (*doneButton, "(parent.width / 2) - (width / 2), parent.height - 33, left + 92, top + 23");
    doneButton->addListener (this);
}

SxPreferenceComponent::~SxPreferenceComponent()
{
    // Done here, while backgroundColour still exists, because the chip holds a pointer to it.
    deleteAllChildren();
}

void SxPreferenceComponent::controlChanged (juce::Component* sender)
{
    auto* app = GenericAppComponent::getInstance();
    auto* s = settings();

    // The component is named "showTooltips" but the settings key is "showToolTips"; the two
    // spellings are not interchangeable.
    if (sender != nullptr && sender->getName() == "showTooltips")
    {
        if (s != nullptr)
        {
            s->setValue ("showToolTips", showTooltipsCheckbox->getToggleState());
            if (app != nullptr)
            {
                // Reads back the value just stored, so the app follows the settings rather than
                // the checkbox.
                if (s->getBoolValue ("showToolTips", true))
                    app->showTooltips();
                else
                    app->hideTooltips();
            }
        }
    }
    else if (sender == useImageLocationCheckbox || sender == useSaveLocationCheckbox)
    {
        // A radio pair; a click that unticks the ticked one still counts as
        // choosing it, so both may end up unticked.
        const bool imageLocation = sender == useImageLocationCheckbox;
        (imageLocation ? useSaveLocationCheckbox : useImageLocationCheckbox)->setToggleState (false);
        if (app != nullptr)
            app->setUseImageLocation (imageLocation);
        if (s != nullptr)
            s->setValue ("useImageLocation", imageLocation);
    }
    else if (sender != nullptr && sender->getName() == "backgroundColorChip")
    {
        if (s != nullptr)
        {
            // The chip wrote backgroundColour before calling, so the new word is split here by the
            // constructor's byte order: 0x33221144 gives red 0x11, blue 0x33, green 0x22 and alpha
            // 0x44.
            s->setValue ("backgroundColor.red", (int) ((backgroundColour >> 8) & 0xFF));
            s->setValue ("backgroundColor.blue", (int) ((backgroundColour >> 24) & 0xFF));
            s->setValue ("backgroundColor.green", (int) ((backgroundColour >> 16) & 0xFF));
            s->setValue ("backgroundColor.alpha", (int) (backgroundColour & 0xFF));
        }
    }

    // Reached from every branch, so each change is on its way to disk at once and Done has nothing
    // left to store.
    if (s != nullptr)
        s->save();
    if (app != nullptr)
        app->repaint();
}

void SxPreferenceComponent::buttonClicked (juce::Button* button)
{
    auto* app = GenericAppComponent::getInstance();
    if (button == nullptr || app == nullptr)
        return;

    // The app gets the button itself as sender; this panel does not close itself.
    if (button->getName() == "savePreferenceDoneButton")
        app->controlChanged (button);
    else if (button->getName() == "rebuildButton")
        app->reinstallBuiltInPresets();
}
