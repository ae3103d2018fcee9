/*
 * Runs jobs on their own thread behind a modal overlay and checks what the caller, the overlay and
 * the job see. Building a job puts its overlay over the document component; runThread then starts
 * the thread and delivers messages until the job has ended. Since the test itself is stuck inside
 * runThread, whatever must happen meanwhile is posted with callAsync beforehand, often with one
 * message posting the next. The flags a job sets are atomic, because the test reads them from
 * another thread.
 */
#include "tests/kit/KitTestSupport.h"
#include "tests/support/TestMainWindow.h"
#include "ui/kit/dialogs/ActivityIndicator.h"
#include "ui/kit/dialogs/SxActivityContainer.h"
#include "ui/kit/dialogs/ThreadedActivityWindow.h"

#include <atomic>

using sx::test::KitTest;

namespace
{
/** A job that runs until released (or at once), noting what it saw. */
class Job : public ThreadedActivityWindow
{
public:
    explicit Job (bool blockUntilReleased) : ThreadedActivityWindow ("Rendering...", 10000), block (blockUntilReleased) {}
    // Lets a blocked run() end before the base class destructor waits for the thread. Without it,
    // a job that was never released would hang the test.
    ~Job() override { release(); }

    void run() override
    {
        started = true;
        // -1 waits without a time limit. The event stays signalled until a wait takes it, so a
        // release() that comes before this line is not lost.
        if (block)
            released.wait (-1);
        // Set last, so true means that run() went through to its end.
        finished = true;
    }

    void release() { released.signal(); }

    const bool block;
    juce::WaitableEvent released;
    std::atomic<bool> started { false }, finished { false };
};

class ActivityWindowTest : public KitTest
{
protected:
    void SetUp() override
    {
        // The base creates app, so it goes first. The document must be in place before a test
        // builds a job, whose constructor puts the overlay there.
        KitTest::SetUp();
        document.setBounds (0, 0, 800, 600);
        app->addAndMakeVisible (document);
        app->documentComponent = &document;
    }
    void TearDown() override
    {
        // Cleared while app still exists, as the base class destroys it next. The document is a
        // member of the fixture and outlives app.
        app->documentComponent = nullptr;
        KitTest::TearDown();
    }

    juce::Component document;
};
} // namespace

TEST_F (ActivityWindowTest, OverlayIsModalOverTheDocumentFromConstruction)
{
    // Pretends the main component is already showing its own overlay, so the job's constructor has
    // something to take down.
    app->activityShown = true;
    Job job (false);
    auto* overlay = job.getOverlay();
    EXPECT_FALSE (app->activityShown); // the main component's own overlay went first
    EXPECT_EQ (overlay->getParentComponent(), &document);
    // Centred in the 800 x 600 document: (800 - 236) / 2 = 282, and (600 - 169) / 2 = 215.5, which
    // comes out as 216.
    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (282, 216, 236, 169));
    EXPECT_TRUE (overlay->isCurrentlyModal (false));
    EXPECT_TRUE (app->getAlertSoundFlag());
    EXPECT_EQ (overlay->getStatusLabel()->getText(), "Rendering...");
    EXPECT_EQ (overlay->getStatusLabel()->getName(), "SxActivityContainerTitleLabel");
    EXPECT_EQ (overlay->getIndicator()->getBounds(), juce::Rectangle<int> (65, 15, 100, 100));

    job.setStatusText ("Saving...");
    EXPECT_EQ (overlay->getStatusLabel()->getText(), "Saving...");

    const auto image = sx::test::snapshot (*overlay);
    juce::PNGImageFormat png;
    juce::FileOutputStream out (juce::File ("/tmp/i/activity.png"));
    // FileOutputStream starts at the end of an existing file, hence the rewind and truncate. If
    // the file cannot be opened, the picture is skipped and the test goes on.
    if (out.openedOk()) { out.setPosition (0); out.truncate(); png.writeImageToStream (image, out); }
    // The middle of the 236 x 169 overlay must be mostly opaque.
    EXPECT_GT (image.getPixelAt (118, 84).getAlpha(), 128);
}

TEST_F (ActivityWindowTest, ImmediateJobEndsTheLoopAndHidesTheOverlay)
{
    Job job (false);
    job.setStatusText ("Saving Preset...");
    // True means the job ended by itself with the modal state intact; the test that cancels the
    // modal state gets false.
    EXPECT_TRUE (job.runThread (5));
    EXPECT_TRUE (job.finished);
    EXPECT_FALSE (job.isThreadRunning());
    EXPECT_FALSE (job.getOverlay()->isVisible());
    EXPECT_FALSE (job.getOverlay()->isCurrentlyModal (false));
    EXPECT_EQ (job.getOverlay()->getStatusLabel()->getText(), "Saving Preset...");
    EXPECT_TRUE (app->dismissedOverlays.contains (job.getOverlay()));
}

TEST_F (ActivityWindowTest, CallerWaitsForTheJobWhileMessagesFlow)
{
    // Only a message releases this job, so the test can end only if runThread keeps delivering
    // messages.
    Job job (true);
    std::atomic<bool> messageHandled { false };
    bool labelSeen = false;

    // Posted before the loop: it runs inside the nested loop, sees the status
    // a job posted, then lets the job end.
    juce::MessageManager::callAsync ([&] {
        messageHandled = true;
        // Posting leaves the label alone; a later timer tick copies the text over.
        job.postStatusText ("Saving Project...");
        juce::MessageManager::callAsync ([&] {
            // Called directly, so the check does not depend on when the real timer fires.
            job.timerCallback(); // one tick copies the posted text
            labelSeen = job.getOverlay()->getStatusLabel()->getText() == "Saving Project...";
            job.release();
        });
    });

    EXPECT_TRUE (job.runThread (5));
    EXPECT_TRUE (messageHandled);
    EXPECT_TRUE (labelSeen);
    EXPECT_TRUE (job.finished); // runThread never returns before the job ends
}

TEST_F (ActivityWindowTest, ModalStateEndedElsewhereStillWaitsAndNeverKills)
{
    Job job (true);
    juce::MessageManager::callAsync ([&] {
        // Someone cancels the modal state while the job still runs ...
        job.getOverlay()->exitModalState (0);
        // ... and the job ends a little later, of its own accord.
        juce::MessageManager::callAsync ([&] {
            // Reached only because runThread still delivers messages after the modal state has
            // ended; the job must be neither finished nor killed by then.
            EXPECT_FALSE (job.finished);
            job.release();
        });
    });

    // False reports that the modal state was ended by something other than the job, yet the call
    // still returned only after run() was done.
    EXPECT_FALSE (job.runThread (5));
    EXPECT_TRUE (job.finished);
    EXPECT_FALSE (job.getOverlay()->isVisible());
}

namespace
{
// Kept outside the job because sleepyFinished is read after the job has been destroyed.
std::atomic<bool> sleepyStarted { false }, sleepyFinished { false };

/** Touches nothing of its own while it runs, so it may outlive its fields. */
class SleepyJob : public ThreadedActivityWindow
{
public:
    SleepyJob() : ThreadedActivityWindow ("Saving...", 10000) {}
    void run() override
    {
        sleepyStarted = true;
        // Keeps run() busy while the destructor starts. If the destructor did not wait,
        // sleepyFinished would still be false when checked.
        juce::Thread::sleep (50);
        sleepyFinished = true;
    }
};
} // namespace

TEST_F (ActivityWindowTest, DestroyingWaitsForARunningJob)
{
    {
        SleepyJob job;
        // Starts the thread without the nested message loop, so the scope can close while the job
        // is running.
        job.startJobThread();
        // Only once run() is under way: before that, a dying subclass has no job to run.
        while (! sleepyStarted)
            juce::Thread::yield();
    } // the destructor waits (no time-out), then the overlay goes with it
    EXPECT_TRUE (sleepyFinished);
    EXPECT_EQ (document.getNumChildComponents(), 0);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

namespace
{
struct ClickCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    int downs = 0;
};
} // namespace

TEST_F (ActivityWindowTest, ClicksElsewhereNeitherReachOthersNorDismiss)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display";

    ClickCounter other;
    // Outside the 800 x 600 document and so clear of the overlay: only the modal state can keep
    // the click away.
    other.setBounds (850, 650, 200, 100);
    app->addAndMakeVisible (other);
    sx::test::TestMainWindow window (*app, true);
    pump (50);

    Job job (true);
    bool stillUp = false;
    juce::MessageManager::callAsync ([&] {
        auto* peer = window.getPeer();
        // The peer takes positions relative to its own component, so the point inside other is
        // converted first.
        const auto pos = peer->getComponent().getLocalPoint (&other, juce::Point<int> (10, 10)).toFloat();
        const auto t = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos,
                                juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, t);
        // The same position with no button held is the release that completes the click.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, juce::ModifierKeys(), 1.0f,
                                0.0f, t + 1);
        // Looks one message later, so that a dismissal posted by the click would have had its
        // turn.
        juce::MessageManager::callAsync ([&] {
            stillUp = job.getOverlay()->isVisible() && job.getOverlay()->isCurrentlyModal (false);
            job.release();
        });
    });

    EXPECT_TRUE (job.runThread (5));
    EXPECT_TRUE (stillUp);
    EXPECT_EQ (other.downs, 0);
    app->removeChildComponent (&other);
}

namespace
{
/** Works until asked to stop, posting its progress. */
class StoppableJob : public ThreadedActivityWindow
{
public:
    StoppableJob() : ThreadedActivityWindow ("Rendering...", 10000) {}
    void run() override
    {
        postProgress (0.25);
        // Ends only when the thread is told to stop, so the flag below shows that the cancel
        // reached the job.
        while (! threadShouldExit())
            juce::Thread::sleep (1);
        stoppedByCancel = true;
    }
    std::atomic<bool> stoppedByCancel { false };
};
} // namespace

TEST_F (ActivityWindowTest, CancelStopsTheJobAndTheBarShowsItsProgress)
{
    StoppableJob job;
    job.setStatusText ("Saving...");
    job.offerCancel();
    auto* overlay = job.getOverlay();
    auto* cancel = overlay->getCancelButton();
    ASSERT_NE (cancel, nullptr);
    EXPECT_EQ (cancel->getButtonText(), "Cancel");
    EXPECT_TRUE (overlay->getLocalBounds().contains (cancel->getBounds()));
    // 169 is the overlay's height without a Cancel button, as checked in the first test.
    EXPECT_GT (overlay->getHeight(), 169);

    bool hasBar = false;
    for (auto* child : overlay->getChildren())
        hasBar = hasBar || dynamic_cast<juce::ProgressBar*> (child) != nullptr;
    EXPECT_TRUE (hasBar);

    double shown = -1.0;
    // Inside the nested loop: a tick shows the posted progress, then the user cancels.
    juce::MessageManager::callAsync ([&] {
        // The job's thread may not have posted yet, so the tick is repeated until 0.25 arrives.
        // The loop also stops if the thread ends, or it could spin for ever.
        while (job.isThreadRunning() && shown < 0.25)
        {
            job.timerCallback();
            shown = overlay->getProgress();
            juce::Thread::sleep (1);
        }
        // triggerClick only posts the click; the nested loop handles it once this callback has
        // returned.
        cancel->triggerClick();
    });
    job.runThread (5);
    EXPECT_TRUE (job.stoppedByCancel);
    EXPECT_TRUE (job.wasCancelled());
    EXPECT_DOUBLE_EQ (shown, 0.25);
    EXPECT_EQ (overlay->getStatusLabel()->getText(), "Cancelling...");
    EXPECT_FALSE (overlay->isCurrentlyModal (false));
}
