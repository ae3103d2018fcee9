#pragma once
// The one way user files are written: a temporary file in the same folder,
// checked writes, fsync, rename over the target, fsync of the folder. On any
// failure the old file stays as it was.
#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace sx
{
/** Receives the bytes of the new file. Return false to abandon the write. */
using AtomicWriter = std::function<bool (juce::OutputStream&)>;

/** Writes target atomically; true only when every byte reached the disk and
    the rename succeeded. The new file keeps the old file's mode. */
bool writeFileAtomically (const juce::File& target, const AtomicWriter& writer);

/** Removes the temporaries in folder that saves cut off by a crash or a kill
    left: ours by their name, older than this process, their writer no longer
    running. Every atomic write does this for its own folder first; the
    program does it for its own folders when it starts. The number removed. */
int removeStaleTemporaries (const juce::File& folder);

/** Convenience form for a block of bytes. */
bool writeFileAtomically (const juce::File& target, const void* data, size_t size);

/** Like writeFileAtomically, but the final rename never replaces an existing
    file (renameat2 with RENAME_NOREPLACE): a file that appeared at target in
    the meantime stays as it was. False when target was taken (then
    *targetTaken is set) or anything else failed; no temporary file is left. */
bool writeNewFileAtomically (const juce::File& target, const AtomicWriter& writer, bool* targetTaken = nullptr);

/** Writes a new file that the program can write again from its own data
    (a built-in preset, say) through a temporary file and a rename, without
    waiting for the disk: the caller hands it to syncFilesToDisk soon after,
    and until then a crash can leave it empty. A target that already exists
    is written with writeFileAtomically's syncs instead, so no old contents
    are put at risk. True when the file is in place. */
bool writeRewritableFileUnsynced (const juce::File& target, const void* data, size_t size);

/** Waits until the files' contents and their folders' entries are on the
    disk. False when any of them could not be synced. */
bool syncFilesToDisk (const std::vector<juce::File>& files);

/** The file name stem + extension in folder, or stem(1) + extension,
    stem(2)..., the first that does not exist yet. */
juce::File nextFreeNumberedFile (const juce::File& folder, const juce::String& stem, const juce::String& extension);

/** Writes a new file named as nextFreeNumberedFile, moving on to the next
    number whenever a name is taken at the rename, so no file is ever
    replaced. The file written, or a null File on failure. */
juce::File writeNumberedFileAtomically (const juce::File& folder, const juce::String& stem,
                                        const juce::String& extension, const AtomicWriter& writer);
} // namespace sx
