// The real main component with the news of a loopback server: the news
// button shows the unseen count and drops to 0 once its pop-over closed.
#include "app/PrismalPhotoAppComponent.h"
#include "core/SxPropertySet.h"
#include "platform/AppPaths.h"
#include "tests/support/LoopbackHttpServer.h"
#include "ui/kit/buttons/SxNotifyButton.h"
#include "ui/kit/dialogs/SxCallOutBox.h"

#include <gtest/gtest.h>

namespace
{
class Probe : public PrismalPhotoAppComponent
{
public:
    void installBuiltInPresets (bool) override {}
    void showTipsTour (bool) override {}
};

juce::MemoryBlock png()
{
    juce::Image image (juce::Image::RGB, 30, 12, true);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::String description (int id, const juce::String& imageURL)
{
    SxPropertySet set;
    set.setValue ("newsID", id);
    set.setValue ("imageURL", imageURL);
    set.setValue ("navigateToURL", "https://x.example/" + juce::String (id));
    return set.createXml()->toString();
}

template <typename Condition>
bool runUntil (Condition done)
{
    for (int i = 0; i < 1000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}
} // namespace

TEST (NewsBadge, ShowsTheUnseenCountUntilThePopoverCloses)
{
    sx::test::LoopbackHttpServer server;
    server.addRoute ("/p.png", 200, png(), "image/png");
    server.addText ("/1.newsObject", description (1, server.url ("/p.png")));
    server.addText ("/2.newsObject", description (2, server.url ("/p.png")));
    server.addText ("/list", server.url ("/1.newsObject") + "\n" + server.url ("/2.newsObject"));

    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto c = std::make_unique<Probe>();
    c->detectHostAndLoadSettings();
    c->getUserSettings()->setValue ("makerWebHost", "127.0.0.1:9");
    c->getUserSettings()->setValue ("SxPopupWizardControllerPRISMAL_WIZARD_TIPS", false);
    c->getUserSettings()->setValue ("newsListURL", server.url ("/list"));
    c->buildMainUI();
    c->setSize (1200, 800);

    auto* button = dynamic_cast<SxNotifyButton*> (c->findControl ("newsButton"));
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (runUntil ([button] { return button->isVisible(); }));
    EXPECT_EQ (button->getNumber(), 2);

    c->controlChanged (button);
    SxCallOutBox* box = nullptr;
    for (auto* child : c->getChildren())
        if (auto* b = dynamic_cast<SxCallOutBox*> (child))
            box = b;
    ASSERT_NE (box, nullptr);
    ASSERT_NE (box->client, nullptr);
    box->client->controlChanged (box);
    EXPECT_TRUE (button->isVisible());
    EXPECT_EQ (button->getNumber(), 0);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}

TEST (NewsBadge, ShareItemElevenOpensTheSignUp)
{
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto c = std::make_unique<Probe>();
    c->detectHostAndLoadSettings();
    c->getUserSettings()->setValue ("makerWebHost", "127.0.0.1:9");
    c->getUserSettings()->setValue ("SxPopupWizardControllerPRISMAL_WIZARD_TIPS", false);
    c->buildMainUI();
    c->setSize (1200, 800);
    c->shareItemChosen (11);
    juce::Component::SafePointer<juce::Component> dialog;
    for (auto* child : c->getChildren())
        if (child->getName() == "EmailSignup")
            dialog = child;
    ASSERT_NE (dialog.getComponent(), nullptr);
    EXPECT_EQ (dialog->getWidth(), 300);
    delete dialog.getComponent();
}
