/*
 * Parses the main group of a desktop entry file into fields and turns an Exec value into an
 * argument vector. Two layers of escaping are undone in order: read resolves the string escapes,
 * then commandFor applies the quoting rules, so it expects exec as read stored it. The path is
 * inserted as text while the line is being split and is not scanned itself, so spaces or quotes in
 * it cannot create further arguments.
 */
#include "platform/DesktopEntry.h"

#include "platform/Utf8Text.h"

namespace sx
{
namespace
{
/** The string escapes of a value: \s \n \t \r \\. */
juce::String unescapeValue (const juce::String& raw)
{
    juce::String out;
    for (auto p = raw.getCharPointer(); ! p.isEmpty(); ++p)
    {
        auto c = *p;
        if (c == '\\' && ! (p + 1).isEmpty())
        {
            const auto next = *(p + 1);
            const juce::juce_wchar mapped = next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r'
                                      : next == '\\'                                                  ? '\\'
                                                                                                       : 0;
            // Zero means no known escape: the backslash is then kept as an ordinary character, as
            // is one at the very end.
            if (mapped != 0)
            {
                out += juce::String::charToString (mapped);
                // Stepping over the escaped character keeps it from starting an escape of its own:
                // \\s gives \s, not a backslash and a space.
                ++p;
                continue;
            }
        }
        out += juce::String::charToString (c);
    }
    return out;
}
} // namespace

bool DesktopEntry::read (const juce::File& file, DesktopEntry& entry)
{
    if (! file.existsAsFile() || file.getSize() > 1024 * 1024)
        return false;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return false;
    const auto text = sx::stringFromUtf8 (static_cast<const char*> (bytes.getData()), bytes.getSize());
    const auto lines = juce::StringArray::fromLines (text);

    bool inGroup = false, found = false;
    // Cleared only after the file has loaded, so an earlier failure leaves the caller's entry
    // untouched, while a file without the group leaves it empty.
    entry = {};
    for (auto line : lines)
    {
        line = line.trimStart();
        if (line.isEmpty() || line.startsWithChar ('#'))
            continue;
        if (line.startsWithChar ('['))
        {
            // Any other header turns reading off, so the Name and Exec of an action group cannot
            // overwrite the main ones.
            inGroup = line.trimEnd() == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        if (! inGroup)
            continue;
        const int eq = line.indexOfChar ('=');
        if (eq <= 0)
            continue;
        const auto key = line.substring (0, eq).trim();
        const auto value = unescapeValue (line.substring (eq + 1).trim());
        // Keys must match exactly, which is what passes over Name[de] and the like. A repeated key
        // takes its last value.
        if (key == "Type")
            entry.type = value;
        else if (key == "Name")
            entry.name = value;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "MimeType")
        {
            entry.mimeTypes = juce::StringArray::fromTokens (value, ";", "");
            entry.mimeTypes.trim();
            entry.mimeTypes.removeEmptyStrings();
        }
        else if (key == "Hidden")
            entry.hidden = value == "true";
    }
    return found;
}

bool DesktopEntry::isLaunchable() const
{
    return type == "Application" && ! hidden && exec.isNotEmpty();
}

juce::StringArray DesktopEntry::commandFor (const juce::String& exec, const juce::String& path)
{
    juce::StringArray args;
    juce::String current;
    // inWord is kept apart from current so that an empty quoted argument, "", still counts as an
    // argument.
    bool inWord = false, quoted = false, pathUsed = false;

    for (auto p = exec.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (quoted)
        {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && ! (p + 1).isEmpty() && juce::String ("\"`$\\").containsChar (*(p + 1)))
                current += juce::String::charToString (*++p);
            else
                current += juce::String::charToString (c);
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n')
        {
            if (inWord)
                args.add (current);
            current.clear();
            inWord = false;
            continue;
        }
        if (c == '"')
        {
            quoted = inWord = true;
            continue;
        }
        if (c == '%')
        {
            // At the end of the text this reads the terminator, so a lone trailing % makes the
            // line malformed.
            const auto code = *(p + 1);
            if (code == 0)
                return {};
            ++p;
            if (code == '%')
            {
                current += "%";
                inWord = true;
            }
            else if (juce::String ("fFuU").containsChar (code))
            {
                // Only the first file code receives the path; later ones add no text. With the
                // path /a b.txt, view --in=%f gives the two arguments view and --in=/a b.txt.
                if (! pathUsed)
                    current += path;
                pathUsed = true;
                inWord = true;
            }
            // Every other code (%i, %c, %k and the old ones) is dropped.
            continue;
        }
        current += juce::String::charToString (c);
        inWord = true;
    }
    if (quoted)
        return {};
    if (inWord)
        args.add (current);
    if (args.isEmpty())
        return {};
    if (! pathUsed)
        args.add (path);
    return args;
}
} // namespace sx
