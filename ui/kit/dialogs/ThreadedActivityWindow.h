#pragma once
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class SxActivityContainer;

/** Runs one long job on a worker thread behind a modal progress overlay over
    the document view. Construct on the message thread, optionally set the
    status text, then call runThread, which returns once the job has ended
    while the message loop keeps running in a nested modal loop. The worker
    is never killed: a job may hold the render lock or be writing a file, so
    every wait for it is without a time-out. Subclasses supply run(). */
class ThreadedActivityWindow : public juce::Thread,
                               public juce::Timer
{
public:
    /** stopTimeoutMs is kept for callers' sake; the worker is waited for
        until it ends. */
    ThreadedActivityWindow (const juce::String& initialStatus, int stopTimeoutMs);
    /** Waits for a running job to end, then removes the overlay. */
    ~ThreadedActivityWindow() override;

    void run() override = 0;
    void timerCallback() override;

    virtual bool startJobThread();
    virtual bool startJobThread (int priority);

    /** Message thread: stores the text and shows it at once. */
    void setStatusText (const juce::String& text);
    /** Any thread (the job): stores the text; the overlay shows it at its
        next 50 ms tick. */
    void postStatusText (const juce::String& text);

    /** Runs the job and returns when it has ended; true when the modal loop
        was ended by the end of the job. */
    bool runThread (int priority);

    /** Message thread, before runThread: the overlay gets a progress bar and
        a "Cancel" that asks the job to stop (threadShouldExit turns true). */
    void offerCancel();
    /** Any thread (the job): 0 to 1, shown at the next 50 ms tick. */
    void postProgress (double fraction) noexcept { progress = fraction; }
    /** True once the user pressed "Cancel". */
    bool wasCancelled() const noexcept { return cancelled; }

    SxActivityContainer* getOverlay() const noexcept { return overlay.get(); }
    int getStopTimeoutMs() const noexcept { return stopTimeoutMs; }

private:
    void copyStatusToLabel();
    void waitForJob();

    std::unique_ptr<SxActivityContainer> overlay;
    std::atomic<double> progress { 0.0 };
    std::atomic<bool> cancelled { false };
    juce::String statusText;
    juce::CriticalSection statusLock;
    const int stopTimeoutMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadedActivityWindow)
};
