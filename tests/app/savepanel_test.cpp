// The photo save panel's rules without a window, and its dialog driven
// through its components: the format menu, the quality controls and their
// labels, the name's extension and the encoder properties.
#include "app/ImageSaveDialog.h"
#include "app/ImageSavePanel.h"
#include "tests/support/MessagePump.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

// Exercises the save panel's decisions first on their own and then through the dialog that
// displays them. A typical case gives the panel a name, lets configureSavePanel, selectFormat or
// followTypedExtension settle the format, and reads back the type, extension, labels and encoder
// properties. Formats go by index, 0 JPEG, 1 JPEG 2000, 2 PNG and 3 TIFF, while the dialog's menu
// ids are one higher. The dialog cases share one panel with the dialog built on it, so a change
// made in a control is checked on the panel as well.
TEST (ImageSavePanel, APresetNameChoosesTheFormatAndItsControls)
{
    struct Case
    {
        const char* name;
        int index;
        bool quality;
        const char* allowed;
    };
    // Case does not matter in the ending, and "tif" and "tiff" both lead to index 3, whose allowed
    // extension is "tiff". An ending that chooses nothing leaves a new panel at index 0.
    const Case cases[] = {
        { "holiday.png", 2, false, "png" }, { "IMG.JPG", 0, true, "jpg" },    { "scan.TIF", 3, false, "tiff" },
        { "scan.tiff", 3, false, "tiff" },  { "art.jp2", 1, true, "jp2" },
        { "photo.jpeg", 0, true, "jpg" }, // not a choosing extension: the type stays JPEG
        { "notes.txt", 0, true, "jpg" },    { "noextension", 0, true, "jpg" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new panel for each row, because a name that chooses nothing would otherwise show the
        // format left by the row before.
        ImageSavePanel panel;
        EXPECT_EQ (panel.title, "Save Image");
        // The name comes before configureSavePanel, which takes the format from it.
        panel.setNameFieldStringValue (c.name);
        panel.configureSavePanel();
        EXPECT_EQ (panel.getSelectedIndex(), c.index);
        EXPECT_EQ (panel.isQualityVisible(), c.quality);
        EXPECT_EQ (panel.getAllowedExtension(), c.allowed);
    }
}

TEST (ImageSavePanel, SwitchingFormatsRenamesTheExtensionAndTheBestLabel)
{
    ImageSavePanel panel;
    panel.setNameFieldStringValue ("photo.jpg");
    panel.configureSavePanel();
    EXPECT_EQ (panel.getBestLabel(), "Best");
    panel.selectFormat (1);
    EXPECT_EQ (panel.getNameFieldStringValue(), "photo.jp2");
    EXPECT_EQ (panel.getBestLabel(), "Lossless");
    EXPECT_EQ (panel.getImageType(), sx::PhotoFileType::jpeg2000);
    panel.selectFormat (0);
    EXPECT_EQ (panel.getNameFieldStringValue(), "photo.jpg");
    EXPECT_EQ (panel.getBestLabel(), "Best");
    panel.selectFormat (3);
    EXPECT_EQ (panel.getNameFieldStringValue(), "photo.tiff");
    EXPECT_FALSE (panel.isQualityVisible());

    // A name without extension keeps its text; OK adds the format's extension.
    panel.setTypedName ("my photo");
    // With no extension to replace, the change of format leaves the text alone; only the chosen
    // file gets ".png".
    panel.selectFormat (2);
    EXPECT_EQ (panel.getNameFieldStringValue(), "my photo");
    panel.setDirectory (juce::File ("/tmp/pictures"));
    EXPECT_EQ (panel.getChosenFile().getFullPathName(), "/tmp/pictures/my photo.png");
    // An extension already in the name is kept even if it belongs to no format here, so PNG does
    // not turn this into "kept.name.bmp.png".
    panel.setTypedName ("kept.name.bmp");
    EXPECT_EQ (panel.getChosenFile().getFileName(), "kept.name.bmp");
    // A name of blanks alone counts as no name and yields the empty File.
    panel.setTypedName ("  ");
    EXPECT_EQ (panel.getChosenFile(), juce::File());

    // A typed name with another format's extension chooses that format.
    panel.selectFormat (0);
    // Typing alone does not switch the format; followTypedExtension does. It also leaves the typed
    // spelling alone, so ".tif" is not rewritten to TIFF's own "tiff".
    panel.setTypedName ("typed.tif");
    panel.followTypedExtension();
    EXPECT_EQ (panel.getImageType(), sx::PhotoFileType::tiff);
    EXPECT_EQ (panel.getNameFieldStringValue(), "typed.tif");
    // The panel stands at TIFF here, so ending at JPEG shows that ".jpeg" is recognised on this
    // path and is not just the default.
    panel.setTypedName ("typed.jpeg");
    panel.followTypedExtension();
    EXPECT_EQ (panel.getImageType(), sx::PhotoFileType::jpeg);
    EXPECT_EQ (panel.getNameFieldStringValue(), "typed.jpeg");
    panel.setTypedName ("typed.bmp");
    panel.followTypedExtension();
    EXPECT_EQ (panel.getImageType(), sx::PhotoFileType::jpeg);

    // No selection: the type stays, the extension is "jpg".
    panel.selectFormat (2);
    // The two getters part here: the type is still PNG from the call before, while the extension
    // falls back to "jpg". Neither can be derived from the other without a selection.
    panel.selectFormat (-1);
    EXPECT_EQ (panel.getImageType(), sx::PhotoFileType::png);
    EXPECT_EQ (panel.getAllowedExtension(), "jpg");
}

TEST (ImageSavePanel, PropertiesCarryTheQualityOrLzw)
{
    ImageSavePanel panel;
    panel.configureSavePanel();
    // The panel counts quality from 0 to 100 and the encoder gets a fraction, so the default 80
    // becomes 0.8.
    EXPECT_EQ (panel.getQuality(), 80);
    auto jpeg = panel.getImageProperties();
    EXPECT_FLOAT_EQ ((float) jpeg["quality"], 0.8f);
    EXPECT_EQ (jpeg.size(), 1);
    EXPECT_FLOAT_EQ (panel.getWriteSettings().quality, 0.8f);

    panel.selectFormat (1);
    panel.setQuality (100);
    EXPECT_FLOAT_EQ ((float) panel.getImageProperties()["quality"], 1.0f);
    EXPECT_FLOAT_EQ (panel.getWriteSettings().quality, 1.0f); // lossless

    panel.selectFormat (2);
    // PNG takes neither a quality nor a compression entry, so its set is empty.
    EXPECT_EQ (panel.getImageProperties().size(), 0);
    panel.selectFormat (3);
    auto tiff = panel.getImageProperties();
    // In the TIFF compression tag 5 stands for LZW.
    EXPECT_EQ ((int) tiff["tiffCompression"], 5);
    EXPECT_EQ (panel.getWriteSettings().type, sx::PhotoFileType::tiff);
}

TEST (ImageSaveDialog, TheControlsShowAndChangeThePanel)
{
    const auto folder = sx::test::freshFolder ("dialog");
    // Declared before the dialog, so it is destroyed after it; the dialog is built on this very
    // object.
    ImageSavePanel panel;
    panel.setDirectory (folder);
    panel.setNameFieldStringValue ("holiday.png");
    // There is no configureSavePanel call in this test: building the dialog is enough for the
    // name's ".png" to choose PNG.
    ImageSaveDialog dialog (panel);

    EXPECT_EQ (dialog.getFormatMenu().getText(), "PNG");
    EXPECT_FALSE (dialog.getQualitySlider().isVisible());
    EXPECT_EQ (dialog.getBrowser().getSelectedFile (0), folder.getChildFile ("holiday.png"));

    // Id 2 is format index 1, since a ComboBox keeps id 0 for no selection. The synchronous
    // notification runs the handlers before the call returns, so no message loop is needed before
    // the checks.
    dialog.getFormatMenu().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (dialog.getQualitySlider().isVisible());
    EXPECT_EQ (dialog.getBestLabel().getText(), "Lossless");
    EXPECT_EQ (dialog.getBrowser().getSelectedFile (0).getFileName(), "holiday.jp2");
    EXPECT_EQ (dialog.getQualitySlider().getMinimum(), 0.0);
    EXPECT_EQ (dialog.getQualitySlider().getMaximum(), 100.0);
    dialog.getQualitySlider().setValue (35.0, juce::sendNotificationSync);
    EXPECT_EQ (panel.getQuality(), 35);

    // The new name is only in the browser until accept() passes it to the panel, which then adds
    // ".jp2".
    dialog.getBrowser().setFileName ("renamed");
    EXPECT_TRUE (dialog.accept());
    EXPECT_EQ (panel.getChosenFile(), folder.getChildFile ("renamed.jp2"));
    EXPECT_EQ (panel.getImageType(), sx::PhotoFileType::jpeg2000);
}

TEST (ImageSaveDialog, WhatTheUserTypesBeforeTheWindowHasTheFocusIsKept)
{
    // Without a window manager the focus comes late, and the dialog keeps
    // offering the name field the keys (its text selected) until it has them.
    ImageSavePanel panel;
    panel.setDirectory (sx::test::freshFolder ("typed"));
    panel.setNameFieldStringValue ("blocks.jpg");
    ImageSaveDialog dialog (panel);
    juce::TextEditor* editor = nullptr;
    // The name field is found by its type among the browser's direct children.
    for (auto* child : dialog.getBrowser().getChildren())
        if (auto* e = dynamic_cast<juce::TextEditor*> (child))
            editor = e;
    ASSERT_NE (editor, nullptr);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200); // shown

    // The first letter replaces the suggested name; the next ones follow it.
    editor->selectAll();
    editor->insertTextAtCaret ("s");
    // Long enough for further offers of the focus to come. If one selected the text again, the
    // next insertion would replace the "s" and leave "aved.png".
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1500);
    editor->insertTextAtCaret ("aved.png");
    EXPECT_EQ (editor->getText(), "saved.png");
}

TEST (ImageSaveDialog, TheListingFollowsTheChosenFormatWhileItIsStillBeingRead)
{
    // Enough files that the browser's thread is still reading the folder
    // while the format changes under it, again and again.
    const auto folder = sx::test::freshFolder ("listing");
    // Even numbers become PNG and odd ones JPEG, 750 of each.
    for (int i = 0; i < 1500; ++i)
        folder.getChildFile (juce::String::formatted ("f%04d.%s", i, i % 2 == 0 ? "png" : "jpg")).create();
    folder.getChildFile ("scan.tiff").create();
    folder.getChildFile ("scan.tif").create();
    ImageSavePanel panel;
    panel.setDirectory (folder);
    panel.setNameFieldStringValue ("holiday.png");
    ImageSaveDialog dialog (panel);
    auto* display = dialog.getBrowser().getDisplayComponent();
    ASSERT_NE (display, nullptr);
    const auto& list = display->directoryContentsList;

    for (int i = 0; i < 40; ++i)
    {
        // Switches between JPEG (id 1) and PNG (id 3), giving the message loop only about a
        // millisecond each time.
        dialog.getFormatMenu().setSelectedId (i % 2 == 0 ? 1 : 3, juce::sendNotificationSync);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    dialog.getFormatMenu().setSelectedId (4, juce::sendNotificationSync); // TIFF
    ASSERT_TRUE (sx::test::pumpUntil ([&] { return ! list.isStillLoading(); }));
    // The folder has scan.tiff and scan.tif, but the listing goes by the format's own extension,
    // "tiff", so one file remains.
    ASSERT_EQ (list.getNumFiles(), 1);
    EXPECT_EQ (list.getFile (0).getFileName(), "scan.tiff");

    dialog.getFormatMenu().setSelectedId (3, juce::sendNotificationSync); // PNG
    // The count is part of the condition so that the single TIFF entry of the previous listing
    // cannot end the wait.
    ASSERT_TRUE (sx::test::pumpUntil ([&] { return ! list.isStillLoading() && list.getNumFiles() > 1; }));
    EXPECT_EQ (list.getNumFiles(), 750);
    for (int i = 0; i < list.getNumFiles(); ++i)
        EXPECT_TRUE (list.getFile (i).getFileName().endsWith (".png")) << list.getFile (i).getFileName();
}
