// The real program with presets and projects: a project given at launch shows
// its look, and a preset named through the keyboard is written.
#include "core/ProjectFile.h"
#include "core/SxImageRgbaBytes.h"
#include "effects/support/AdjustImageEffect.h"
#include "layers/LayerManager.h"
#include "layers/StaticImageLayer.h"
#include "panels/presets/PresetFolderTree.h"
#include "tests/support/AppDriver.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
using sx::test::AppDriver;

// The arguments run alpha, red, green, blue. One flat colour lets a single pixel of the rendered
// stack tell the look of the whole picture.
constexpr uint32_t photoColour = sx::makePixelWord (255, 40, 90, 160);

/** The stack of the test project: the photo and one brightening adjustment. */
SxPropertySet projectStack (SxImageRgbaBytes& photo, SxImageRgbaBytes** rendered)
{
    LayerManager stack;
    auto* photoLayer = new StaticImageLayer();
    photoLayer->sourceImage = &photo;
    stack.appendLayer (photoLayer);
    auto* adjust = new AdjustImageEffect();
    SxPropertySet parameters;
    // The effect's own values fill the set first, so the changes below touch single keys and
    // loadParameters still gets a full set.
    adjust->saveParameters (parameters, nullptr, 0);
    for (const char* key : { "contrast", "saturation", "prismal", "sharpness" })
        parameters.setValue (key, "0");
    parameters.setValue ("brightness", "0.35");
    adjust->loadParameters (parameters, nullptr, 0);
    adjust->setSourceImage (&photo, false);
    stack.appendLayer (adjust);
    SxPropertySet state;
    stack.saveState (state, nullptr);
    // The same stack rendered here, to compare with the screen.
    *rendered = SxImageRgbaBytes::duplicate (stack.render (nullptr, false, false));
    return state;
}

// Counts pixels whose red, green and blue each differ from c by at most the tolerance; alpha is
// ignored. Only every second column and row is read, so a count of 20000 stands for about 80000
// screen pixels.
int countNear (const juce::Image& shot, juce::Colour c, int tolerance)
{
    int n = 0;
    for (int y = 0; y < shot.getHeight(); y += 2)
        for (int x = 0; x < shot.getWidth(); x += 2)
        {
            const auto p = shot.getPixelAt (x, y);
            n += std::abs (p.getRed() - c.getRed()) <= tolerance && std::abs (p.getGreen() - c.getGreen()) <= tolerance
                         && std::abs (p.getBlue() - c.getBlue()) <= tolerance
                     ? 1
                     : 0;
        }
    return n;
}
} // namespace

TEST (AppDriver, AProjectGivenAtLaunchShowsItsLookAndAPresetNamedByKeyboardIsWritten)
{
    AppDriver app (juce::File (PRISMAL_APP_BINARY));
    SxImageRgbaBytes photo (900, 600);
    photo.fill (photoColour);
    SxImageRgbaBytes* rendered = nullptr;
    const auto state = projectStack (photo, &rendered);
    ASSERT_NE (rendered, nullptr);
    const auto look = sx::colourFromWord (rendered->getPixel (450, 300));
    rendered->decRef();
    const auto plain = sx::colourFromWord (photoColour);
    // A sum above 40 means that at least one channel differs by 14 or more. The counts below
    // accept 6 either way, so no pixel can count as both look and plain photo.
    ASSERT_GT (std::abs (look.getRed() - plain.getRed()) + std::abs (look.getGreen() - plain.getGreen())
                   + std::abs (look.getBlue() - plain.getBlue()),
               40)
        << look.toDisplayString (true);

    const auto project = app.getHome().getChildFile ("my projects/Bright.khp");
    project.getParentDirectory().createDirectory();
    ASSERT_TRUE (ProjectFile::write (project, state, photo, 300.0, 300.0, nullptr));
    ASSERT_TRUE (app.start ({ project.getFullPathName() }, true)) << app.readLog();
    ASSERT_TRUE (app.waitForLog ("Render Complete")) << app.readLog();

    // Most of the picture shows the adjusted colour, none the plain photo.
    bool shown = false;
    int nearLook = 0, nearPhoto = 0;
    for (int attempt = 0; attempt < 200 && ! shown; ++attempt)
    {
        // The log line tells of a finished render, not of a painted window, so screenshots are
        // taken until one fits, with 100 ms between tries.
        const auto shot = juce::ImageFileFormat::loadFrom (app.screenshot ("project"));
        if (shot.isValid())
        {
            nearLook = countNear (shot, look, 6);
            nearPhoto = countNear (shot, sx::colourFromWord (photoColour), 6);
            shown = nearLook > 20000 && nearPhoto < 100;
        }
        if (! shown)
            juce::Thread::sleep (100);
    }
    EXPECT_TRUE (shown) << nearLook << " " << nearPhoto << "\n" << app.readLog();
    EXPECT_EQ (AppDriver::settingValue (app.getSettingsFile(), "ImagePath"), project.getFullPathName());

    // Ctrl+Shift+S, a name, Return: the preset lands in the folder of the first tab.
    juce::String window;
    // The anchors make the whole title match. The search prints one window id per line, and the
    // first is used for the keys.
    app.runOnDisplay ({ "xdotool", "search", "--name", "^Prismal Rimfold$" }, &window);
    window = window.trim().upToFirstOccurrenceOf ("\n", false, false);
    const auto tabs = PresetFolderTree::listSubfolders (app.getDataFolder().getChildFile ("EffectPresets"));
    ASSERT_FALSE (tabs.isEmpty());
    const auto preset = tabs.getFirst().getChildFile ("Keyed Look.pre");
    // Keys sent too early can be lost, so the whole entry is repeated up to five times, each
    // waiting about 5 s for the file.
    for (int attempt = 0; attempt < 5 && ! preset.existsAsFile(); ++attempt)
    {
        app.runOnDisplay ({ "xdotool", "key", "--window", window, "ctrl+shift+s" });
        juce::Thread::sleep (1000); // the dialog slides in
        app.runOnDisplay ({ "xdotool", "type", "--window", window, "Keyed Look" });
        app.runOnDisplay ({ "xdotool", "key", "--window", window, "Return" });
        for (int wait = 0; wait < 50 && ! preset.existsAsFile(); ++wait)
            juce::Thread::sleep (100);
    }
    ASSERT_TRUE (preset.existsAsFile()) << app.readLog();
    SxPropertySet read;
    juce::FileInputStream in (preset);
    char tag[4] = {};
    in.read (tag, 4);
    // The tag has no terminating zero, so four bytes are compared. A shorter file leaves zeros in
    // the array and fails here.
    EXPECT_EQ (std::memcmp (tag, "VER3", 4), 0);
}
