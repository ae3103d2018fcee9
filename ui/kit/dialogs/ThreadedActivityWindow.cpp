/*
 * Shows a modal overlay while a worker thread runs, and keeps the message loop turning until that
 * thread ends. The worker only writes the status text, under a lock, and the atomic progress; a 50
 * ms timer on the message thread copies both to the overlay, so the job itself touches no
 * component. The same timer notices the end of the thread and dismisses the overlay, which lets
 * runThread return.
 */
#include "ui/kit/dialogs/ThreadedActivityWindow.h"

#include "core/GenericAppComponent.h"
#include "ui/kit/dialogs/SxActivityContainer.h"
#include "ui/kit/base/SxComponentExtension.h"

ThreadedActivityWindow::ThreadedActivityWindow (const juce::String& initialStatus, int timeoutMs)
    : juce::Thread ("Activity Window"), stopTimeoutMs (timeoutMs)
{
    JUCE_ASSERT_MESSAGE_THREAD
    overlay = std::make_unique<SxActivityContainer>();

    if (auto* app = GenericAppComponent::getInstance())
    {
        app->hideActivityOverlay();

        // Without a document view (early start-up) the overlay sits over the main component.
        juce::Component* host = app->getDocumentComponent();
        if (host == nullptr)
            host = app;

        sx::addAndMakeVisible (*host, overlay.get(), -1);
        overlay->setCentreRelative (0.5f, 0.5f);
    }

    {
        const juce::ScopedLock sl (statusLock);
        statusText = initialStatus;
    }
    overlay->setStatusText (initialStatus);

    if (auto* app = GenericAppComponent::getInstance())
        app->showModalOverlay (overlay.get(), true);
}

ThreadedActivityWindow::~ThreadedActivityWindow()
{
    // The job uses this object's lock, text and overlay state, so it must end before any of them
    // goes.
    waitForJob();
    stopTimer();

    if (overlay != nullptr && overlay->isCurrentlyModal (false))
        if (auto* app = GenericAppComponent::getInstance())
            app->dismissModalOverlay (overlay.get());

    overlay.reset();
}

void ThreadedActivityWindow::waitForJob()
{
    // Never killed: the job may hold the render lock or half a file.
    signalThreadShouldExit();
    // -1 means no time limit, so a job that does not check threadShouldExit holds up the caller
    // until it finishes by itself.
    waitForThreadToExit (-1);
}

bool ThreadedActivityWindow::startJobThread()
{
    return startThread();
}

bool ThreadedActivityWindow::startJobThread (int)
{
    // The argument is unused: whatever priority runThread passes on, the worker starts at normal
    // unless a subclass overrides this.
    return startThread (juce::Thread::Priority::normal);
}

void ThreadedActivityWindow::offerCancel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    overlay->showProgressAndCancel ([this] {
        // exchange returns the earlier value, so only the first press goes on.
        if (cancelled.exchange (true))
            return;
        // The job stops at its next look; the bar waits with it.
        signalThreadShouldExit();
        // Stays on show until the job posts another text.
        setStatusText ("Cancelling...");
        if (auto* button = overlay->getCancelButton())
            button->setEnabled (false);
    });
}

void ThreadedActivityWindow::setStatusText (const juce::String& text)
{
    // The text must be stored as well as shown, or the next tick would put the older statusText
    // back.
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock sl (statusLock);
        statusText = text;
    }
    overlay->setStatusText (text);
}

void ThreadedActivityWindow::postStatusText (const juce::String& text)
{
    const juce::ScopedLock sl (statusLock);
    statusText = text;
}

void ThreadedActivityWindow::copyStatusToLabel()
{
    // Copy under the lock and update the label outside it, so the job never waits for the user
    // interface. The comparison spares the label a refresh at ticks that bring no new text.
    juce::String text;
    {
        const juce::ScopedLock sl (statusLock);
        text = statusText;
    }
    if (overlay->getStatusLabel()->getText() != text)
        overlay->setStatusText (text);
    overlay->setProgress (progress);
}

bool ThreadedActivityWindow::runThread (int priority)
{
    JUCE_ASSERT_MESSAGE_THREAD
    startJobThread (priority);
    startTimer (50);
    overlay->startIndicator();
    copyStatusToLabel();

    // The constructor may already have made the overlay modal; entering twice is avoided.
    if (! overlay->isCurrentlyModal (false))
        overlay->enterModalState (true, nullptr, false);

    int result = 0;
#if JUCE_MODAL_LOOPS_PERMITTED
    result = juce::ModalComponentManager::getInstance()->runEventLoopForCurrentComponent();
#endif

    // The modal state may have been ended by someone else (all modal
    // components cancelled): the loop keeps running until the job has ended.
    while (isThreadRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // The thread has ended by now, so this returns at once. The clean-up below partly repeats
    // timerCallback, because the loop above can end before the timer's next tick.
    waitForJob();
    stopTimer();
    overlay->stopIndicator();
    overlay->setVisible (false);

    if (auto* app = GenericAppComponent::getInstance())
        app->dismissModalOverlay (overlay.get());

    return result != 0;
}

void ThreadedActivityWindow::timerCallback()
{
    if (! isThreadRunning())
    {
        overlay->stopIndicator();
        if (auto* app = GenericAppComponent::getInstance())
            app->dismissModalOverlay (overlay.get());
        overlay->setVisible (false);
        stopTimer();
        return;
    }

    copyStatusToLabel();
}
