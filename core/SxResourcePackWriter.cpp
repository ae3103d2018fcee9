/*
 * Lays out a resource pack in one pass over the groups and writes it in a second pass over the
 * same groups in the same order, so the offsets recorded first match the bytes that follow. All
 * names are checked before any layout, because the finished directory is one flat set of keys. The
 * directory goes to memory first and ends up behind the entries, while its position fills the
 * first eight bytes. The caller's groups stay unchanged throughout.
 */
#include "core/SxResourcePackWriter.h"

#include "core/SxPropertySet.h"
#include "core/SxScrambling.h"
#include "platform/AtomicFile.h"

#include <set>

namespace
{
// The reader's stem: after the last "/", up to the last "." after it.
juce::String stemOf (const juce::String& name)
{
    // Without a slash the search gives -1, so the stem starts at 0. "a.tar.gz" gives "a.tar";
    // ".png" has its only dot at the start and stays whole.
    const int lastSlash = name.lastIndexOfChar ('/') + 1;
    const int lastDot = name.lastIndexOfChar ('.');
    return lastDot > lastSlash ? name.substring (lastSlash, lastDot) : name.substring (lastSlash);
}

juce::String badName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == "..")
        return "is empty, \".\" or \"..\"";
    if (name.containsChar ('/') || name.containsChar (0))
        return "holds \"/\" or NUL";
    return {};
}

juce::String badGroupName (const juce::String& name)
{
    if (auto why = badName (name); why.isNotEmpty())
        return why;
    if (name == "binaryFileVersion" || name.endsWith ("_optionData"))
        return "would overwrite the directory's own keys";
    return {};
}
} // namespace

// Stops at the first problem, taking the groups in order with their items and then the option
// keys.
juce::String checkResourcePackNames (const std::vector<SxResourcePackGroup>& groups, const juce::StringPairArray& optionTexts)
{
    std::set<juce::String> groupNames;
    for (const auto& group : groups)
    {
        if (auto why = badGroupName (group.name); why.isNotEmpty())
            return "group \"" + group.name + "\" " + why;
        if (! groupNames.insert (group.name).second)
            return "group \"" + group.name + "\" is repeated";
        std::set<juce::String> stems;
        for (const auto& entry : group.entries)
        {
            const auto where = "item \"" + entry.name + "\" of group \"" + group.name + "\" ";
            if (auto why = badName (entry.name); why.isNotEmpty())
                return where + why;
            // "wood.png" and "wood.jpg" share the stem "wood", so the second is refused; two equal
            // full names fail here as well.
            if (! stems.insert (stemOf (entry.name)).second)
                return where + "repeats the name \"" + stemOf (entry.name) + "\"";
        }
    }
    // An option key need not match one of the groups; it is checked as a name alone.
    for (const auto& key : optionTexts.getAllKeys())
        if (auto why = badGroupName (key); why.isNotEmpty())
            return "option group \"" + key + "\" " + why;
    return {};
}

bool writeResourcePack (const juce::File& target, int version, const std::vector<SxResourcePackGroup>& groups,
                        const juce::StringPairArray& optionTexts, juce::String* problem)
{
    if (auto why = checkResourcePackNames (groups, optionTexts); why.isNotEmpty())
    {
        if (problem != nullptr)
            *problem = why;
        return false;
    }
    SxPropertySet directory;
    setIntProperty (directory, "binaryFileVersion", version);

    // The first entry sits behind the int64 directory position. Entries of 100 and 50 bytes get
    // the locations 8 and 108, and the directory starts at 158.
    juce::int64 offset = 8;
    for (const auto& group : groups)
    {
        SxPropertySet nested;
        setIntProperty (nested, "Count", (int) group.entries.size());
        for (size_t i = 0; i < group.entries.size(); ++i)
        {
            const auto size = (juce::int64) group.entries[i].bytes.getSize();
            // The directory holds offsets and lengths as 32-bit integers.
            if (offset + size > std::numeric_limits<int>::max())
            {
                if (problem != nullptr)
                    *problem = "item \"" + group.entries[i].name + "\" of group \"" + group.name + "\" lies beyond 2 GB";
                return false;
            }
            const auto index = juce::String ((int) i);
            setStringProperty (nested, "Name" + index, group.entries[i].name);
            // The test above bounds the end of the entry, so neither cast can change its value.
            setIntProperty (nested, "Location" + index, (int) offset);
            setIntProperty (nested, "Size" + index, (int) size);
            offset += size;
        }
        setNestedSetProperty (directory, group.name, nested);
    }
    for (int i = 0; i < optionTexts.size(); ++i)
        setStringProperty (directory, optionTexts.getAllKeys()[i] + "_optionData", optionTexts.getAllValues()[i]);

    // The length has to precede the directory in the file, so the stream is built in memory; a
    // failure here leaves the target untouched.
    juce::MemoryOutputStream dir;
    if (! directory.writeBinaryStream (dir))
        return false;

    return sx::writeFileAtomically (target, [&] (juce::OutputStream& out) {
        // The layout loop has moved offset past the last entry, which makes it the directory's
        // position; with no entries it is still 8.
        if (! out.writeInt64 (offset))
            return false;
        for (const auto& group : groups)
            for (const auto& entry : group.entries)
            {
                // Scrambling works in place, so it runs on a copy. It keeps the size, and the
                // recorded locations hold for either kind of pack.
                juce::MemoryBlock bytes (entry.bytes);
                if (version > 0)
                    scrambleBytes (bytes.getData(), bytes.getSize());
                if (! out.write (bytes.getData(), bytes.getSize()))
                    return false;
            }
        return out.writeInt64 ((juce::int64) dir.getDataSize()) && out.write (dir.getData(), dir.getDataSize());
    });
}
