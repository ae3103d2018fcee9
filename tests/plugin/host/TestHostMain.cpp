// prismal-plugin-testhost: loads the plug-in bundle as a host would (its
// Info.plist, dlopen, dlsym of the entry it names), runs the filter on a
// picture and prints the result.
//
//   prismal-plugin-testhost --bundle DIR (--png FILE | --pattern WxH) [--depth 16] [--grey] [--alpha]
//       [--select LEFT,TOP,RIGHT,BOTTOM] [--profile FILE] [--descriptor FILE] [--replay]
//       [--save-descriptor FILE] [--out FILE] [--reply-out FILE] [--affinity] [--refuse-planes-once]
//
// --out saves the host's pixels (rows without padding) after the run;
// --reply-out the output buffer as the plug-in filled it (padded rows, before
// the host lays it over its picture through the selection);
// --save-descriptor keeps what the plug-in recorded, which --descriptor with
// --replay plays back without the plug-in's dialog.
#include "tests/plugin/host/TestHost.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>
#include <utility>

namespace
{
// Gives main its one exit code for failure, 2, so that every early exit can be written as return
// fail (...). The message goes to stderr, which keeps stdout for the report of the run.
int fail (const juce::String& message)
{
    std::fprintf (stderr, "prismal-plugin-testhost: %s\n", message.toRawUTF8());
    return 2;
}

// Flattens the first element below plist into pairs: a key waits until the next element that is
// not a key, whose text becomes its value. A file that does not parse, or has another root, gives
// an empty array, which main notices as missing entries. A nested dict is not walked into; its
// text is taken as one value.
juce::StringPairArray readPlist (const juce::File& file)
{
    juce::StringPairArray pairs;
    auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr || ! xml->hasTagName ("plist"))
        return pairs;
    if (auto* dict = xml->getFirstChildElement())
    {
        juce::String key;
        for (auto* e : dict->getChildIterator())
        {
            if (e->hasTagName ("key"))
                key = e->getAllSubText();
            else if (key.isNotEmpty())
            {
                pairs.set (key, e->getAllSubText());
                // Clearing the key ties it to one value; a further element without a key of its
                // own is then skipped instead of overwriting the pair.
                key = {};
            }
        }
    }
    return pairs;
}

// Fills the host image from a picture file, one sample per plane in reading order. The image is
// left untouched when the file cannot be decoded.
bool loadPng (const juce::File& file, sx::test::HostImage& image, int bytesPerSample, bool grey, bool alpha)
{
    auto picture = juce::ImageFileFormat::loadFrom (file);
    if (! picture.isValid())
        return false;
    image.width = picture.getWidth();
    image.height = picture.getHeight();
    // Grey wins over alpha: with both flags set there is one plane and no alpha.
    image.planes = grey ? 1 : (alpha ? 4 : 3);
    image.bytesPerSample = bytesPerSample;
    image.mode = grey ? (bytesPerSample == 2 ? sx::plugin::host::plugInModeGray16 : sx::plugin::host::plugInModeGrayScale)
                      : (bytesPerSample == 2 ? sx::plugin::host::plugInModeRGB48 : sx::plugin::host::plugInModeRGBColor);
    // rowBytes() is computed from width, planes and bytesPerSample, so these must be set before
    // the buffer is sized. A 2 x 1 RGB picture at 16 bits needs 2 x 3 x 2 = 12 bytes, exactly as
    // many as the loop below writes.
    image.pixels.resize (size_t (image.rowBytes()) * size_t (image.height));
    size_t at = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            const uint8_t channels[] = { c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha() };
            // The weights add up to 256, so the shift by 8 brings the sum back into 0 to 255:
            // white gives 255 x 256 >> 8 = 255, pure red 255 x 77 >> 8 = 76.
            const uint8_t lum = uint8_t ((c.getRed() * 77 + c.getGreen() * 150 + c.getBlue() * 29) >> 8);
            for (int p = 0; p < image.planes; ++p)
            {
                const uint8_t v = grey ? lum : channels[p];
                image.pixels[at++] = v;
                if (bytesPerSample == 2)
                    image.pixels[at++] = v; // v x 257, little-endian
            }
        }
    return true;
}

/** Processes whose parent is this one: all of them, and those not reaped. */
std::pair<int, int> childrenLeft()
{
    int children = 0, zombies = 0;
    if (auto* proc = ::opendir ("/proc"))
    {
        while (auto* e = ::readdir (proc))
        {
            // Process folders are named by their pid, which starts with a digit from 1 to 9; this
            // passes over "self", "." and the other entries.
            if (e->d_name[0] < '1' || e->d_name[0] > '9')
                continue;
            // "pid (comm) state ppid ...": the name may hold spaces, so read after its last ')'.
            const auto stat = juce::File ("/proc/" + juce::String (e->d_name) + "/stat").loadFileAsString();
            auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", "");
            if (fields.size() > 1 && fields[1].getIntValue() == int (::getpid()))
            {
                ++children;
                zombies += fields[0] == "Z" ? 1 : 0;
            }
        }
        ::closedir (proc);
    }
    return { children, zombies };
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    // Returns the argument after the first occurrence of the name. An option that is absent, or is
    // the last argument, gives an empty string, which the code below treats as not given.
    auto value = [&] (const char* name) {
        const int i = args.indexOf (name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : juce::String();
    };
    auto flag = [&] (const char* name) {
        return args.contains (name);
    };

    const juce::File bundle (value ("--bundle"));
    const auto plist = readPlist (bundle.getChildFile ("Contents/Info.plist"));
    const auto executable = plist["CFBundleExecutable"];
    const auto entryName = plist["PluginEntryPoint"];
    // This also catches a bundle path that is wrong or a plist that cannot be parsed, since
    // readPlist then returns no pairs.
    if (executable.isEmpty() || entryName.isEmpty())
        return fail ("no usable Contents/Info.plist in " + bundle.getFullPathName());
    const auto library = bundle.getChildFile ("Contents/Linux").getChildFile (executable);
    // RTLD_NOW resolves all of the library's symbols here, so a missing function is reported as a
    // load error instead of ending the run halfway. RTLD_LOCAL keeps the plug-in's symbols from
    // being used to resolve libraries loaded later.
    void* module = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return fail (::dlerror());
    auto entry = reinterpret_cast<sx::plugin::host::PluginEntry> (::dlsym (module, entryName.toRawUTF8()));
    if (entry == nullptr)
        return fail ("no entry " + entryName);

    // Holds bytes per sample, not bits: "16" gives 2, and anything else, or no option, gives 1.
    const int depth = value ("--depth") == "16" ? 2 : 1;
    sx::test::TestHost host (entry);
    if (auto png = value ("--png"); png.isNotEmpty())
    {
        // getChildFile resolves a relative name against the working folder and takes an absolute
        // path as it stands.
        if (! loadPng (juce::File::getCurrentWorkingDirectory().getChildFile (png), host.image, depth, flag ("--grey"),
                       flag ("--alpha")))
            return fail ("cannot read " + png);
    }
    else if (auto size = value ("--pattern"); size.containsChar ('x'))
        host.image = sx::test::HostImage::pattern (size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                                                   size.fromFirstOccurrenceOf ("x", false, false).getIntValue(),
                                                   flag ("--grey") ? 1 : (flag ("--alpha") ? 4 : 3), depth);
    else
        return fail ("give --png FILE or --pattern WxH");

    // The mask has one byte per pixel, so the selection can only be built once the picture's size
    // is known.
    if (auto select = value ("--select"); select.isNotEmpty())
    {
        auto v = juce::StringArray::fromTokens (select, ",", "");
        if (v.size() != 4)
            return fail ("--select LEFT,TOP,RIGHT,BOTTOM");
        host.image.mask.assign (size_t (host.image.width) * size_t (host.image.height), 0);
        // Right and bottom are exclusive, and the rectangle is clipped to the picture. On a 10 x
        // 10 image "2,3,5,20" marks columns 2 to 4 and rows 3 to 9, 21 pixels. A rectangle wholly
        // outside leaves a mask of zeros, which differs from an empty mask: that one means no
        // selection.
        for (int y = juce::jmax (0, v[1].getIntValue()); y < juce::jmin (host.image.height, v[3].getIntValue()); ++y)
            for (int x = juce::jmax (0, v[0].getIntValue()); x < juce::jmin (host.image.width, v[2].getIntValue()); ++x)
                host.image.mask[size_t (y) * size_t (host.image.width) + size_t (x)] = 255;
    }
    if (auto profile = value ("--profile"); profile.isNotEmpty())
    {
        juce::MemoryBlock bytes;
        juce::File (profile).loadFileAsData (bytes);
        auto* p = static_cast<const uint8_t*> (bytes.getData());
        host.image.profile.assign (p, p + bytes.getSize());
    }
    if (auto saved = value ("--descriptor"); saved.isNotEmpty())
    {
        juce::MemoryBlock bytes;
        juce::File (saved).loadFileAsData (bytes);
        host.descriptor = sx::test::TestHost::parse (bytes.toString().toStdString().empty()
                                                         ? std::string()
                                                         : std::string (static_cast<const char*> (bytes.getData()),
                                                                        bytes.getSize()));
    }
    // The flag changes playInfo alone. The values to play back come from --descriptor, so a replay
    // needs both options.
    host.playInfo = flag ("--replay") ? sx::plugin::host::plugInDialogOptional : sx::plugin::host::plugInDialogDisplay;
    // usesWorkerQueue answers true for this signature and false for the default one, so the flag
    // moves the plug-in's checks onto worker threads.
    if (flag ("--affinity"))
        host.hostSig = 0x41666650; // 'AffP'
    if (flag ("--refuse-planes-once"))
        host.refuseFetches = 1;

    // A host calls continue for as long as the plug-in asks; this one, a
    // minute at most, so a reply that never comes fails the run.
    host.maxContinueCalls = 60000;
    // 60000 continue calls with a pause of 1 ms make up the minute; the pause applies to calls
    // that leave the rectangles unchanged.
    host.continuePauseMs = 1;
    const auto result = host.run();
    std::printf ("result %d\n", int (result));
    for (auto& c : host.calls)
        std::printf ("call %s\n", c.c_str());
    // A 1 at the end means that the run was cut off at the bound while the plug-in still asked for
    // rectangles.
    std::printf ("continue calls %d, still asked for %d\n", host.continueCalls, host.leftPending ? 1 : 0);
    const auto [children, zombies] = childrenLeft();
    std::printf ("children %d zombies %d\n", children, zombies);
    std::printf ("output %zu bytes, rows of %d\n", host.lastOutput.size(), int (host.lastOutputRowBytes));
    // Stdout is buffered when it goes to a pipe; flushing here keeps the report even if unloading
    // the plug-in crashes the process.
    std::fflush (stdout);

    // The files are written after the report, so a failed write changes the exit code to 2 but the
    // result lines are already out.
    if (auto out = value ("--out"); out.isNotEmpty())
        if (! juce::File (out).replaceWithData (host.image.pixels.data(), host.image.pixels.size()))
            return fail ("cannot write " + out);
    if (auto replyOut = value ("--reply-out"); replyOut.isNotEmpty())
        if (! juce::File (replyOut).replaceWithData (host.lastOutput.data(), host.lastOutput.size()))
            return fail ("cannot write " + replyOut);
    if (auto save = value ("--save-descriptor"); save.isNotEmpty())
    {
        const auto bytes = sx::test::TestHost::serialise (host.recorded);
        if (! juce::File (save).replaceWithData (bytes.data(), bytes.size()))
            return fail ("cannot write " + save);
    }
    ::dlclose (module);
    // Zero says that the tool did its work, not that the filter succeeded: the filter's own result
    // is only in the "result" line.
    return 0;
}
