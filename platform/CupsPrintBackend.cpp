/*
 * Lists print queues, reads the paper sizes of one and submits files to it through CUPS. Each call
 * fetches a fresh destination list, so a name remembered from an earlier listing may no longer be
 * found: the paper list is then empty, and printing reports an error. A destination is named by
 * one string, queue or queue/instance, which fullName builds and DestList::find takes apart again.
 */
#include "platform/CupsPrintBackend.h"

#include <cups/cups.h>

namespace sx
{
namespace
{
/** The destination list of the moment, freed on scope exit. */
struct DestList
{
    DestList() { count = cupsGetDests2 (CUPS_HTTP_DEFAULT, &dests); }
    ~DestList() { cupsFreeDests (count, dests); }
    // The result points into dests, so it is valid only while this DestList lives. "office/draft"
    // is looked up as queue office with instance draft; without a slash the instance is passed as
    // null.
    cups_dest_t* find (const juce::String& fullName) const
    {
        const auto name = fullName.upToFirstOccurrenceOf ("/", false, false);
        const auto instance = fullName.fromFirstOccurrenceOf ("/", false, false);
        return cupsGetDest (name.toRawUTF8(), instance.isEmpty() ? nullptr : instance.toRawUTF8(), count, dests);
    }
    int count = 0;
    cups_dest_t* dests = nullptr;
};

juce::String fullName (const cups_dest_t& d)
{
    juce::String name (juce::CharPointer_UTF8 (d.name));
    if (d.instance != nullptr)
        name << "/" << juce::String (juce::CharPointer_UTF8 (d.instance));
    return name;
}
} // namespace

std::vector<PrintDestination> CupsPrintBackend::getDestinations()
{
    DestList list;
    std::vector<PrintDestination> result;
    for (int i = 0; i < list.count; ++i)
    {
        PrintDestination d { fullName (list.dests[i]), list.dests[i].is_default != 0 };
        // A default goes to the front and the others keep the order CUPS gave them.
        if (d.isDefault)
            result.insert (result.begin(), d);
        else
            result.push_back (d);
    }
    return result;
}

std::vector<PrintPaper> CupsPrintBackend::getPaperSizes (const juce::String& destination)
{
    DestList list;
    std::vector<PrintPaper> result;
    auto* dest = list.find (destination);
    if (dest == nullptr)
        return result;
    // info belongs to this function and must reach cupsFreeDestInfo below. A printer that cannot
    // be queried gives an empty list.
    cups_dinfo_t* info = cupsCopyDestInfo (CUPS_HTTP_DEFAULT, dest);
    if (info == nullptr)
        return result;

    const unsigned flags = CUPS_MEDIA_FLAGS_DEFAULT;
    cups_size_t fallback {};
    // fallback is compared only when this succeeds; otherwise no paper is marked as the default.
    const bool hasDefault = cupsGetDestMediaDefault (CUPS_HTTP_DEFAULT, dest, info, flags, &fallback) != 0;
    const int count = cupsGetDestMediaCount (CUPS_HTTP_DEFAULT, dest, info, flags);
    for (int i = 0; i < count; ++i)
    {
        cups_size_t size {};
        if (cupsGetDestMediaByIndex (CUPS_HTTP_DEFAULT, dest, info, i, flags, &size) == 0)
            continue;
        PrintPaper paper;
        paper.media = juce::String (juce::CharPointer_UTF8 (size.media));
        const char* label = cupsLocalizeDestMedia (CUPS_HTTP_DEFAULT, dest, info, flags, &size);
        paper.label = label != nullptr ? juce::String (juce::CharPointer_UTF8 (label)) : paper.media;
        paper.isDefault = hasDefault && paper.media == juce::String (juce::CharPointer_UTF8 (fallback.media));
        result.push_back (paper);
    }
    cupsFreeDestInfo (info);
    return result;
}

bool CupsPrintBackend::printFile (const juce::String& destination, const juce::File& file, const juce::String& title,
                                  const juce::StringPairArray& options, juce::String& error)
{
    DestList list;
    auto* dest = list.find (destination);
    if (dest == nullptr)
    {
        error = "The printer \"" + destination + "\" is no longer available.";
        return false;
    }

    cups_option_t* jobOptions = nullptr;
    int count = 0;
    for (int i = 0; i < dest->num_options; ++i)
        count = cupsAddOption (dest->options[i].name, dest->options[i].value, count, &jobOptions);
    // cupsAddOption replaces an option of the same name, so adding the caller's options after the
    // saved ones lets them win: saved sides=one-sided followed by sides=two-sided-long-edge leaves
    // only the latter.
    for (auto& key : options.getAllKeys())
        count = cupsAddOption (key.toRawUTF8(), options[key].toRawUTF8(), count, &jobOptions);

    // Only the queue name is passed; a saved instance takes effect through its options, added
    // above. The result is the job's number, or 0 on failure.
    const int job = cupsPrintFile2 (CUPS_HTTP_DEFAULT, dest->name, file.getFullPathName().toRawUTF8(),
                                    title.toRawUTF8(), count, jobOptions);
    cupsFreeOptions (count, jobOptions);
    if (job > 0)
        return true;
    const char* reason = cupsLastErrorString();
    error = reason != nullptr && *reason != 0 ? juce::String (juce::CharPointer_UTF8 (reason))
                                              : juce::String ("The printer refused the job.");
    return false;
}
} // namespace sx
