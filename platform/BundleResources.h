#pragma once
// Where the read-only files that ship with the program live: beside the
// executable in a build tree, or in the installed data folder
// (<prefix>/share/prismal-rimfold/).
#include <juce_core/juce_core.h>

namespace sx
{
struct BundleResources
{
    /** The folders searched, in order. */
    static juce::Array<juce::File> searchFolders();

    /** The first existing regular file of that plain name in the search
        folders, or an empty file. Names with separators or ".." are refused. */
    static juce::File find (const juce::String& fileName);
};
} // namespace sx
