// "Print" without a printer system: the job's options for square, wide and
// tall pictures, the PNG handed over and removed, cancel, a refused job, no
// destination at all, and the choices kept for the next print.
#include "app/PrintDialog.h"
#include "app/PrintFlow.h"
#include "app/PrismalPhotoAppComponent.h"
#include "core/SxImageRgbaBytes.h"
#include "platform/AppPaths.h"
#include "platform/PhotoReader.h"
#include "platform/PhotoWriter.h"
#include "tests/layers/TestLayers.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// An app with a small, known layer set: no built-in presets and no registered types, just a tint
// layer added ahead of the base class's default layers.
class PrintProbe : public PrismalPhotoAppComponent
{
public:
    void installBuiltInPresets (bool) override {}
    void registerLayerTypes() override {}
    void applyDefaultLayers() override
    {
        auto* tint = new TintLayer();
        tint->setLayerCallback (this);
        layerManager->appendLayer (tint);
        GenericAppComponentLayers::applyDefaultLayers();
    }
};

/** Keeps what each job was given: the options, and the file as it was then. */
struct RecordingBackend : public sx::PrintBackend
{
    // The size stays 0 by 0 when the file can't be decoded, so a missing or broken PNG fails the
    // tests' size checks.
    struct Job
    {
        juce::String destination, title;
        juce::StringPairArray options;
        juce::File file;
        int width = 0, height = 0;
    };
    std::vector<sx::PrintDestination> getDestinations() override { return destinations; }
    // The default paper is deliberately second, so a dialog that simply took the first entry would
    // be caught. Destinations other than "office" have no papers.
    std::vector<sx::PrintPaper> getPaperSizes (const juce::String& d) override
    {
        if (d == "office")
            return { { "na_letter_8.5x11in", "US Letter", false }, { "iso_a4_210x297mm", "A4", true } };
        return {};
    }
    // Decodes the file during the call, because the flow removes it before printImage() returns
    // and the tests could not read it later. A refused job is recorded too.
    bool printFile (const juce::String& destination, const juce::File& file, const juce::String& title,
                    const juce::StringPairArray& options, juce::String& error) override
    {
        Job job { destination, title, options, file };
        sx::DecodedPhoto png;
        juce::String readError;
        if (sx::PhotoReader::readFile (file, png, readError))
        {
            job.width = png.width;
            job.height = png.height;
        }
        jobs.push_back (job);
        if (refusal.isNotEmpty())
            error = refusal;
        return refusal.isEmpty();
    }
    std::vector<sx::PrintDestination> destinations { { "office", true }, { "lab", false } };
    std::vector<Job> jobs;
    // Empty means that jobs are accepted; any other text makes printFile() fail with that text as
    // its error.
    juce::String refusal;
};

// Runs the message loop in 5 ms slices until the condition holds, for at most 2000 slices, or
// about ten seconds. It returns quietly on a timeout, so the checks that follow must notice.
void pump (const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

// What a test holds on to. The backend pointer does not own: the print flow does, so it must not
// be used once the component is gone.
struct Started
{
    std::unique_ptr<PrintProbe> c;
    RecordingBackend* backend = nullptr;
    std::vector<juce::String> alerts;
};

// Builds the app, writes a flat PNG of the given size, loads it and waits for the render to end.
// Only then are the recording backend and the alert hook put in place, ready for printImage().
std::unique_ptr<Started> startWithPhoto (const juce::String& name, int w, int h)
{
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto s = std::make_unique<Started>();
    s->c = std::make_unique<PrintProbe>();
    s->c->detectHostAndLoadSettings();
    s->c->buildMainUI();
    s->c->setSize (800, 600);
    // The cast comes first so that the whole product is computed as size_t, not int.
    std::vector<uint8_t> px ((size_t) w * h * 4, 200);
    sx::PhotoWriteSettings settings;
    settings.type = sx::PhotoFileType::png;
    juce::String error;
    const auto photo = sx::test::freshFolder (name).getChildFile (name + ".png");
    EXPECT_TRUE (sx::PhotoWriter::writeFile (photo, px.data(), w, h, settings, error)) << error;
    s->c->loadPhoto (photo, false);
    auto* c = s->c.get();
    pump ([c] { return ! c->isRendering(); });
    auto backend = std::make_unique<RecordingBackend>();
    // The plain pointer has to be taken before the move below empties the unique_ptr.
    s->backend = backend.get();
    auto& flow = c->getPrintFlow();
    flow.setBackend (std::move (backend));
    // Points into the heap-held struct, so the hook stays valid when the unique_ptr is handed to
    // the caller.
    auto* alerts = &s->alerts;
    // Collects each alert as "title: text" instead of showing it, so a test can compare the whole
    // message.
    flow.showAlert = [alerts] (const juce::String& title, const juce::String& text) {
        alerts->push_back (title + ": " + text);
    };
    return s;
}

// Counts direct children only. A folder that doesn't exist yet counts as 0, so a count taken
// before the first print can still be compared with a later one.
int filesIn (const juce::File& folder)
{
    return folder.isDirectory() ? folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) : 0;
}
} // namespace

TEST (Print, TheJobFitsThePictureOnOnePageTurnedByItsAspect)
{
    struct Case
    {
        int w, h;
        const char* orientation;
    };
    // A square shares its value with the tall picture; of these three only the wide one is turned.
    const Case cases[] = { { 300, 300, "3" }, { 300, 200, "4" }, { 200, 300, "3" } };
    for (auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.w) + "x" + juce::String (k.h));
        // The settings are shared by all flows, so without this each case would start from the
        // choices of the one before, such as its two copies.
        PrintFlow::sharedSettings() = {};
        auto s = startWithPhoto ("aspect" + juce::String (k.w) + "x" + juce::String (k.h), k.w, k.h);
        auto& c = *s->c;
        std::vector<juce::String> offered;
        // Stands in for the dialog: it notes what was offered, fills in the settings and returns
        // true to go ahead. The check inside shows that the full-size picture is already rendered
        // when the dialog opens.
        c.getPrintFlow().runDialog = [&] (sx::PrintBackend&, const std::vector<sx::PrintDestination>& d,
                                          sx::PrintSettings& settings) {
            for (auto& dest : d)
                offered.push_back (dest.name);
            EXPECT_NE (c.getPhotoSaveFlow().getRenderedPicture(), nullptr);
            settings.destination = "office";
            settings.copies = 2;
            return true;
        };
        c.printImage();
        EXPECT_EQ (offered, (std::vector<juce::String> { "office", "lab" }));
        // An assert, not an expect, since the next line indexes the list.
        ASSERT_EQ (s->backend->jobs.size(), 1u);
        const auto& job = s->backend->jobs[0];
        EXPECT_EQ (job.destination, "office");
        // The whole picture as a PNG, at full size.
        EXPECT_EQ (job.width, k.w);
        EXPECT_EQ (job.height, k.h);
        EXPECT_TRUE (job.file.isAChildOf (sx::AppPaths::runtimeFolder()));
        // The path is still known from the record, but the file must be gone by the time
        // printImage() has returned.
        EXPECT_FALSE (job.file.exists());
        const auto& o = job.options;
        EXPECT_EQ (o["orientation-requested"], k.orientation);
        for (auto* side : { "page-left", "page-right", "page-top", "page-bottom" })
            EXPECT_EQ (o[side], "0") << side;
        EXPECT_EQ (o["fit-to-page"], "true");
        EXPECT_EQ (o["print-scaling"], "fit");
        EXPECT_EQ (o["position"], "center");
        EXPECT_EQ (o["copies"], "2");
        EXPECT_FALSE (o.containsKey ("media"));
        EXPECT_TRUE (s->alerts.empty());
        // The full-size picture is gone; the view shows the preview.
        EXPECT_EQ (c.getPhotoSaveFlow().getRenderedPicture(), nullptr);
        EXPECT_FALSE (c.isRendering());
    }
}

TEST (Print, CancelARefusedJobAndNoPrinterLeaveNoFileAndNoPicture)
{
    auto s = startWithPhoto ("refused", 240, 160);
    auto& c = *s->c;
    const auto run = sx::AppPaths::runtimeFolder();
    // Taken before the first print and compared after the last, so a file left by any of the three
    // outcomes would show.
    const int before = filesIn (run);
    // Kept as a pointer, so the check after the cancel proves it is the very same image object and
    // not an equal copy.
    auto* working = c.getSourceImage();
    const int workingWidth = working->getWidth();

    // Cancel: nothing sent.
    c.getPrintFlow().runDialog = [] (sx::PrintBackend&, const std::vector<sx::PrintDestination>&,
                                     sx::PrintSettings&) { return false; };
    c.printImage();
    EXPECT_TRUE (s->backend->jobs.empty());
    EXPECT_EQ (c.getPhotoSaveFlow().getRenderedPicture(), nullptr);
    EXPECT_EQ (c.getSourceImage(), working);
    EXPECT_EQ (working->getWidth(), workingWidth);
    EXPECT_TRUE (s->alerts.empty());

    // Refused: the system's text in the alert.
    s->backend->refusal = "client-error-not-possible";
    c.getPrintFlow().runDialog = [] (sx::PrintBackend&, const std::vector<sx::PrintDestination>&,
                                     sx::PrintSettings& settings) {
        settings.destination = "lab";
        return true;
    };
    c.printImage();
    // The cancelled print added no job, so the refused one is the first in the list.
    ASSERT_EQ (s->backend->jobs.size(), 1u);
    EXPECT_EQ (s->backend->jobs[0].width, 240);
    EXPECT_FALSE (s->backend->jobs[0].file.exists());
    EXPECT_EQ (s->alerts, (std::vector<juce::String> { "Print: client-error-not-possible" }));
    EXPECT_EQ (c.getPhotoSaveFlow().getRenderedPicture(), nullptr);

    // No destination: the message, and no render or dialog at all.
    s->alerts.clear();
    s->backend->destinations.clear();
    bool asked = false;
    // Returns true as well as noting the call, so a dialog opened by mistake would not pass for a
    // cancel.
    c.getPrintFlow().runDialog = [&] (sx::PrintBackend&, const std::vector<sx::PrintDestination>&,
                                      sx::PrintSettings&) { return asked = true; };
    c.printImage();
    EXPECT_FALSE (asked);
    EXPECT_EQ (s->alerts, (std::vector<juce::String> { juce::String ("Print: ") + PrintFlow::noPrinterText }));
    // The line above ties the alert to the constant; this one pins the wording itself, so a
    // changed text has to be changed here too.
    EXPECT_EQ (s->alerts[0],
               "Print: No printer is available. Add a printer in the system's printer settings, then try again.");
    EXPECT_EQ (filesIn (run), before);
}

TEST (Print, TheDialogStartsWithTheLastChoicesAndOffersThePrintersPapers)
{
    // Earlier tests in the same process may have left their printer and copies in the shared
    // settings, and the defaults checked below need a fresh start.
    PrintFlow::sharedSettings() = {};
    auto s = startWithPhoto ("kept", 120, 90);
    auto& c = *s->c;

    // The real dialog's content: the default printer with its default paper first.
    {
        PrintDialog dialog (*s->backend, s->backend->destinations, PrintFlow::sharedSettings());
        const auto first = dialog.getSettings();
        EXPECT_EQ (first.destination, "office");
        EXPECT_EQ (first.paper, "iso_a4_210x297mm");
        EXPECT_EQ (first.copies, 1);
        EXPECT_EQ (dialog.getPaperBox().getNumItems(), 2);
        // The synchronous notification makes the dialog react before the call returns, so the next
        // line already sees the paper list of "lab", which is empty.
        dialog.getDestinationBox().setSelectedItemIndex (1, juce::sendNotificationSync);
        EXPECT_EQ (dialog.getPaperBox().getNumItems(), 0);
        EXPECT_EQ (dialog.getSettings().paper, "");
    }

    c.getPrintFlow().runDialog = [] (sx::PrintBackend& backend, const std::vector<sx::PrintDestination>& d,
                                     sx::PrintSettings& settings) {
        PrintDialog dialog (backend, d, settings);
        // Picks US Letter, which is not the printer's default, so finding it again later proves
        // the choice was kept and not just worked out anew.
        dialog.getPaperBox().setSelectedItemIndex (0, juce::sendNotificationSync);
        dialog.getCopiesSlider().setValue (3);
        // The reference is how the choices get back to the flow; changes made only inside the
        // dialog would be lost with it.
        settings = dialog.getSettings();
        return true;
    };
    c.printImage();
    ASSERT_EQ (s->backend->jobs.size(), 1u);
    EXPECT_EQ (s->backend->jobs[0].options["media"], "na_letter_8.5x11in");
    EXPECT_EQ (s->backend->jobs[0].options["copies"], "3");

    // The next print opens on the same printer, paper and copies.
    sx::PrintSettings shown;
    c.getPrintFlow().runDialog = [&] (sx::PrintBackend& backend, const std::vector<sx::PrintDestination>& d,
                                      sx::PrintSettings& settings) {
        // A dialog built just to read what it starts with: 3 copies and US Letter, where a fresh
        // one gives 1 and A4. Returning false then cancels, so no second job is sent.
        shown = PrintDialog (backend, d, settings).getSettings();
        return false;
    };
    c.printImage();
    EXPECT_EQ (shown.destination, "office");
    EXPECT_EQ (shown.paper, "na_letter_8.5x11in");
    EXPECT_EQ (shown.copies, 3);
}

TEST (Print, TheRealDialogRunsModallyOverTheWindowAndItsCancelPrintsNothing)
{
    // On a screen of its own (addToDesktop): the dialog is a real window.
    PrintFlow::sharedSettings() = {};
    auto s = startWithPhoto ("modal", 160, 120);
    auto& c = *s->c;
    c.getPrintFlow().runDialog = nullptr;
    juce::String title;
    // Tells a dialog that was never found (-1) from one with an empty paper list (0).
    int papers = -1;
    // Polled until the dialog is up: under load it may take longer to appear.
    std::function<void()> cancelWhenShown = [&] {
        // The cast gives null both when nothing is modal and when the modal component is of
        // another kind; either way it looks again 50 ms later.
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        if (window == nullptr)
        {
            juce::Timer::callAfterDelay (50, cancelWhenShown);
            return;
        }
        title = window->getName();
        if (auto* dialog = dynamic_cast<PrintDialog*> (window->getContentComponent()))
            papers = dialog->getPaperBox().getNumItems();
        // The button is found by its text, so renaming it would leave the dialog open and the test
        // waiting. triggerClick() only posts the click, so the loop finishes before the dialog
        // closes.
        for (auto* b : window->getContentComponent()->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (b); button != nullptr && button->getButtonText() == "Cancel")
                button->triggerClick();
    };
    // Must be set going before printImage(), which does not return until the dialog is closed.
    juce::Timer::callAfterDelay (50, cancelWhenShown);
    c.printImage();
    EXPECT_EQ (title, "Print");
    EXPECT_TRUE (s->backend->jobs.empty());
    EXPECT_EQ (c.getPhotoSaveFlow().getRenderedPicture(), nullptr);
    // Both papers of "office" are listed, so the real dialog opened on the default printer.
    EXPECT_EQ (papers, 2);
}
