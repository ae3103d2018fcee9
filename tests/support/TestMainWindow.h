#pragma once
// A stand-in main window for tests: a document window showing a stand-in main
// component, which reports it as its main window.
#include "tests/support/TestAppComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sx::test
{
class TestMainWindow : public juce::DocumentWindow
{
public:
    /** app is not owned; it must outlive the window. Shown on the desktop
        only when asked (needs a display). */
    explicit TestMainWindow (TestAppComponent& appComponent, bool showOnDesktop = false)
        : juce::DocumentWindow ("Prismal Rimfold", juce::Colours::black, juce::DocumentWindow::allButtons, showOnDesktop),
          app (appComponent)
    {
        setUsingNativeTitleBar (true);
        setContentNonOwned (&app, true);
        app.mainWindow = this;

        if (showOnDesktop)
            setVisible (true);
    }

    ~TestMainWindow() override
    {
        if (app.mainWindow == this)
            app.mainWindow = nullptr;
        clearContentComponent();
    }

    void closeButtonPressed() override { setVisible (false); }

private:
    TestAppComponent& app;
};
} // namespace sx::test
