/*
 * Runs a modal save window whose controls are views of one ImageSavePanel. A change in the menu or
 * slider goes into the panel at once, while folder and typed name are copied from the browser when
 * a format is chosen or the save is accepted. showPanelState then brings the controls back in line
 * with the panel's rules. Closing goes through finish, whose 1 or 0 runModal turns into its
 * result. The panel is held by reference, so it must outlive the dialog, and it carries the answer
 * afterwards.
 */
#include "app/ImageSaveDialog.h"

namespace
{
// The last flag keeps a typed name in the field while the user moves to another folder.
constexpr int browserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::doNotClearFileNameOnRootChange;

juce::File startFolder (const ImageSavePanel& panel)
{
    const auto& folder = panel.getDirectory();
    // A folder that was never set, or no longer exists, is not a directory and gives way to the
    // user's pictures.
    return folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userPicturesDirectory);
}

/** The panel set up for the dialog, before the browser starts listing. */
ImageSavePanel& configured (ImageSavePanel& panel)
{
    panel.configureSavePanel();
    return panel;
}
} // namespace

ImageSaveDialog::FormatFiles::FormatFiles (const juce::String& extension)
    : juce::FileFilter ("Images"), wildcard ("*." + extension)
{
}

bool ImageSaveDialog::FormatFiles::show (const juce::String& extension)
{
    const std::lock_guard<std::mutex> held (lock);
    const auto wanted = "*." + extension;
    // An unchanged pattern returns false, which spares the caller a fresh listing of the folder.
    if (wanted == wildcard)
        return false;
    wildcard = wanted;
    return true;
}

bool ImageSaveDialog::FormatFiles::isFileSuitable (const juce::File& file) const
{
    juce::String pattern;
    {
        // The pattern is copied under the lock and matched outside it, so a long listing holds up
        // the menu as little as possible. Matching ignores case: "*.jpg" accepts "A.JPG".
        const std::lock_guard<std::mutex> held (lock);
        pattern = wildcard;
    }
    return file.getFileName().matchesWildcard (pattern, true);
}

// Members are initialised in their declared order: panel, files, browser. The panel is therefore
// configured before its allowed extension becomes the filter's pattern, and the filter exists
// before the browser uses it.
ImageSaveDialog::ImageSaveDialog (ImageSavePanel& p)
    : panel (configured (p)), files (panel.getAllowedExtension()),
      browser (browserFlags, startFolder (p), &files, nullptr)
{
    browser.setFileName (panel.getNameFieldStringValue());
    browser.addListener (this);
    addAndMakeVisible (browser);

    // The accessory's controls at their places in a 253 x 90 strip.
    for (auto* label : { &formatLabel, &qualityLabel, &leastLabel, &bestLabel })
    {
        label->setEditable (false);
        label->setBorderSize ({});
        accessory.addAndMakeVisible (label);
    }
    const auto smallFont = juce::Font (11.0f);
    leastLabel.setFont (smallFont);
    bestLabel.setFont (smallFont);
    formatLabel.setBounds (17, 10, 53, 17);
    formatMenu.setBounds (72, 8, 160, 26);
    qualityLabel.setBounds (17, 40, 53, 17);
    qualitySlider.setBounds (71, 42, 160, 25);
    leastLabel.setBounds (80, 71, 35, 11);
    bestLabel.setBounds (190, 71, 66, 11);
    // Item ids are row + 1, because a ComboBox keeps id 0 for "nothing selected".
    for (int i = 0; i < ImageSavePanel::numFormats; ++i)
        formatMenu.addItem (ImageSavePanel::getFormat (i).title, i + 1);
    qualitySlider.setRange (0.0, 100.0, 1.0);
    qualitySlider.setValue (panel.getQuality(), juce::dontSendNotification);
    qualitySlider.onValueChange = [this] { panel.setQuality ((int) qualitySlider.getValue()); };
    formatMenu.onChange = [this] { formatChosen(); };
    accessory.addAndMakeVisible (formatMenu);
    accessory.addAndMakeVisible (qualitySlider);
    addAndMakeVisible (accessory);

    saveButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { finish (0); };
    addAndMakeVisible (saveButton);
    addAndMakeVisible (cancelButton);

    showPanelState();
    setSize (680, 560);
    startTimer (100);
}

ImageSaveDialog::~ImageSaveDialog()
{
    browser.removeListener (this);
}

void ImageSaveDialog::showPanelState()
{
    const int index = panel.getSelectedIndex();
    // Index -1 becomes id 0 and clears the menu. Without dontSendNotification this would call
    // formatChosen, which calls back here.
    formatMenu.setSelectedId (index >= 0 ? index + 1 : 0, juce::dontSendNotification);
    const bool quality = panel.isQualityVisible();
    for (juce::Component* c : { (juce::Component*) &qualityLabel, (juce::Component*) &qualitySlider,
                                (juce::Component*) &leastLabel, (juce::Component*) &bestLabel })
        c->setVisible (quality);
    bestLabel.setText (panel.getBestLabel(), juce::dontSendNotification);

    // Only the chosen format's files are listed.
    if (files.show (panel.getAllowedExtension()))
        browser.refresh();
}

void ImageSaveDialog::formatChosen()
{
    // The edited name must reach the panel before selectFormat, which rewrites its extension, and
    // return to the browser after it. With "a.jpg" typed, choosing PNG shows "a.png"; without the
    // first step the user's edits would be lost.
    panel.setTypedName (browser.getSelectedFile (0).getFileName());
    panel.selectFormat (formatMenu.getSelectedId() - 1);
    browser.setFileName (panel.getNameFieldStringValue());
    showPanelState();
    // The menu's window is still up while its choice is reported and goes
    // right after; nothing redraws what it covered (the dialog, and the main
    // window where it reached past the dialog), so the windows paint
    // themselves again once it is gone.
    juce::MessageManager::callAsync ([] {
        // Nothing of the dialog is captured, since it may be gone when this runs.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            desktop.getComponent (i)->repaint();
    });
}

bool ImageSaveDialog::accept()
{
    // The text is resolved against the browser's folder, then split again into folder and name for
    // the panel.
    const auto typed = browser.getSelectedFile (0);
    panel.setDirectory (typed.getParentDirectory());
    panel.setTypedName (typed.getFileName());
    // The extension is added before the test for an existing file, so "photo" under JPEG asks
    // about "photo.jpg", the file the panel will name.
    const auto target = panel.getChosenFile();
    if (target == juce::File() || browser.getSelectedFile (0).isDirectory())
        return false;
#if JUCE_MODAL_LOOPS_PERMITTED
    if (target.existsAsFile()
        && ! juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, panel.title,
                                                 "\"" + target.getFileName()
                                                     + "\" already exists. Do you want to replace it?",
                                                 "Replace", "Cancel", this))
        return false;
#endif
    // Stores the completed name, so the panel's name field also reads "photo.jpg" and
    // getChosenFile gives the same file again.
    panel.setDirectory (target.getParentDirectory());
    panel.setTypedName (target.getFileName());
    finish (1);
    return true;
}

void ImageSaveDialog::finish (int result)
{
    // Under runModal the modal component is the surrounding window, so the result has to go there;
    // a dialog shown without one ends its own modal state.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        window->exitModalState (result);
    else
        exitModalState (result);
}

void ImageSaveDialog::timerCallback()
{
    // The name field takes the keys as soon as the window has the focus
    // (that comes late without a window manager), its text selected, as in
    // any save panel. The selection is made here, and only until the user
    // types: the focus may come after the first letters, and a selection
    // made then would have the next letters replace them.
    for (auto* child : browser.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
        {
            editor->setSelectAllWhenFocused (false);
            // Stops on focus, on text that differs from the panel's name, or after 50 tries, about
            // five seconds at 100 ms each. The counter comes last, so it rises just on ticks that
            // still need a try.
            if (editor->hasKeyboardFocus (false) || editor->getText() != panel.getNameFieldStringValue()
                || ++focusAttempts > 50)
            {
                stopTimer();
                return;
            }
            editor->grabKeyboardFocus();
            editor->selectAll();
        }
}

void ImageSaveDialog::resized()
{
    // Fixed heights are cut from the bottom and the browser takes the rest. At 680 x 560 the inner
    // area is 664 x 544; less 28, 6 and 90, the browser gets 664 x 420.
    auto area = getLocalBounds().reduced (8);
    auto buttons = area.removeFromBottom (28);
    cancelButton.setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    saveButton.setBounds (buttons.removeFromRight (90));
    area.removeFromBottom (6);
    auto strip = area.removeFromBottom (90);
    accessory.setBounds (strip.withSizeKeepingCentre (253, 90));
    browser.setBounds (area);
}

bool ImageSaveDialog::runModal (ImageSavePanel& panel, juce::Component* parent)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    auto* content = new ImageSaveDialog (panel);
    juce::DialogWindow::LaunchOptions options;
    // The window owns the dialog and deletes it on closing, so results are read from panel, not
    // from content.
    options.content.setOwned (content);
    options.dialogTitle = panel.title;
    options.componentToCentreAround = parent;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    // Any ending other than finish (1), such as Cancel or Escape, counts as not saved.
    return options.runModal() == 1;
#else
    // Without modal loops nothing is shown and the caller sees the same result as a cancel.
    juce::ignoreUnused (panel, parent);
    return false;
#endif
}
