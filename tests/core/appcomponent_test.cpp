// The main-component hub as the kit and the layer stack see it, through the
// test double other tests use.
#include <gtest/gtest.h>

#include "platform/AppPaths.h"
#include "tests/support/TestAppComponent.h"
#include "tests/support/TestHome.h"

TEST (AppComponent, HubDefaultsAndInstance)
{
    // Needs every earlier component to be gone already. The inner scope then ends app's life, so
    // the last check can see the instance cleared again.
    EXPECT_EQ (GenericAppComponent::getInstance(), nullptr);
    {
        sx::test::TestAppComponent app;
        EXPECT_EQ (GenericAppComponent::getInstance(), &app);
        EXPECT_EQ (app.getApplicationName(), "Prismal Rimfold");
        EXPECT_EQ (app.getResourcePrefix(), "Prismal_Rimfold");
        EXPECT_EQ (app.getResourcePackOverride(), nullptr);
        // The qualified call skips any override in the test double and reaches the base class's
        // own default.
        EXPECT_EQ (app.GenericAppComponent::getSourceImage(), nullptr);
        EXPECT_EQ (app.getDataFolder(), sx::AppPaths::dataFolder());
        EXPECT_TRUE (app.getDataFolder().isDirectory());
        EXPECT_TRUE (app.getUseImageLocation());
        EXPECT_FALSE (app.isQuitRequested());
        app.setQuitRequested (true);
        EXPECT_TRUE (app.isQuitRequested());
        EXPECT_EQ (app.getTabSegmentController(), nullptr);
        EXPECT_EQ (app.getToolTabController(), nullptr);

        // The button is never added to app; the check is that its name alone arrives, exactly
        // once.
        juce::Component button;
        button.setName ("savePreferenceDoneButton");
        app.controlChanged (&button);
        EXPECT_EQ (app.changedControlNames, juce::StringArray ({ "savePreferenceDoneButton" }));
    }
    EXPECT_EQ (GenericAppComponent::getInstance(), nullptr);
}

TEST (AppComponent, ModalOverlayState)
{
    sx::test::TestAppComponent app;
    // Declared after app, so both are destroyed before it and detach themselves from a parent that
    // still exists.
    juce::Component first, second;
    app.addAndMakeVisible (first);
    app.addAndMakeVisible (second);

    // The alert flag follows the second argument of the latest call: true here, then false for
    // second.
    app.showModalOverlay (&first, true);
    EXPECT_TRUE (app.getAlertSoundFlag());
    // Passing false counts a component anywhere in the modal stack, not just the foremost one.
    EXPECT_TRUE (first.isCurrentlyModal (false));
    EXPECT_FALSE (first.hasKeyboardFocus (true));
    app.showModalOverlay (&second, false);
    EXPECT_FALSE (app.getAlertSoundFlag());

    // Another component still modal: state 0; the last one gone: state 1.
    app.dismissModalOverlay (&second);
    EXPECT_FALSE (second.isCurrentlyModal (false));
    EXPECT_FALSE (app.getAlertSoundFlag());
    app.dismissModalOverlay (&first);
    EXPECT_TRUE (app.getAlertSoundFlag());
    app.dismissModalOverlay (nullptr);
    EXPECT_TRUE (second.isVisible()); // neither hidden nor removed
    EXPECT_EQ (second.getParentComponent(), &app);
    EXPECT_EQ (app.shownOverlays.size(), 2);
    // The null dismissal is recorded as well: second, first and nullptr make three.
    EXPECT_EQ (app.dismissedOverlays.size(), 3);
}

TEST (AppComponent, UserSettingsLiveInTheDataFolder)
{
    sx::test::TestAppComponent app;
    auto* settings = app.getUserSettings();
    ASSERT_NE (settings, nullptr);
    EXPECT_EQ (settings, app.getUserSettings());
    settings->setValue ("showToolTips", false);
    ASSERT_TRUE (settings->saveIfNeeded());
    // The return value does not tell where the settings went, so the file itself is looked for,
    // and then its place under the tests' home directory.
    EXPECT_TRUE (sx::AppPaths::userSettingsFile().existsAsFile());
    EXPECT_TRUE (sx::AppPaths::userSettingsFile().isAChildOf (sx::test::home()));
}
