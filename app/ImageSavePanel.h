#pragma once
// What the photo save panel shows and hands back: the folder, the name with
// its extension, the format menu and the quality slider with their rules.
// Holds no window; ImageSaveDialog draws it and reports the user's changes.
#include "platform/PhotoWriter.h"

#include <juce_core/juce_core.h>

class ImageSavePanel
{
public:
    /** One row of the format menu. */
    struct Format
    {
        const char* title;
        sx::PhotoFileType type;
        const char* extension;
        /** The slider's right-hand label; null where the quality is hidden. */
        const char* bestLabel;
    };
    static constexpr int numFormats = 4;
    static const Format& getFormat (int index);

    /** Title "Save Image", JPEG, quality 80, nothing selected yet. */
    ImageSavePanel();

    juce::String title { "Save Image" };

    /** Remembers the name and chooses the type from its extension, ignoring
        case ("jpg", "jp2", "png", "tif", "tiff"); any other extension keeps it. */
    void setNameFieldStringValue (const juce::String& name);
    /** The name field as the user edits it; changes no type. */
    void setTypedName (const juce::String& name) { nameField = name; }
    const juce::String& getNameFieldStringValue() const noexcept { return nameField; }
    void setDirectory (const juce::File& folder) { directory = folder; }
    const juce::File& getDirectory() const noexcept { return directory; }

    /** Before showing: selects the row of the current type, then applies it. */
    void configureSavePanel();
    /** The user's choice in the format menu (-1: none). */
    void selectFormat (int index);
    /** Applies the selected row: type, end label, quality visibility, the one
        allowed extension, and the name's extension replaced with the row's. */
    void fileTypeChanged();

    int getSelectedIndex() const noexcept { return selectedIndex; }
    sx::PhotoFileType getImageType() const noexcept { return imageType; }
    bool isQualityVisible() const noexcept { return qualityVisible; }
    const juce::String& getBestLabel() const noexcept { return bestLabel; }
    const juce::String& getAllowedExtension() const noexcept { return allowedExtension; }
    void setQuality (int value) { quality = juce::jlimit (0, 100, value); }
    int getQuality() const noexcept { return quality; }

    /** A name typed with another format's extension ("x.png" while JPEG is
        selected) selects that format, keeping the name as typed. */
    void followTypedExtension();

    /** The file OK writes: the name in the folder, with the allowed extension
        added when the name has none; none without a name. */
    juce::File getChosenFile() const;

    /** The encoder's properties: "quality" (slider / 100) for JPEG and
        JPEG 2000, "tiffCompression" 5 (LZW) for TIFF, nothing for PNG. */
    juce::NamedValueSet getImageProperties() const;
    /** The same as writer settings (type and quality; 100 is lossless). */
    sx::PhotoWriteSettings getWriteSettings() const;

private:
    juce::String nameField;
    juce::File directory;
    sx::PhotoFileType imageType = sx::PhotoFileType::jpeg;
    int selectedIndex = -1;
    int quality = 80;
    bool qualityVisible = true;
    juce::String bestLabel { "Best" };
    juce::String allowedExtension { "jpg" };
};
