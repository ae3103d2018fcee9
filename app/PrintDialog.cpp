/*
 * Lets the user pick a printer, a paper and a number of copies in a modal window. The chosen
 * printer decides which papers are asked of the backend, so each change of printer refills the
 * paper box. The selections become print settings only when the dialog is read back after Print.
 * Both boxes list their items in the order of the vectors behind them, and a box index is used
 * directly as a vector index.
 */
#include "app/PrintDialog.h"

PrintDialog::PrintDialog (sx::PrintBackend& printBackend, const std::vector<sx::PrintDestination>& dests,
                          const sx::PrintSettings& settings)
    : backend (printBackend), destinations (dests)
{
    for (auto* label : { &destinationLabel, &paperLabel, &copiesLabel })
    {
        label->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (label);
    }

    int chosen = 0;
    for (size_t i = 0; i < destinations.size(); ++i)
    {
        // Ids start at 1 because a combo box reserves 0 for "nothing selected".
        destinationBox.addItem (destinations[i].name, (int) i + 1);
        if (destinations[i].name == settings.destination)
            chosen = (int) i;
    }
    // Without a match for the saved name the first printer is chosen. No notification is sent, so
    // the papers are filled by the direct call below.
    destinationBox.setSelectedItemIndex (chosen, juce::dontSendNotification);
    destinationBox.onChange = [this] { fillPapers ({}); };
    fillPapers (settings.paper);

    copies.setRange (1.0, 999.0, 1.0);
    // A saved count outside the range is clamped: 0 becomes 1 and 5000 becomes 999.
    copies.setValue (juce::jlimit (1, 999, settings.copies), juce::dontSendNotification);

    printButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    printButton.onClick = [this] { close (1); };
    cancelButton.onClick = [this] { close (0); };
    for (juce::Component* c : { (juce::Component*) &destinationBox, (juce::Component*) &paperBox,
                                (juce::Component*) &copies, (juce::Component*) &printButton,
                                (juce::Component*) &cancelButton })
        addAndMakeVisible (c);
    setSize (420, 170);
}

void PrintDialog::fillPapers (const juce::String& preferred)
{
    paperBox.clear (juce::dontSendNotification);
    const int index = destinationBox.getSelectedItemIndex();
    papers = index >= 0 ? backend.getPaperSizes (destinations[(size_t) index].name) : std::vector<sx::PrintPaper>();
    // With A4 first, Letter second as the default and no match for the preferred paper, chosen
    // stays -1 and fallback is 1, so Letter is selected. With no default marked, the first paper
    // is.
    int chosen = -1, fallback = 0;
    for (size_t i = 0; i < papers.size(); ++i)
    {
        paperBox.addItem (papers[i].label, (int) i + 1);
        if (papers[i].media == preferred)
            chosen = (int) i;
        if (papers[i].isDefault)
            fallback = (int) i;
    }
    if (! papers.empty())
        paperBox.setSelectedItemIndex (chosen >= 0 ? chosen : fallback, juce::dontSendNotification);
    paperBox.setEnabled (! papers.empty());
}

// A box without a selection gives index -1, and its field then keeps the value a new PrintSettings
// has.
sx::PrintSettings PrintDialog::getSettings() const
{
    sx::PrintSettings s;
    const int d = destinationBox.getSelectedItemIndex();
    if (d >= 0 && (size_t) d < destinations.size())
        s.destination = destinations[(size_t) d].name;
    const int p = paperBox.getSelectedItemIndex();
    if (p >= 0 && (size_t) p < papers.size())
        s.paper = papers[(size_t) p].media;
    s.copies = (int) copies.getValue();
    return s;
}

void PrintDialog::close (int result)
{
    // Ends the modal loop in run, which returns this result.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
}

void PrintDialog::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void PrintDialog::resized()
{
    // Of the 170 pixels of height, 138 remain inside the margins; three rows of 26 plus 8 take
    // 102, leaving 36 for the 28-pixel buttons.
    auto area = getLocalBounds().reduced (16);
    auto row = [&area] { auto r = area.removeFromTop (26); area.removeFromTop (8); return r; };
    auto place = [] (juce::Rectangle<int> r, juce::Label& label, juce::Component& field) {
        label.setBounds (r.removeFromLeft (100));
        field.setBounds (r.reduced (4, 0));
    };
    place (row(), destinationLabel, destinationBox);
    place (row(), paperLabel, paperBox);
    auto copiesRow = row();
    copiesLabel.setBounds (copiesRow.removeFromLeft (100));
    copies.setBounds (copiesRow.removeFromLeft (140).reduced (4, 0));
    auto buttons = area.removeFromBottom (28);
    printButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    cancelButton.setBounds (buttons.removeFromRight (90));
}

bool PrintDialog::run (sx::PrintBackend& backend, const std::vector<sx::PrintDestination>& destinations,
                       sx::PrintSettings& settings, juce::Component* parent)
{
    auto* dialog = new PrintDialog (backend, destinations, settings);
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Print";
    // The window now owns the dialog, so the raw pointer is valid only while the window lives.
    options.content.setOwned (dialog);
    options.componentToCentreAround = parent;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    std::unique_ptr<juce::DialogWindow> window (options.create());
    window->setVisible (true);
    const int result = window->runModalLoop();
    // Read before the window goes out of scope and deletes the dialog. On any other result the
    // caller's settings stay untouched.
    if (result == 1)
        settings = dialog->getSettings();
    return result == 1;
}
