#pragma once
// The order in which presets and preset folders are listed: file names
// lower-cased, digit runs compared by value.
#include <juce_core/juce_core.h>

class PresetFileOrder
{
public:
    /** Negative, 0 or positive as name a sorts before, with or after b. Digit
        runs compare by value (leading zeros dropped, then by length, then by
        digits, so runs of any length work); a digit sorts before any other
        character; other characters compare by their UTF-8 bytes read as
        signed; a name that ends first sorts first. Both are lower-cased. */
    static int compareNames (const juce::String& a, const juce::String& b);

    /** compareNames over the files' names (the text after the last "/"). */
    static int compareFiles (const juce::File& a, const juce::File& b);

    static void sort (juce::Array<juce::File>& files);
    static void sort (juce::StringArray& paths);
};
