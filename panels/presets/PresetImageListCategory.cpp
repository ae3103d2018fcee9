/*
 * Points the thumbnail list at one category's folder below EffectPresets and adds project files to
 * the listing when that folder is the Projects one.
 */
#include "panels/presets/PresetImageListCategory.h"

#include "core/GenericAppComponent.h"

PresetImageListCategory::PresetImageListCategory (const juce::String& name) : PresetImageList (name) {}

juce::String PresetImageListCategory::getPresetFolder (const juce::String& subfolder)
{
    auto path = getDataFolder().getChildFile ("EffectPresets").getFullPathName() + "/";
    if (folderName.isNotEmpty())
        path << folderName << "/";
    if (subfolder.isNotEmpty())
        path << subfolder << "/";
    return path;
}

juce::Array<juce::File> PresetImageListCategory::listPresetFiles (const juce::String& subfolder)
{
    const auto folderPath = getPresetFolder (subfolder);
    const juce::File folder (folderPath);
    juce::Array<juce::File> result;
    if (! folder.isDirectory())
        return result;

    auto* main = GenericAppComponent::getInstance();
    // Only the last folder name counts: ".../EffectPresets/Projects/" gives "Projects", while a
    // subfolder of it gives its own name and so lists presets alone. Project files come ahead of
    // the presets.
    const auto ownName = folderPath.trimCharactersAtEnd ("/").fromLastOccurrenceOf ("/", false, false);
    if (main != nullptr && main->usesProjects() && ownName == "Projects")
        result = findFilesMatching (folder, "*." + main->getProjectFileExtension() + "*");
    result.addArray (findFilesMatching (folder, "*.pre*"));
    return result;
}
