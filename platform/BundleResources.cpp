/*
 * Finds a shipped read-only file by trying each candidate folder in turn, so a copy beside the
 * executable wins over an installed one.
 */
#include "platform/BundleResources.h"

namespace sx
{
juce::Array<juce::File> BundleResources::searchFolders()
{
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    return { exeFolder,
             exeFolder.getParentDirectory().getChildFile ("share/prismal-rimfold"),
             juce::File ("/usr/share/prismal-rimfold") };
}

juce::File BundleResources::find (const juce::String& fileName)
{
    // getChildFile would follow an absolute path or ".." out of the folder, so only plain names
    // pass.
    if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.containsChar ('/') || fileName.containsChar ('\\'))
        return {};
    for (const auto& folder : searchFolders())
    {
        const auto f = folder.getChildFile (fileName);
        if (f.existsAsFile())
            return f;
    }
    return {};
}
} // namespace sx
