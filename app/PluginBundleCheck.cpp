/*
 * Decides whether a path holds the expected plug-in by what its Info.plist says. check looks at
 * the path itself first, then readInfoList loads the list under a size limit and parseInfo turns
 * it into a property set; a step that fails gives absent, different or readError before anything
 * is compared. identifierOf uses the same reading and parsing, but turns each failure into an
 * empty string.
 */
#include "app/PluginBundleCheck.h"

#include "core/SxPropertySet.h"
#include "core/SxXmlReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// 1 MiB, or 1048576 bytes: a list of exactly that size passes, one byte more does not.
constexpr size_t maxInfoListBytes = 1u << 20;

/** The list's bytes; false with errno in error when it cannot be read, and
    with EFBIG when it is larger than any real list. */
bool readInfoList (const juce::File& bundle, juce::MemoryBlock& bytes, int& error)
{
    const auto path = bundle.getChildFile ("Contents/Info.plist").getFullPathName();
    // O_NOFOLLOW makes the open fail when the list itself is a link; check then answers different.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        error = errno;
        return false;
    }
    char buffer[8192];
    for (;;)
    {
        const ssize_t n = ::read (fd, buffer, sizeof (buffer));
        // A signal interrupted the read before it delivered anything, so it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            error = errno;
            ::close (fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append (buffer, (size_t) n);
        // Tested after each block, so memory use goes past the limit by at most one buffer.
        if (bytes.getSize() > maxInfoListBytes)
        {
            error = EFBIG;
            ::close (fd);
            return false;
        }
    }
    ::close (fd);
    return true;
}

// Parsed by the bounded reader: this also runs as root in the helper.
bool parseInfo (const juce::MemoryBlock& bytes, SxPropertySet& info)
{
    auto xml = sx::parseXmlBytes (bytes.getData(), bytes.getSize());
    if (xml == nullptr || ! xml->hasTagName ("plist") || xml->getChildByName ("dict") == nullptr)
        return false;
    info.restoreFromXml (*xml);
    return true;
}
} // namespace

PluginBundleCheck::Result PluginBundleCheck::check (const juce::File& bundle, const juce::String& expectedIdentifier,
                                                    const juce::String& expectedName, int* error)
{
    struct stat st;
    // lstat describes a link rather than what it points to, so a link to a real bundle fails the
    // directory test below.
    if (::lstat (bundle.getFullPathName().toRawUTF8(), &st) != 0)
    {
        // ENOTDIR means that a parent in the path is a plain file, so nothing can exist there
        // either.
        if (errno == ENOENT || errno == ENOTDIR)
            return Result::absent;
        if (error != nullptr)
            *error = errno;
        return Result::readError;
    }
    if (! S_ISDIR (st.st_mode))
        return Result::different;

    juce::MemoryBlock text;
    int readError = 0;
    if (! readInfoList (bundle, text, readError))
    {
        // Lack of permission says nothing about whose bundle this is, so it is passed on, and the
        // installer can try another way. Other failures, such as a missing or oversized list, mean
        // a folder that is not the plug-in.
        if (readError == EACCES || readError == EPERM)
        {
            if (error != nullptr)
                *error = readError;
            return Result::readError;
        }
        return Result::different;
    }
    SxPropertySet info;
    if (! parseInfo (text, info))
        return Result::different;
    // An identifier, when present, decides alone; a matching name cannot make up for a wrong one.
    if (info.containsKey ("CFBundleIdentifier"))
        return info.getValue ("CFBundleIdentifier") == expectedIdentifier ? Result::matches : Result::different;
    return info.getValue ("CFBundleName") == expectedName ? Result::matches : Result::different;
}

juce::String PluginBundleCheck::identifierOf (const juce::File& bundle)
{
    juce::MemoryBlock text;
    int error = 0;
    SxPropertySet info;
    if (! bundle.isDirectory() || ! readInfoList (bundle, text, error) || ! parseInfo (text, info))
        return {};
    return info.getValue ("CFBundleIdentifier");
}
