#pragma once
// Finds the installed applications that the share menu offers under
// "Send To...": the desktop's default program for PNG pictures, then the
// maker's own applications, read from desktop entries in the XDG folders.
#include <juce_graphics/juce_graphics.h>

#include <vector>

struct SxFoundApplication
{
    juce::File entry;   ///< the desktop entry file
    juce::String id;    ///< its desktop-file ID ("org.example.Viewer.desktop")
    juce::String name;  ///< Name=
    juce::String icon;  ///< Icon=
};

class SxProShareApplicationFinder
{
public:
    /** Where entries, default-program lists and icons are looked up. */
    struct Folders
    {
        /** Entry folders, the first holding an ID winning. */
        juce::Array<juce::File> applicationFolders;
        /** mimeapps.list files, most important first. */
        juce::Array<juce::File> defaultLists;
        /** Data folders whose icons/hicolor themes are searched, then pixmaps. */
        juce::Array<juce::File> iconFolders;
    };

    /** The folders of the XDG rules: <support root>/applications, then each
        $XDG_DATA_DIRS/applications (default /usr/local/share:/usr/share);
        mimeapps.list in $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS and the
        applications folders. */
    static Folders currentFolders();

    /** Every launchable entry by ID, the first folder holding an ID winning. */
    static std::vector<SxFoundApplication> installedApplications (const Folders& folders);

    /** The two passes: the default program for "image/png" when it is an
        installed entry other than selfId, then the entries whose ID contains
        "korvolab" (any case) by display name; self and names already listed
        are skipped. */
    static std::vector<SxFoundApplication> findApplications (const Folders& folders, const juce::String& selfId);

    /** Icon= as an absolute path, else the hicolor theme's PNG (48 to 256
        pixels), else the pixmaps folder; an invalid image when none loads. */
    static juce::Image loadIcon (const juce::String& icon, const Folders& folders);
};
