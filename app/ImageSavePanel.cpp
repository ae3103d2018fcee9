/*
 * Keeps the file name, the selected format row and the image type in step. A name can choose the
 * type, and configureSavePanel finds the row for it; from then on fileTypeChanged derives
 * extension, label and quality visibility from the row. The chosen file and the writer settings
 * are computed from that state on request.
 */
#include "app/ImageSavePanel.h"

namespace
{
// The order matters: fileTypeChanged shows the quality for rows 0 and 1 by index.
const ImageSavePanel::Format formatRows[ImageSavePanel::numFormats] = {
    { "JPEG", sx::PhotoFileType::jpeg, "jpg", "Best" },
    { "JPEG2000", sx::PhotoFileType::jpeg2000, "jp2", "Lossless" },
    { "PNG", sx::PhotoFileType::png, "png", nullptr },
    { "TIFF", sx::PhotoFileType::tiff, "tiff", nullptr },
};
} // namespace

const ImageSavePanel::Format& ImageSavePanel::getFormat (int index)
{
    return formatRows[juce::jlimit (0, numFormats - 1, index)];
}

ImageSavePanel::ImageSavePanel() = default;

void ImageSavePanel::setNameFieldStringValue (const juce::String& name)
{
    nameField = name;
    // The leading "/" makes a bare name an absolute path, so that File can split off its
    // extension.
    const auto extension = juce::File::createFileWithoutCheckingPath ("/" + name).getFileExtension();
    // "jpeg" is written by the JPEG row but does not choose it here.
    if (extension.equalsIgnoreCase (".jpeg"))
        return;
    sx::PhotoWriter::typeForExtension (extension, imageType);
}

void ImageSavePanel::configureSavePanel()
{
    selectedIndex = -1;
    for (int i = 0; i < numFormats; ++i)
        if (formatRows[i].type == imageType)
            selectedIndex = i;
    fileTypeChanged();
}

void ImageSavePanel::selectFormat (int index)
{
    selectedIndex = index >= 0 && index < numFormats ? index : -1;
    fileTypeChanged();
}

void ImageSavePanel::fileTypeChanged()
{
    if (selectedIndex < 0)
    {
        allowedExtension = "jpg";
    }
    else
    {
        const auto& row = formatRows[selectedIndex];
        imageType = row.type;
        allowedExtension = row.extension;
        if (row.bestLabel != nullptr)
            bestLabel = row.bestLabel;
    }
    // Index -1 passes too, so the slider stays visible with no row selected.
    qualityVisible = selectedIndex <= 1;

    // "photo.tif" becomes "photo.tiff" under TIFF, while a bare "photo" stays bare until
    // getChosenFile completes it.
    const auto asFile = juce::File::createFileWithoutCheckingPath ("/" + nameField);
    if (asFile.getFileExtension().isNotEmpty())
        nameField = asFile.getFileNameWithoutExtension() + "." + allowedExtension;
}

void ImageSavePanel::followTypedExtension()
{
    sx::PhotoFileType typed;
    const auto extension = juce::File::createFileWithoutCheckingPath ("/" + nameField).getFileExtension();
    if (! sx::PhotoWriter::typeForExtension (extension, typed) || typed == imageType)
        return;
    // selectFormat would turn a typed "x.tif" into "x.tiff", so the name is saved and put back.
    const auto name = nameField;
    for (int i = 0; i < numFormats; ++i)
        if (formatRows[i].type == typed)
            selectFormat (i);
    nameField = name;
}

juce::File ImageSavePanel::getChosenFile() const
{
    // A name of spaces trims to nothing and gives no file.
    const auto name = nameField.trim();
    if (name.isEmpty() || directory == juce::File())
        return {};
    auto file = directory.getChildFile (name);
    if (file.getFileExtension().isEmpty())
        file = file.withFileExtension (allowedExtension);
    return file;
}

juce::NamedValueSet ImageSavePanel::getImageProperties() const
{
    juce::NamedValueSet properties;
    // The type decides, not the selected row; a slider at 80 gives 0.8.
    if (imageType == sx::PhotoFileType::jpeg || imageType == sx::PhotoFileType::jpeg2000)
        properties.set ("quality", (float) quality / 100.0f);
    else if (imageType == sx::PhotoFileType::tiff)
        properties.set ("tiffCompression", 5);
    return properties;
}

sx::PhotoWriteSettings ImageSavePanel::getWriteSettings() const
{
    sx::PhotoWriteSettings settings;
    settings.type = imageType;
    settings.quality = (float) quality / 100.0f;
    return settings;
}
