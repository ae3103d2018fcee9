#pragma once
// Is a folder the application's filter plug-in? Its "Contents/Info.plist",
// read as a property set, names the expected bundle identifier, or names no
// identifier and the expected bundle name. A symbolic link never passes.
// Shared by the installer and its privileged helper.
#include <juce_core/juce_core.h>

struct PluginBundleCheck
{
    enum class Result
    {
        matches,
        absent,    ///< nothing at the path
        different, ///< another bundle, a plain file, a link, an unreadable list
        readError  ///< the path or its list could not be read; errno in error
    };

    static Result check (const juce::File& bundle, const juce::String& expectedIdentifier,
                         const juce::String& expectedName, int* error = nullptr);

    /** The bundle identifier its Info.plist names, or empty. */
    static juce::String identifierOf (const juce::File& bundle);
};
