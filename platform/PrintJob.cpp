/*
 * Prints a picture by encoding the pixels as PNG in memory, writing them to a uniquely named file
 * in the given folder and handing that file to the backend with options built from the user's
 * choice. Each step runs only if the one before it succeeded, and error keeps the reason that
 * stopped the job.
 */
#include "platform/PrintJob.h"

#include "platform/AppPaths.h"
#include "platform/PhotoWriter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sx
{
juce::StringPairArray PrintJob::options (const PrintSettings& settings, int width, int height)
{
    juce::StringPairArray o;
    for (auto* side : { "page-left", "page-right", "page-top", "page-bottom" })
        o.set (side, "0");
    o.set ("fit-to-page", "true");
    o.set ("print-scaling", "fit");
    o.set ("position", "center");
    // IPP orientation-requested: 3 portrait, 4 landscape. A square is portrait.
    o.set ("orientation-requested", height < width ? "4" : "3");
    // A count of 0 is sent as 1, and 5000 as 999.
    o.set ("copies", juce::String (juce::jlimit (1, 999, settings.copies)));
    if (settings.paper.isNotEmpty())
        o.set ("media", settings.paper);
    return o;
}

bool PrintJob::print (PrintBackend& backend, const PrintSettings& settings, const uint8_t* argb, int width,
                      int height, const juce::String& title, const juce::File& folder, juce::String& error)
{
    // Encoding comes before any file exists, so a failure here leaves nothing to remove.
    PhotoWriteSettings png;
    png.type = PhotoFileType::png;
    juce::MemoryBlock bytes;
    if (! PhotoWriter::encode (argb, width, height, png, bytes, error))
        return false;

    if (! AppPaths::createFolder (folder, true))
    {
        error = "The folder " + folder.getFullPathName() + " could not be created.";
        return false;
    }
    // mkstemp: a fresh name, opened O_EXCL with mode 0600, so no other user
    // can read the picture or swap the file under the print system.
    auto pattern = folder.getChildFile ("print-XXXXXX").getFullPathName().toStdString();
    // mkstemp replaces the X's inside pattern itself, so from here on pattern holds the real path,
    // for file and for the unlink.
    const int fd = ::mkstemp (pattern.data());
    if (fd < 0)
    {
        error = juce::String ("The print file could not be created: ") + juce::String (std::strerror (errno));
        return false;
    }
    const juce::File file (juce::String (pattern.c_str()));

    bool written = true;
    const char* p = static_cast<const char*> (bytes.getData());
    size_t left = bytes.getSize();
    while (left > 0 && written)
    {
        const ssize_t n = ::write (fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
        {
            p += n;
            left -= (size_t) n;
        }
    }
    if (! written)
        error = juce::String ("The print file could not be written: ") + juce::String (std::strerror (errno));
    // close can report a write error that was put off; testing written keeps an earlier message.
    if (::close (fd) != 0 && written)
    {
        written = false;
        error = juce::String ("The print file could not be written: ") + juce::String (std::strerror (errno));
    }

    // The file is removed as soon as printFile returns, so a backend must have taken its contents
    // by then.
    const bool sent = written && backend.printFile (settings.destination, file, title, options (settings, width, height), error);
    ::unlink (pattern.c_str());
    return sent;
}
} // namespace sx
