#pragma once
// Shared pieces of the kit tests: a stand-in main component with the kit's
// look-and-feel as the default, snapshots and synthetic mouse events.
#include "tests/support/MessagePump.h"
#include "tests/support/TestAppComponent.h"
#include "ui/kit/lookandfeel/SxMainLookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace sx::test
{
class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
        app = std::make_unique<TestAppComponent>();
    }

    void TearDown() override
    {
        app.reset();
        pump (5);
        juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
    }

    static void pump (int ms = 10) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    SxMainLookAndFeel lookAndFeel;
    std::unique_ptr<TestAppComponent> app;
};

/** The component painted (with its children) into an ARGB image. */
inline juce::Image snapshot (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

inline juce::MouseEvent mouseEventFor (juce::Component& c, juce::Point<float> pos = { 2.0f, 2.0f })
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, pos, juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, pos, now,
                             1, false);
}
} // namespace sx::test
