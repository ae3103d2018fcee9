#pragma once
// The one way user files are written: a temporary file in the same folder,
// checked writes, fsync, rename over the target, fsync of the folder. On any
// failure the old file stays as it was.
#include <juce_core/juce_core.h>

#include <functional>

namespace sx
{
/** Receives the bytes of the new file. Return false to abandon the write. */
using AtomicWriter = std::function<bool (juce::OutputStream&)>;

/** Writes target atomically; true only when every byte reached the disk and
    the rename succeeded. The new file keeps the old file's mode. */
bool writeFileAtomically (const juce::File& target, const AtomicWriter& writer);

/** Convenience form for a block of bytes. */
bool writeFileAtomically (const juce::File& target, const void* data, size_t size);
} // namespace sx
