/*
 * Checks the preferences panel against the settings file: what it shows at the start, what each
 * change stores and what it passes on to the main component. build() makes a panel that reads the
 * main component's settings, so a test resets and rebuilds it to read again. onDisk() opens the
 * file through a separate reader, which proves that a value was saved and not merely held in
 * memory. The panel has to be destroyed before the main component it is a child of.
 */
#include "tests/kit/KitTestSupport.h"
#include "platform/AppPaths.h"
#include "ui/kit/buttons/SxCheckbox.h"
#include "ui/kit/buttons/SxCheckboxImageButton.h"
#include "ui/kit/controls/SxColorPicker.h"
#include "ui/kit/controls/SxLabelColorPicker.h"
#include "ui/kit/controls/SxPreferenceComponent.h"

using sx::test::KitTest;

namespace
{
class PreferencesTest : public KitTest
{
protected:
    void SetUp() override
    {
        // Before the stand-in main component opens its settings: none on disk.
        sx::AppPaths::userSettingsFile().deleteFile();
        KitTest::SetUp();
    }

    void TearDown() override
    {
        panel.reset();
        KitTest::TearDown();
    }

    void build()
    {
        panel = std::make_unique<SxPreferenceComponent>();
        panel->setName ("preferenceDialog");
        app->addAndMakeVisible (*panel);
        panel->setBounds (0, 0, 450, 235);
    }

    /** The settings as a fresh reader finds them on disk. */
    static std::unique_ptr<juce::PropertiesFile> onDisk()
    {
        // -1 turns off timed saving, and the tests only read through this object, so it has
        // nothing to write back. It loads the file when constructed, so a later save needs a new
        // reader.
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        return std::make_unique<juce::PropertiesFile> (sx::AppPaths::userSettingsFile(), options);
    }

    // Calls the handler directly with the inner box as sender, so the toggle and the save are done
    // when it returns and no pump is needed.
    static void click (SxCheckbox* box) { box->buttonClicked (box->getBox()); }

    std::unique_ptr<SxPreferenceComponent> panel;
};
} // namespace

TEST_F (PreferencesTest, WithoutSettingsImageLocationAndTooltipsAreOnAndTheColourIsClearWhite)
{
    build();
    EXPECT_TRUE (panel->getUseImageLocationCheckbox()->getToggleState());
    EXPECT_FALSE (panel->getUseSaveLocationCheckbox()->getToggleState());
    EXPECT_TRUE (panel->getShowTooltipsCheckbox()->getToggleState());
    // The word holds alpha in the lowest byte, then red, green and blue going up. That differs
    // from JUCE's own colour order, where alpha is the highest byte.
    EXPECT_EQ (panel->backgroundColour, 0xFFFFFF00u); // white, alpha 0
    EXPECT_TRUE (panel->getBackgroundColorChip()->getPicker()->showAlpha);
    EXPECT_EQ (panel->getBackgroundColorChip()->getPicker()->getColorWord(), 0xFFFFFF00u);
    EXPECT_FALSE (sx::AppPaths::userSettingsFile().existsAsFile()); // reading writes nothing

    EXPECT_EQ (panel->getUseImageLocationCheckbox()->getBounds(), juce::Rectangle<int> (25, 55, 180, 15));
    EXPECT_EQ (panel->getUseSaveLocationCheckbox()->getBounds(), juce::Rectangle<int> (25, 73, 180, 15));
    EXPECT_EQ (panel->getShowTooltipsCheckbox()->getBounds(), juce::Rectangle<int> (25, 100, 180, 15));
    EXPECT_EQ (panel->getBackgroundColorChip()->getBounds(), juce::Rectangle<int> (140, 52, 150, 35));
    EXPECT_EQ (panel->getRebuildButton()->getBounds(), juce::Rectangle<int> (128, 163, 193, 31));
    EXPECT_EQ (panel->getDoneButton()->getBounds(), juce::Rectangle<int> (179, 202, 92, 23));
    // A click on the checkbox's row beside the chip still reaches the checkbox.
    EXPECT_EQ (panel->getComponentAt (150, 60), panel->getUseImageLocationCheckbox()->getBox());
    EXPECT_EQ (panel->getComponentAt (270, 60), panel->getBackgroundColorChip()->getPicker());
    EXPECT_EQ (panel->getRebuildButton()->getTooltip(),
               "Click to rebuild the default presets, will not overwrite custom ones.");
}

TEST_F (PreferencesTest, ReadsStoredValues)
{
    // The values are set in memory on the main component's settings, so the panel must read that
    // object and not the file.
    auto* s = app->getUserSettings();
    s->setValue ("useImageLocation", false);
    s->setValue ("showToolTips", false);
    s->setValue ("backgroundColor.red", 10);
    s->setValue ("backgroundColor.green", 20);
    s->setValue ("backgroundColor.blue", 30);
    s->setValue ("backgroundColor.alpha", 40);
    build();
    EXPECT_FALSE (panel->getUseImageLocationCheckbox()->getToggleState());
    // Only useImageLocation was stored; the other checkbox starts as its opposite.
    EXPECT_TRUE (panel->getUseSaveLocationCheckbox()->getToggleState());
    EXPECT_FALSE (panel->getShowTooltipsCheckbox()->getToggleState());
    // The expected word is 0x1E140A28: blue 30, green 20, red 10, alpha 40.
    EXPECT_EQ (panel->backgroundColour, 40u | (10u << 8) | (20u << 16) | (30u << 24));

    // Out-of-range channels are held to a byte.
    s->setValue ("backgroundColor.red", 300);
    s->setValue ("backgroundColor.alpha", -5);
    panel.reset();
    build();
    EXPECT_EQ (panel->backgroundColour, 0u | (255u << 8) | (20u << 16) | (30u << 24));
}

TEST_F (PreferencesTest, EachChangeIsOnDiskAtOnce)
{
    build();
    auto* imageLocation = panel->getUseImageLocationCheckbox();
    auto* saveLocation = panel->getUseSaveLocationCheckbox();

    struct Step { SxCheckbox* clicked; bool imageTicked, saveTicked, stored; };
    // The stored value follows the box clicked last, not the ticks. Clicking the save box twice
    // leaves both boxes unticked but still stores false, and the final click on the image box
    // leaves both unticked with true stored.
    const Step steps[] = {
        { saveLocation, false, true, false },
        { imageLocation, true, false, true },
        { saveLocation, false, true, false },
        { saveLocation, false, false, false }, // unticking the ticked one still chooses it
        { imageLocation, true, false, true },
        { imageLocation, false, false, true },
    };
    int n = 0;
    for (const auto& step : steps)
    {
        click (step.clicked);
        EXPECT_EQ (imageLocation->getToggleState(), step.imageTicked) << "step " << n;
        EXPECT_EQ (saveLocation->getToggleState(), step.saveTicked) << "step " << n;
        EXPECT_EQ (app->getUseImageLocation(), step.stored) << "step " << n;
        auto disk = onDisk();
        ASSERT_TRUE (disk->containsKey ("useImageLocation")) << "step " << n;
        // The fallback is the opposite of the expected value, so a missing key cannot pass as a
        // correct one.
        EXPECT_EQ (disk->getBoolValue ("useImageLocation", ! step.stored), step.stored) << "step " << n;
        ++n;
    }

    // Tooltips: off removes the window and stores false, on brings it back.
    click (panel->getShowTooltipsCheckbox());
    EXPECT_FALSE (onDisk()->getBoolValue ("showToolTips", true));
    EXPECT_EQ (app->hideTooltipsCount, 1);
    EXPECT_EQ (app->showTooltipsCount, 0);
    click (panel->getShowTooltipsCheckbox());
    EXPECT_TRUE (onDisk()->getBoolValue ("showToolTips", false));
    EXPECT_EQ (app->showTooltipsCount, 1);

    // A colour from the chip: all four channels, each from its own byte.
    const juce::uint32 word = 0x80u | (0x11u << 8) | (0x22u << 16) | (0x33u << 24);
    auto* chip = panel->getBackgroundColorChip();
    chip->colorChanged (chip->getPicker(), word);
    EXPECT_EQ (panel->backgroundColour, word);
    auto disk = onDisk();
    // The fallback of -1 lies outside a byte's range and cannot be mistaken for a stored channel.
    EXPECT_EQ (disk->getIntValue ("backgroundColor.red", -1), 0x11);
    EXPECT_EQ (disk->getIntValue ("backgroundColor.green", -1), 0x22);
    EXPECT_EQ (disk->getIntValue ("backgroundColor.blue", -1), 0x33);
    EXPECT_EQ (disk->getIntValue ("backgroundColor.alpha", -1), 0x80);

    // A panel built afterwards reads it all back.
    panel.reset();
    build();
    // The steps ended with both boxes unticked and true stored, so the new panel shows the stored
    // choice and not the ticks the old one had.
    EXPECT_TRUE (panel->getUseImageLocationCheckbox()->getToggleState());
    EXPECT_FALSE (panel->getUseSaveLocationCheckbox()->getToggleState());
    EXPECT_TRUE (panel->getShowTooltipsCheckbox()->getToggleState());
    EXPECT_EQ (panel->backgroundColour, word);
}

TEST_F (PreferencesTest, RebuildAndDoneGoToTheMainComponent)
{
    build();
    panel->getRebuildButton()->triggerClick();
    pump (20);
    EXPECT_EQ (app->reinstallCount, 1);
    // Rebuilding has its own call on the main component and is not also passed on as a changed
    // control.
    EXPECT_TRUE (app->changedControlNames.isEmpty());

    panel->getDoneButton()->triggerClick();
    pump (20);
    ASSERT_EQ (app->changedControls.size(), 1);
    // The main component receives the button itself as the sender and recognises it by its name.
    EXPECT_EQ (app->changedControls[0], panel->getDoneButton());
    EXPECT_EQ (app->changedControlNames[0], "savePreferenceDoneButton");

    // Other senders write nothing but still save.
    sx::AppPaths::userSettingsFile().deleteFile();
    // The file was deleted just before, so its existence afterwards proves that this call saved.
    panel->controlChanged (panel->getDoneButton());
    EXPECT_TRUE (sx::AppPaths::userSettingsFile().existsAsFile());
    auto disk = onDisk();
    // Nothing was changed in this test, so the defaults the panel shows must not have been written
    // as if they had been chosen.
    EXPECT_FALSE (disk->containsKey ("useImageLocation"));
    EXPECT_FALSE (disk->containsKey ("showToolTips"));
    EXPECT_FALSE (disk->containsKey ("backgroundColor.red"));
}
