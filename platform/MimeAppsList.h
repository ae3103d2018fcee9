#pragma once
// Which installed application the desktop opens a file type with: the
// mimeapps.list files of the XDG folders, read in their order of precedence.
// A file that cannot be read is passed over as if it were not there.
#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace sx
{
class MimeAppsList
{
public:
    /** One mimeapps.list of the lookup order. */
    struct Source
    {
        juce::File file;
        /** "<desktop>-mimeapps.list": only its [Default Applications] count. */
        bool desktopSpecific = false;
        /** Its added and removed associations apply to the entries of this
            applications folder (an index into the folder list) and later
            ones; the configuration folders' files apply to all (0). */
        int firstFolder = 0;
    };

    /** The files in precedence order: for the configuration home, then each
        configuration folder, then each applications folder, first
        "<desktop>-mimeapps.list" for each desktop name in turn, then
        "mimeapps.list". */
    static std::vector<Source> lookupOrder (const juce::File& configHome, const juce::Array<juce::File>& configFolders,
                                            const juce::Array<juce::File>& applicationFolders,
                                            const juce::StringArray& desktops);

    /** The names in $XDG_CURRENT_DESKTOP, lowercased, in their order. */
    static juce::StringArray currentDesktops();

    /** The desktop-file ID of the default application for mimeType, or an
        empty string. folderOf gives the applications folder that holds an
        installed entry of that ID, or -1 when none does; typeListers are the
        installed IDs, in folder order, whose entries list mimeType.

        The first listed default that is installed and not removed by a file
        of higher precedence wins; when none does, the most preferred
        association: each file's defaults and added associations (less those
        removed before), then the entries listing the type (less all removed
        ones). */
    static juce::String defaultFor (const std::vector<Source>& sources, const juce::String& mimeType,
                                    const std::function<int (const juce::String& id)>& folderOf,
                                    const juce::StringArray& typeListers);
};
} // namespace sx
