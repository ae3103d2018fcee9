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
