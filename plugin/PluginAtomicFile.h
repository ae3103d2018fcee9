#pragma once
// The plug-in's own atomic write (it shares no code with the application):
// a temporary file beside the target, checked writes, fsync, rename over the
// target, fsync of the folder. On any failure the old file stays untouched.
#include <cstddef>
#include <functional>
#include <string>

namespace sx::plugin
{
/** Writes every byte or reports false (EINTR and short writes retried). */
bool writeAll (int fd, const void* data, size_t size);

enum class AtomicWriteResult
{
    written,
    cannotCreate, // the temporary file could not be made (missing folder, rights)
    writeFailed   // a write, fsync or the rename failed; the old file is kept
};

/** Writes target atomically; the writer gets the temporary file's descriptor. */
AtomicWriteResult writeFileAtomically (const std::string& target, const std::function<bool (int fd)>& writer);
} // namespace sx::plugin
