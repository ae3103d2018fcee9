#include "app/GenericApplication.h"

#include "app/GenericAppComponentLayers.h"
#include "app/HostSession.h"
#include "app/InitializeCompleteMessage.h"
#include "app/KorvoMainWindow.h"
#include "core/SxEarlyPhotoDecode.h"
#include "core/SxParallel.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPURunners.h"
#include "platform/ImmediateExit.h"
#include "platform/QueuedWindowEvents.h"
#include "platform/QuitSignals.h"
#include "platform/StartDisplay.h"
#include "platform/SystemLog.h"
#include "ui/kit/base/SxComponent.h"
#include "ui/kit/base/SxFonts.h"
#include "ui/kit/base/SxKitArtwork.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
GenericApplication* theApp = nullptr;
std::atomic<bool> glProbeStarted { false };

// Documents handed over before and after the start-up message.
std::mutex openedLock;
std::vector<juce::StringArray> openedBatches;
std::atomic<bool> started { false };

/** The first photo of this start's arguments, decoded while the window is
    built; a host's session opens what it is handed in its own way. */
void startEarlyPhotoDecode()
{
    for (auto& argument : juce::JUCEApplicationBase::getCommandLineParameterArray())
        if (GenericApplication::isHostArgument (argument))
            return;
    juce::File first;
    {
        std::lock_guard<std::mutex> g (openedLock);
        if (! openedBatches.empty())
            for (auto& path : openedBatches.front())
                if (juce::File (path).existsAsFile())
                {
                    first = juce::File (path);
                    break;
                }
    }
    // Camera raw is slow to decode and rarely the one opened reduced.
    if (first == juce::File() || sx::PhotoReader::isCameraRawPath (first.getFullPathName()))
        return;
    // The texture size is not known yet: the largest photo it can allow.
    sx::PhotoLimits limits;
    limits.maxSide = GenericAppComponentLayers::largestPhotoSide;
    SxEarlyPhotoDecode::start (
        first,
        [] (int w, int h) {
            return GenericAppComponentLayers::getWorkingImageSize (w, h,
                                                                   GenericAppComponentLayers::getDefaultPreviewSize());
        },
        limits);
}

/** The kit's artwork the first window shows, in the order it is first
    asked for: decoded into the image cache while the display is connected. */
const char* const startupArtwork =
    "documentPlaceholder panToolActive panToolOver panToolNormal topBarShadow topBarGetPhoto "
    "toolbarButtonHover toolbarButtonPressed topBarSavePhoto topBarCrop topBarUndo topBarZoomIn "
    "topBarZoomOut topBarRedo topBarOriginal topBarInfo topBarProducts topBarNews notificationBadge "
    "topBarRandomize presetTabBarBackground presetArrowLeft presetArrowLeftDown presetArrowRight "
    "presetArrowRightDown presetPanelClose presetPanelOpen presetStarOn presetDelete randomizeEffect "
    "presetArrowLeftOver presetArrowRightOver presetGroupArrow shadow presetStarOff addSubLayerButton "
    "addSubLayerButtonDown addLayerButton addLayerButtonDown removeLayerButton removeLayerButtonDown "
    "duplicateLayerButton duplicateLayerButtonDown randomizeEffectDown columnArrowRight columnArrowLeft "
    "placementTool placementToolActive resetTool resetToolDown layerNamePlate layerRowBackground "
    "layerLock layerVisibleOn layerVisibleOff homeFilled homeOutline adjustTab adjustTabDown "
    "threeSliceLeftFilled threeSliceMiddleFilled threeSliceRightFilled addItemButton addItemButtonDown "
    "removeItemButton removeItemButtonDown panelRowSeparator toolSeparator layerRowBackgroundSelected "
    "activityBackground activitySpinner activityPaused documentShadowTopLeft documentShadowTopRight "
    "documentShadowBottomLeft documentShadowBottomRight documentShadowTop documentShadowBottom "
    "documentShadowLeft documentShadowRight funStuffDeleteButton funStuffDuplicateButton "
    "funStuffUnlockedButton funStuffLockedButton funStuffEditButton funStuffResetButton splitterBar "
    "splitterGrip";
} // namespace

GenericApplication::GenericApplication()
{
    theApp = this;
}

GenericApplication::~GenericApplication()
{
    if (artworkWarmer.joinable())
        artworkWarmer.join();
    if (fontWarmer.joinable())
        fontWarmer.join();
    if (theApp == this)
        theApp = nullptr;
}

GenericApplication* GenericApplication::getApp()
{
    return theApp;
}

int GenericApplication::getMaxTextureSide()
{
    // 2048 until the application has started its probe; the answer is kept,
    // since a failed query is not.
    if (! glProbeStarted)
        return 2048;
    static const int side = (int) getMaxTextureSize();
    return side;
}

void GenericApplication::startGLProbeBesideWindow()
{
    // Loading the GL driver and making a context take longer than building
    // the window: they run beside it, and their first user waits.
    startGLProbe();
    glProbeStarted = true;
}

void GenericApplication::waitForStartupFonts()
{
    if (theApp != nullptr && theApp->fontWarmer.joinable())
        theApp->fontWarmer.join();
}

void GenericApplication::initialise (const juce::String& text)
{
    // Found by asking the loader, whose lock the GL driver's load holds: asked
    // once (the answer is kept) before that starts.
    juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // The font library lists the system's fonts when the first face is made,
    // and a face reads each glyph (with its kerning) when first measured:
    // the bundled faces and the regular one's printable ASCII glyphs are made
    // beside the display connection and the settings' loading, and waited for
    // before the window's controls, the first to measure or draw text.
    fontWarmer = std::thread ([] {
        SxFonts::getBold();
        juce::String printable;
        for (juce::juce_wchar c = 32; c < 127; ++c)
            printable << juce::String::charToString (c);
        if (auto face = SxFonts::getRegular())
            juce::Font (face).getStringWidthFloat (printable);
    });
    artworkWarmer = std::thread ([] {
        for (auto& name : juce::StringArray::fromTokens (startupArtwork, false))
            SxKitArtwork::get (name + ".png");
    });
    startEarlyPhotoDecode();
    // The strip workers are made now: made while the GL driver loads, each
    // would wait for it.
    sx::stripThreadCount();
    // After the framework's own start-up, which installs a handler of its own.
    sx::QuitSignals::install ([] (int) {
        juce::MessageManager::callAsync ([] {
            // A signal (logout, kill) cannot wait for an answer.
            if (auto* app = getApp())
                app->quitRequested (false);
        });
    });

    commandLine = text;
    // Keys and clicks already read from the display are handled even when
    // nothing more comes from it.
    queuedWindowEvents = std::make_unique<sx::QueuedWindowEvents>();
    // The display connection loads the window system's libraries, which the
    // GL driver's long load would hold up: it is made first.
    juce::Desktop::getInstance();
    sx::StartDisplay::release();
    // The client library loads its cursor library with the first cursor made,
    // which the GL driver's load would hold up while the window is built.
    const juce::MouseCursor firstCursor { juce::MouseCursor::PointingHandCursor };
    juce::ignoreUnused (firstCursor);
    // The image cache's own timer is not safe from two threads at once: the
    // pictures decoded beside the display connection are in before the
    // window asks for any.
    if (artworkWarmer.joinable())
        artworkWarmer.join();
    // The window starts the GL probe and waits for the fonts while it is built.
    mainWindow = std::make_unique<KorvoMainWindow>();
    if (mainComponent != nullptr)
        mainWindow->setName (mainComponent->getApplicationName());
    (new InitializeCompleteMessage())->post();
}

void GenericApplication::shutdown()
{
    // Only reached when the framework's loop was stopped directly: that, too,
    // ends the process at once.
    quitNow();
}

void GenericApplication::startupComplete()
{
    started = true;
    deliverQueuedPaths();
    // The first photo's preview is painted meanwhile, in software: the
    // message thread does not wait for the GL driver's load.
    afterGLProbe();
}

void GenericApplication::afterGLProbe()
{
    if (isGLProbeRunning())
    {
        juce::Timer::callAfterDelay (2, [] {
            if (auto* app = getApp())
                app->afterGLProbe();
        });
        return;
    }
    // On a software rasteriser the framework's own renderer paints faster.
    if (mainWindow != nullptr && ! shouldPaintInterfaceThroughGL())
        sx::logLine ("Interface painted in software");
    else if (mainWindow != nullptr)
    {
        auto& gl = SxComponent::getOpenGLContext();
        gl.attachTo (*mainWindow);
        // Runs once the context exists on its render thread.
        gl.executeOnGLThread (
            [] (juce::OpenGLContext&) {
                const auto* renderer = reinterpret_cast<const char*> (juce::gl::glGetString (juce::gl::GL_RENDERER));
                sx::logLine (juce::String ("Interface painted through OpenGL (")
                             + (renderer != nullptr ? renderer : "unknown") + ")");
            },
            false);
    }
    // After the GL driver's load, which the threads it starts would wait on,
    // and beside the first photo's render.
    if (mainComponent != nullptr)
        mainComponent->appHasStarted();
}

void GenericApplication::queueOpenedPaths (const juce::StringArray& paths)
{
    if (paths.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> g (openedLock);
        openedBatches.push_back (paths);
    }
    if (started)
        juce::MessageManager::callAsync ([] {
            if (auto* app = getApp())
                app->deliverQueuedPaths();
        });
}

void GenericApplication::deliverQueuedPaths()
{
    // Documents never arrive in the middle of a render.
    if (mainComponent != nullptr && mainComponent->isRendering())
    {
        juce::Timer::callAfterDelay (200, [] {
            if (auto* app = getApp())
                app->deliverQueuedPaths();
        });
        return;
    }

    std::vector<juce::StringArray> batches;
    {
        std::lock_guard<std::mutex> g (openedLock);
        batches.swap (openedBatches);
    }
    for (auto& batch : batches)
    {
        const auto quoted = quotedPaths (batch);
        if (quoted.size() > 1)
            filesOpened (quoted);
        anotherInstanceStarted (joinedPaths (batch));
    }
    // A decode made early for a photo that was not opened only takes memory.
    SxEarlyPhotoDecode::discard();
}

juce::StringArray GenericApplication::quotedPaths (const juce::StringArray& paths)
{
    juce::StringArray result;
    for (auto& p : paths)
        result.add (p.containsChar (' ') ? p.quoted ('"') : p);
    return result;
}

juce::String GenericApplication::joinedPaths (const juce::StringArray& paths)
{
    return quotedPaths (paths).joinIntoString (" ");
}

bool GenericApplication::isHostArgument (const juce::String& argument)
{
    return HostSession::isHostArgument (argument);
}

void GenericApplication::anotherInstanceStarted (const juce::String& text)
{
    // The user started the program to open something: its window comes to
    // the front, so what it says about that (an alert) is not hidden behind others.
    if (mainWindow != nullptr)
    {
        if (text.isNotEmpty())
            mainWindow->toFront (true);
        mainWindow->openFile (text);
    }
}

void GenericApplication::filesOpened (const juce::StringArray& paths)
{
    if (mainWindow != nullptr)
        mainWindow->openFiles (paths);
}

void GenericApplication::resumed()
{
    if (mainComponent != nullptr)
        mainComponent->onApplicationEvent();
}

void GenericApplication::systemRequestedQuit()
{
    quitRequested (true);
}

void GenericApplication::quitRequested (bool askAboutUnsavedWork)
{
    if (mainComponent == nullptr)
    {
        quitNow();
        return;
    }
    if (auto* settings = mainComponent->getUserSettings())
    {
        settings->setValue ("windowSavedStateFullScreen", mainWindow != nullptr && mainWindow->isFullScreen());
        settings->saveIfNeeded();
    }
    auto quit = [] {
        if (auto* app = getApp())
            if (app->mainComponent == nullptr || app->mainComponent->confirmPluginQuit())
                quitNow();
    };
    // Unsaved work is asked about first; host sessions go straight to their own question.
    if (askAboutUnsavedWork)
        mainComponent->askToSaveBefore ("quitting", quit);
    else
        quit();
}

void GenericApplication::quitNow()
{
    sx::immediateExit (0);
}

GenericAppComponentLayers* GenericApplication::createMainComponent()
{
    if (mainComponent != nullptr)
        return mainComponent;
    return new GenericAppComponentLayers();
}
