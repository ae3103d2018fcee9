#include "app/GenericApplication.h"

#include "app/GenericAppComponentLayers.h"
#include "app/HostSession.h"
#include "app/InitializeCompleteMessage.h"
#include "app/KorvoMainWindow.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "layers/gpu/GPURunners.h"
#include "platform/ImmediateExit.h"
#include "platform/QuitSignals.h"
#include "platform/SystemLog.h"
#include "ui/kit/base/SxComponent.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace
{
GenericApplication* theApp = nullptr;
std::atomic<int> maxTextureSide { 2048 };

// Documents handed over before and after the start-up message.
std::mutex openedLock;
std::vector<juce::StringArray> openedBatches;
std::atomic<bool> started { false };
} // namespace

GenericApplication::GenericApplication()
{
    theApp = this;
}

GenericApplication::~GenericApplication()
{
    if (theApp == this)
        theApp = nullptr;
}

GenericApplication* GenericApplication::getApp()
{
    return theApp;
}

int GenericApplication::getMaxTextureSide()
{
    return maxTextureSide;
}

void GenericApplication::initialise (const juce::String& text)
{
    // After the framework's own start-up, which installs a handler of its own.
    sx::QuitSignals::install ([] (int) {
        juce::MessageManager::callAsync ([] {
            // A signal (logout, kill) cannot wait for an answer.
            if (auto* app = getApp())
                app->quitRequested (false);
        });
    });

    commandLine = text;
    maxTextureSide = juce::jmax (2048, (int) getMaxTextureSize());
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
    if (mainComponent != nullptr)
        mainComponent->appHasStarted();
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
    started = true;
    deliverQueuedPaths();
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
