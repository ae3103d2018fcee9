#include "core/SxSettingsFile.h"

#include "core/SxXmlReader.h"
#include "platform/AtomicFile.h"

#include <cstring>

namespace sx
{
namespace
{
// The framework saves through "<name>_temp<hex><extension>" beside the file;
// a save that was cut off leaves one behind, which carries the settings'
// own extension.
void removeFrameworkTemporaries (const juce::File& file)
{
    const auto prefix = file.getFileNameWithoutExtension() + "_temp";
    const auto extension = file.getFileExtension();
    for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*_temp*"))
    {
        const auto name = f.getFileName();
        if (! name.startsWith (prefix) || ! name.endsWith (extension))
            continue;
        const auto middle = name.substring (prefix.length(), name.length() - extension.length());
        if (middle.isNotEmpty() && middle.containsOnly ("0123456789abcdef"))
            f.deleteFile();
    }
}
// The framework's loader prints a value held as an element in its
// single-line form, which indents an element that follows text and may then
// write a null line break (a crash): before its children or between its
// attributes. Its own writer never puts text before an element.
bool hasElementAfterText (const juce::XmlElement& element)
{
    bool afterText = false;
    for (auto* child : element.getChildIterator())
    {
        if (child->isTextElement())
        {
            afterText = true;
            continue;
        }
        if (afterText || hasElementAfterText (*child))
            return true;
    }
    return false;
}

/** Such values become plain text, the form the loader takes as it is. The
    whole value is checked: the loader skips as white space some text the
    checked parser keeps, so the element it prints need not be the first. */
void flattenValuesTheLoaderCannotPrint (juce::XmlElement& properties)
{
    for (auto* value : properties.getChildWithTagNameIterator ("VALUE"))
    {
        if (! hasElementAfterText (*value))
            continue;
        auto* held = value->getFirstChildElement();
        while (held != nullptr && held->isTextElement())
            held = held->getNextElement();
        if (held == nullptr)
            continue;
        const auto text = held->toString (juce::XmlElement::TextFormat().withoutHeader());
        value->deleteAllChildElements();
        value->setAttribute ("val", text);
    }
}
} // namespace

bool prepareSettingsFile (const juce::File& file)
{
    if (file.getParentDirectory().isDirectory())
        removeFrameworkTemporaries (file);
    if (! file.existsAsFile())
        return true;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    if (bytes.isEmpty())
        return true;
    auto xml = parseXmlBytes (bytes.getData(), bytes.getSize());
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
    {
        const auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
        aside.deleteFile();
        if (! file.moveFileTo (aside))
            file.deleteFile();
        return false;
    }
    flattenValuesTheLoaderCannotPrint (*xml);
    // The framework's writer never emits what its parser cannot read.
    const auto canonical = xml->toString();
    const auto utf8 = canonical.toRawUTF8();
    const auto length = canonical.getNumBytesAsUTF8();
    if (length != bytes.getSize() || std::memcmp (utf8, bytes.getData(), length) != 0)
        writeFileAtomically (file, utf8, length);
    return true;
}

std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& file, int millisecondsBeforeSaving)
{
    prepareSettingsFile (file);
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = millisecondsBeforeSaving;
    return std::make_unique<juce::PropertiesFile> (file, options);
}
} // namespace sx
