/*
 * Builds the main component, sizes and shows the window around it, and sorts the text of an open
 * request into project, photo, folder or nothing. The constructor's order matters: settings are
 * loaded before the UI is built, and the saved bounds are restored before boundsSavingOn lets
 * moves be recorded. After that a move or resize goes through recordBounds, which keeps the state
 * in memory and restarts a ten-second timer, and timerCallback puts it into the settings. The
 * destructor unties the window from the component before the component goes.
 */
#include "app/KorvoMainWindow.h"

#include "app/GenericAppComponentLayers.h"
#include "app/GenericApplication.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "platform/SystemLog.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/lookandfeel/SxMainWindowLookAndFeel.h"

#include <juce_opengl/juce_opengl.h>

namespace
{
// Off until the saved bounds are restored, so restoring is not recorded.
bool boundsSavingOn = false;

// The bounding box of the displays' user areas, gaps between them included: two areas 1920 wide
// side by side give a width of 3840. Empty when no display is listed.
juce::Rectangle<int> displaysUserBox()
{
    juce::Rectangle<int> box;
    for (auto& d : juce::Desktop::getInstance().getDisplays().displays)
        box = box.isEmpty() ? d.userArea : box.getUnion (d.userArea);
    return box;
}
} // namespace

juce::Point<int> KorvoMainWindow::initialContentSize (int displayBoxWidth)
{
    // A box 3840 wide gives w0 = 1152 and h0 = floor (748.8) = 748, used as they are. At 1920, w0
    // = 576 and h0 = 374 fall below the minimums, so the result is 1024 by 601. The height follows
    // the uncapped w0: at 7680, w0 is 2304 and the result is 1920 by 1497.
    const int w0 = (int) std::floor (0.3 * displayBoxWidth);
    const int h0 = (int) std::floor (0.65 * w0);
    const int width = juce::jmin (1920, w0 >= 1025 ? w0 : 1024);
    const int height = h0 >= 602 ? h0 : 601;
    return { width, height };
}

KorvoMainWindow::OpenKind KorvoMainWindow::classifyOpenText (const juce::String& text,
                                                             const juce::String& projectExtension, juce::String& path)
{
    path = {};
    if (text.isEmpty())
        return OpenKind::ignored;

    // A leading quote removes every quote and backslash in the text, not just the outer pair;
    // without one, a single trailing quote is dropped.
    auto p = text;
    if (p.startsWithChar ('"'))
        p = p.removeCharacters ("\"\\");
    else if (p.endsWithChar ('"'))
        p = p.dropLastCharacters (1);
    // Set before the kind is known, so the caller can name the path in its log even when the
    // answer is ignored.
    path = p;

    // The extension alone decides, whatever its case, and comes before the disk is looked at: a
    // project path that does not exist is still a project, and openProjectWithCheck deals with it.
    for (auto ext : { juce::String (".khp"), juce::String (".krp"), "." + projectExtension })
        if (p.endsWithIgnoreCase (ext))
            return OpenKind::project;

    // juce::File expects an absolute path, so that is tested before a File is made from the text.
    if (juce::File::isAbsolutePath (p) && juce::File (p).existsAsFile())
        return OpenKind::photo;
    if (juce::File::isAbsolutePath (p) && juce::File (p).isDirectory())
        return OpenKind::folder;
    return OpenKind::ignored;
}

bool KorvoMainWindow::isUsableWindowState (const juce::String& state, juce::Rectangle<int> area)
{
    auto tokens = juce::StringArray::fromTokens (state.trim(), " ", "");
    tokens.removeEmptyStrings();
    // The full-screen marker is optional: "fs 10 20 800 600" and "10 20 800 600" are judged by the
    // same four numbers.
    if (tokens.size() == 5 && tokens[0] == "fs")
        tokens.remove (0);
    if (tokens.size() != 4)
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i)
    {
        const auto t = tokens[i];
        // At most seven characters, sign included, keep each value, and sums such as x + w, far
        // inside the range of int.
        if (t.isEmpty() || ! t.trimCharactersAtStart ("-").containsOnly ("0123456789") || t.length() > 7)
            return false;
        v[i] = t.getIntValue();
    }
    const juce::Rectangle<int> bounds (v[0], v[1], v[2], v[3]);
    // Any overlap is enough: "-500 0 1024 700" still shows 524 columns on a display starting at x
    // = 0.
    return v[2] > 0 && v[3] > 0 && bounds.intersects (area);
}

KorvoMainWindow::KorvoMainWindow()
    : juce::DocumentWindow ("KorvoMainWindow", juce::Colour (0xFFD3D3D3), juce::DocumentWindow::allButtons, true)
{
    setResizeLimits (1024, 660, 15000, 15000);
    setTitleBarHeight (22);

    auto* app = GenericApplication::getApp();
    mainComponent = app != nullptr ? app->createMainComponent() : new GenericAppComponentLayers();
    // The application and the component are given their pointers before the set-up steps, so code
    // those steps run can already reach them.
    if (app != nullptr)
        app->setMainComponent (mainComponent);
    mainComponent->setMainWindow (this);

    // Beside the rest of the window's building. The picture warmer's thread
    // is made before the GL driver's load, which holds the loader's lock that
    // making a thread takes; the settings (and a first start's presets) are
    // read while the driver loads.
    mainComponent->startWarmingPictures();
    GenericApplication::startGLProbeBesideWindow();
    mainComponent->detectHostAndLoadSettings();
    GenericApplication::waitForStartupFonts();
    mainComponent->buildMainUI();
    mainComponent->buildLayerPanel();

    const auto size = initialContentSize (displaysUserBox().getWidth());
    // The content has its size before it is handed over: setContentOwned is told to fit the window
    // to it, and centreWithSize below uses the size that results.
    mainComponent->setSize (size.x, size.y);
    setContentOwned (mainComponent, true);

    lookAndFeel = std::make_unique<SxMainWindowLookAndFeel>();
    setLookAndFeel (lookAndFeel.get());
    setUsingNativeTitleBar (true);
    setMenuBar (mainComponent);
    // Keys reach the window itself while no child has the focus yet.
    addKeyListener (mainComponent->getCommandManager().getKeyMappings());
    centreWithSize (getWidth(), getHeight());

    if (auto* settings = mainComponent->getUserSettings())
    {
        const auto state = settings->getValue ("windowSavedState");
        // Bounds from a display that is no longer attached fail the test, and the centred first
        // size stays.
        if (state.isNotEmpty() && isUsableWindowState (state, displaysUserBox()))
            restoreWindowStateFromString (state);
        settings->setValue ("freshProject", true);
        // Without settings this is never reached, and moves and resizes stay unrecorded.
        boundsSavingOn = true;
    }

    setVisible (true);
}

// The key mappings belong to the main component, so the listener and the menu bar are removed
// while it still exists; clearContentComponent then deletes it. The look-and-feel is unset last,
// because its member is destroyed before the base window that would still point to it.
KorvoMainWindow::~KorvoMainWindow()
{
    stopTimer();
    if (mainComponent != nullptr)
        removeKeyListener (mainComponent->getCommandManager().getKeyMappings());
    setMenuBar (nullptr);
    SxComponent::getOpenGLContext().detach();
    clearContentComponent();
    // The probe the window started writes what the process's exit frees.
    waitForGLProbe();
    setLookAndFeel (nullptr);
}

void KorvoMainWindow::recordBounds (bool isMove)
{
    if (! boundsSavingOn || mainComponent == nullptr || (isMove && mainComponent->getUserSettings() == nullptr))
        return;
    windowState = getWindowStateAsString();
    savePending = true;
    // Starting a running timer again resets its countdown, so a long drag ends in one write, ten
    // seconds after its last step.
    startTimer (10000);
}

void KorvoMainWindow::resized()
{
    juce::DocumentWindow::resized();
    recordBounds (false);
}

void KorvoMainWindow::moved()
{
    juce::DocumentWindow::moved();
    recordBounds (true);
}

void KorvoMainWindow::timerCallback()
{
    if (savePending && mainComponent != nullptr)
        if (auto* settings = mainComponent->getUserSettings())
        {
            settings->setValue ("windowSavedState", windowState);
            settings->saveIfNeeded();
        }
    // Cleared even when there were no settings to write to, and the timer stops: each recording
    // gets one attempt.
    savePending = false;
    stopTimer();
}

void KorvoMainWindow::closeButtonPressed()
{
    // Closing the window only asks the application to quit; the window does not delete itself
    // here.
    if (auto* app = GenericApplication::getApp())
        app->systemRequestedQuit();
}

void KorvoMainWindow::openFile (const juce::String& text)
{
    if (mainComponent == nullptr)
        return;
    juce::String path;
    switch (classifyOpenText (text, mainComponent->getProjectFileExtension(), path))
    {
        case OpenKind::project:
            sx::logLine ("Opening project " + path);
            mainComponent->openProjectWithCheck (path);
            break;
        case OpenKind::photo:
            sx::logLine ("Opening photo " + path);
            mainComponent->openPhotoAsked (juce::File (path), true);
            break;
        case OpenKind::folder:
            sx::logLine ("Not opened (a folder): " + path);
            mainComponent->showWarning ("Get Photo", "\"" + juce::File (path).getFileName()
                                                         + "\" is a folder, not a photo, so nothing was opened.");
            break;
        case OpenKind::ignored:
            // The path is empty when the text was empty or held nothing but quotes; there is
            // nothing to name then.
            if (path.isNotEmpty())
                sx::logLine ("Not opened (no such photo or project): " + path);
            break;
    }
}

void KorvoMainWindow::openFiles (const juce::StringArray& paths)
{
    if (mainComponent == nullptr)
        return;
    sx::logLine ("Opening " + juce::String (paths.size()) + " documents: " + paths.joinIntoString (" "));
    mainComponent->openFiles (paths);
}
