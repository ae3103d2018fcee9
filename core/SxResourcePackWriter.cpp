#include "core/SxResourcePackWriter.h"

#include "core/SxPropertySet.h"
#include "core/SxScrambling.h"
#include "platform/AtomicFile.h"

bool writeResourcePack (const juce::File& target, int version, const std::vector<SxResourcePackGroup>& groups,
                        const juce::StringPairArray& optionTexts)
{
    SxPropertySet directory;
    setIntProperty (directory, "binaryFileVersion", version);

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
                return false;
            const auto index = juce::String ((int) i);
            setStringProperty (nested, "Name" + index, group.entries[i].name);
            setIntProperty (nested, "Location" + index, (int) offset);
            setIntProperty (nested, "Size" + index, (int) size);
            offset += size;
        }
        setNestedSetProperty (directory, group.name, nested);
    }
    for (int i = 0; i < optionTexts.size(); ++i)
        setStringProperty (directory, optionTexts.getAllKeys()[i] + "_optionData", optionTexts.getAllValues()[i]);

    juce::MemoryOutputStream dir;
    if (! directory.writeBinaryStream (dir))
        return false;

    return sx::writeFileAtomically (target, [&] (juce::OutputStream& out) {
        if (! out.writeInt64 (offset))
            return false;
        for (const auto& group : groups)
            for (const auto& entry : group.entries)
            {
                juce::MemoryBlock bytes (entry.bytes);
                if (version > 0)
                    scrambleBytes (bytes.getData(), bytes.getSize());
                if (! out.write (bytes.getData(), bytes.getSize()))
                    return false;
            }
        return out.writeInt64 ((juce::int64) dir.getDataSize()) && out.write (dir.getData(), dir.getDataSize());
    });
}
