#pragma once
// The reply to a host's request: the image file (application name, action
// data, pixel block) written atomically, and only after it is complete the
// reply-ready marker holding 32. A failed write leaves no marker, which the
// plug-in takes as a cancel.
#include "core/HostRequestRecord.h"
#include "platform/AtomicFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

class HostReplyWriter
{
public:
    /** How a file is written; tests put a failing one in its place. */
    using FileWriter = std::function<bool (const juce::File&, const sx::AtomicWriter&)>;

    /** The reply-ready marker's one value. */
    static constexpr int32_t markerValue = 32;

    /** Writes the reply to imageFile from record.replyPixels (exactly
        rows x row bytes), then the marker; true when both were written. */
    static bool write (const juce::File& imageFile, const juce::File& markerFile, const std::string& applicationName,
                       const std::string& actionData, const HostRequestRecord& record,
                       const FileWriter& writeFile = defaultWriter());

    static FileWriter defaultWriter();
};
