#pragma once
// Finds the installed applications that the share menu offers under
// "Send To...": the desktop's default program for PNG pictures, then the
// maker's own applications, read from desktop entries in the XDG folders.
#include "platform/MimeAppsList.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

struct SxFoundApplication
{
    juce::File entry;   ///< the desktop entry file
    juce::String id;    ///< its desktop-file ID ("org.example.Viewer.desktop")
    juce::String name;  ///< Name=
    juce::String icon;  ///< Icon=
    juce::StringArray mimeTypes; ///< MimeType=
    int folder = -1;    ///< the index of the applications folder holding it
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
        std::vector<sx::MimeAppsList::Source> defaultLists;
        /** Data folders whose icons/hicolor themes are searched, then pixmaps. */
        juce::Array<juce::File> iconFolders;
    };

    /** The folders of the XDG rules: <support root>/applications, then each
        $XDG_DATA_DIRS/applications (default /usr/local/share:/usr/share);
        the mimeapps.list files (each desktop's own first) of
        $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS and the applications folders. */
    static Folders currentFolders();

    /** Every launchable entry by ID, the first folder holding an ID winning. */
    static std::vector<SxFoundApplication> installedApplications (const Folders& folders);

    /** The two passes: the default program for "image/png" when it is an
        installed entry other than selfId, then the entries whose ID contains
        "korvolab" (any case) by display name; self and names already listed
        are skipped. */
    static std::vector<SxFoundApplication> findApplications (const Folders& folders, const juce::String& selfId);

    /** Icon= as an absolute path, else the hicolor theme's PNG (48 to 256
        pixels), else its scalable SVG, else the pixmaps folder; an invalid
        image when none loads. An SVG is drawn on the message thread (a
        drawable is a component): from another thread this waits for it, and
        gives up when that thread is asked to exit. */
    static juce::Image loadIcon (const juce::String& icon, const Folders& folders);

    /** An SVG file drawn into a square image of side pixels; invalid when the
        file is missing, too large or not a picture. */
    static juce::Image renderSvgIcon (const juce::File& svg, int side = svgIconSide);

    static constexpr int svgIconSide = 64;
};
