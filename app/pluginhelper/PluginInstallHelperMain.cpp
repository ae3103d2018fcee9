// The privileged plug-in copy as a program of its own:
//   prismal-plugin-install-helper SOURCE FOLDER IDENTIFIER NAME FILENAME
// Prints one reason (or the retained copy's line) and exits 0 when the
// plug-in is in place.
#include "app/PrivilegedPluginCopy.h"

#include <cstdio>

int main (int argc, char* argv[])
{
    if (argc != 6)
    {
        std::fputs ("usage: prismal-plugin-install-helper SOURCE FOLDER IDENTIFIER NAME FILENAME\n", stderr);
        return 2;
    }
    auto arg = [argv] (int i) { return juce::String::fromUTF8 (argv[i]); };
    juce::String output;
    const int status = PrivilegedPluginCopy::run ({ arg (1), arg (2), arg (3), arg (4), arg (5) }, output);
    if (output.isNotEmpty())
        std::fprintf (stdout, "%s\n", output.toRawUTF8());
    return status;
}
