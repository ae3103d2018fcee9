/*
 * Writes the image file and then the marker through one replaceable writing function, so the order
 * and the failure paths are the same for any writer. The old marker is deleted before the length
 * check, so a refused reply leaves none behind either.
 */
#include "core/HostReplyWriter.h"

#include <limits>

namespace
{
bool writeString (juce::OutputStream& out, const std::string& text)
{
    // The stored count includes the closing zero byte, so size + 1 must still fit 32 bits: a
    // five-letter name is written as 6 and six bytes.
    if (text.size() >= (size_t) std::numeric_limits<int32_t>::max())
        return false;
    return out.writeInt ((int) text.size() + 1) && out.write (text.c_str(), text.size() + 1);
}
} // namespace

HostReplyWriter::FileWriter HostReplyWriter::defaultWriter()
{
    return [] (const juce::File& file, const sx::AtomicWriter& writer) { return sx::writeFileAtomically (file, writer); };
}

bool HostReplyWriter::write (const juce::File& imageFile, const juce::File& markerFile,
                             const std::string& applicationName, const std::string& actionData,
                             const HostRequestRecord& record, const FileWriter& writeFile)
{
    // A marker left from an earlier run must not stand for this reply.
    markerFile.deleteFile();
    const int64_t length = record.pixelBlockLength();
    if (length < 0 || length > std::numeric_limits<int32_t>::max() || (int64_t) record.replyPixels.size() != length)
        return false;

    const bool written = writeFile (imageFile, [&] (juce::OutputStream& out) {
        return writeString (out, applicationName) && writeString (out, actionData) && out.writeInt ((int) length)
               && (length == 0 || out.write (record.replyPixels.data(), (size_t) length));
    });
    if (! written)
        return false;
    return writeFile (markerFile, [] (juce::OutputStream& out) { return out.writeInt (markerValue); });
}
