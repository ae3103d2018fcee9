// The sign-up dialog: Escape during the slide-in is ignored, "Ok" twice
// sends one request with the typed address, and the dialog frees itself.
#include "services/SxEmailSignupDialog.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestAppComponent.h"
#include "ui/kit/buttons/SxRoundRectangleButton.h"

#include <gtest/gtest.h>

namespace
{
// Runs the message loop in 10 ms slices until done() holds, for at most 1000 passes or roughly ten
// seconds. done() is called once more for the result, so it must have no side effects, and a
// timeout returns false.
template <typename Condition>
bool runUntil (Condition done)
{
    for (int i = 0; i < 1000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}
} // namespace

TEST (EmailSignupDialog, OkTwiceSendsOneRequestAndEscapeWaitsForTheSlideIn)
{
    sx::test::TestAppComponent app;
    sx::test::LoopbackHttpServer server;
    server.addText ("/signup", "thanks");
    app.getUserSettings()->setValue ("newsletterURL", server.url ("/signup"));

    juce::Component::SafePointer<SxEmailSignupDialog> dialog (new SxEmailSignupDialog());
    ASSERT_EQ (dialog->getParentComponent(), &app);
    EXPECT_EQ (dialog->getWidth(), 300);
    EXPECT_TRUE (dialog->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (dialog->isClosing());
    ASSERT_TRUE (runUntil ([&dialog] { return ! dialog->getAnimator().isAnimating(); }));

    dialog->getEmailEditor()->setText ("a+b@x.org & c");
    dialog->buttonClicked (dialog->getOkButton());
    // No message is dispatched between the two presses, so the second one meets a dialog that is
    // already closing but not yet freed.
    dialog->buttonClicked (dialog->getOkButton());
    EXPECT_TRUE (dialog->isClosing());
    ASSERT_TRUE (runUntil ([&] { return dialog == nullptr && server.requests().size() > 0; }));
    // A second request could still be on its way when the first is counted; this wait gives it
    // time to arrive.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    const auto sent = server.requests();
    ASSERT_EQ (sent.size(), 1);
    EXPECT_EQ (sent[0], "/signup?email=a%2Bb%40x.org%20%26%20c&message=InApp%20Email%20Signup%3APrismal%20Rimfold");
}
