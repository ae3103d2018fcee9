/*
 * Runs arbitrary bytes through the program's readers, one function for each format, and finds
 * those functions by name. initialise has to come first: it sets the home folder, starts JUCE and
 * creates the host and layer prototypes the functions rely on. A function returns 0 whether its
 * input was accepted or refused; where a result can be checked, it aborts if a rule is broken.
 * Several write the input to a fixed file name in the data folder, so runs that share this folder
 * must not overlap.
 */
#include "fuzz/FuzzEntries.h"

#include "app/PluginBundleCheck.h"
#include "core/GenericAppComponent.h"
#include "core/PresetFile.h"
#include "core/ProjectFile.h"
#include "core/HostPixelConversion.h"
#include "core/HostRequestReader.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKeyValueStore.h"
#include "core/SxPropertySet.h"
#include "core/SxResourcePack.h"
#include "core/SxSettingsFile.h"
#include "platform/Utf8Text.h"
#include "core/SxXmlReader.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "layers/SubLayer.h"
#include "platform/AppPaths.h"
#include "platform/PhotoReader.h"
#include "platform/SingleInstance.h"
#include "plugin/ExchangeReply.h"
#include "services/SxKorvoNotification.h"
#include "services/SxNewsObject.h"
#include "services/SxProShareApplicationFinder.h"
#include "services/SxWebFetcher.h"
#include "services/UpdateChecker.h"
#include "ui/kit/base/SxComponentExtension.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>
#include <memory>

// Layer classes stay at global scope: their plain names are the stored keys.
class FuzzLayer : public Layer
{
public:
    // Gives a fresh layer; nothing is copied from this one.
    Layer* clone() override { return new FuzzLayer(); }
    juce::String getDisplayName() override { return "Fuzz"; }
};

class FuzzSubLayer : public SubLayer
{
public:
    Layer* clone() override { return new FuzzSubLayer(); }
    juce::String getDisplayName() override { return "Fuzz sub-layer"; }
};

namespace
{
// Pictures a fuzzed header may declare: large enough for every path of the
// decoders, small enough that the sanitizers' memory limit is never the finding.
const sx::PhotoLimits fuzzLimits { 4096, 4 * 1024 * 1024, 1, {} };

// Serves the resource pack from memory, so that resourcePack can swap it for each input. An empty
// block means no override.
class PackHost : public GenericAppComponent
{
public:
    juce::InputStream* getResourcePackOverride() override
    {
        // The stream reads the block in place without a copy, so pack must not change while such a
        // stream is open.
        return pack.isEmpty() ? nullptr : new juce::MemoryInputStream (pack, false);
    }
    juce::MemoryBlock pack;
};

// Set by initialise and kept until the process ends; resourcePack uses it without a null test.
PackHost* host = nullptr;

// The image loaders return a counted reference or null, and this gives the reference back in
// either case. Without it each accepted input would leak a picture.
void release (SxImageRgbaBytes* image)
{
    if (image != nullptr)
        image->decRef();
}
void release (SxImageAlphaByte* mask)
{
    if (mask != nullptr)
        mask->decRef();
}

juce::String textOf (const uint8_t* data, size_t size) { return sx::stringFromUtf8 ((const char*) data, size); }

// A set that was accepted is written out again, so that the writer also meets whatever values the
// reader let through.
int propertyStream (const uint8_t* data, size_t size)
{
    SxPropertySet set;
    juce::MemoryInputStream in (data, size, false);
    if (set.readBinaryStream (in))
    {
        juce::MemoryOutputStream out;
        set.writeBinaryStream (out);
    }
    return 0;
}

// Puts the four tag bytes in front, so the input need not hit on them itself: 10 bytes of data
// become a stream of 14.
int taggedPropertyStream (const uint8_t* data, size_t size)
{
    juce::MemoryBlock tagged ("CPRP", 4);
    tagged.append (data, size);
    return propertyStream ((const uint8_t*) tagged.getData(), tagged.getSize());
}

int xmlPlist (const uint8_t* data, size_t size)
{
    if (auto xml = sx::parseXmlBytes (data, size))
    {
        // A document that parses is turned into properties, back into XML text, and then asked for
        // a nested set, which takes an input with a "nested" key to reach anything.
        SxPropertySet set;
        set.restoreFromXml (*xml);
        set.createXml()->toString();
        SxPropertySet child;
        getNestedSetProperty (set, "nested", child);
    }
    return 0;
}

int imageRecord (const uint8_t* data, size_t size)
{
    juce::PropertySet set;
    // The text is stored under the name "record" plus "_data", where both loaders look for it; the
    // same bytes are thus tried as a colour picture and as a mask.
    set.setValue ("record_data", textOf (data, size));
    release (SxImageRgbaBytes::loadFromPropertySet (set, "record"));
    release (SxImageAlphaByte::loadFromPropertySet (set, "record"));
    return 0;
}

int imagStream (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    release (SxImageRgbaBytes::readFromStream (in));
    return 0;
}

int swapFile (const uint8_t* data, size_t size)
{
    // swapInFromFile takes a bare file name, so the input is first written under that name in the
    // data folder.
    const auto file = sx::AppPaths::dataFolder().getChildFile ("fuzz.swap");
    file.replaceWithData (data, size);
    SxImageRgbaBytes image;
    image.swapInFromFile ("fuzz.swap");
    return 0;
}

// The pack directory is cached between calls, so it is reset once the new bytes are in place, and
// again before the block is emptied, to leave nothing of this input for the next one.
int resourcePack (const uint8_t* data, size_t size)
{
    host->pack.replaceAll (data, size);
    resetResourcePackDirectory();
    getResourcePackVersion();
    for (const char* group : { "Textures", "Edges" })
    {
        int n = 0;
        for (const auto& name : getResourceGroupNames (group, true))
        {
            // Four names from each group are loaded and the fifth ends the loop, which keeps a
            // pack that declares thousands of entries from taking up the run.
            if (++n > 4)
                break;
            // Each entry is read as a picture, as a mask and as raw data, whatever it claims to
            // be.
            release (loadResourceRgbaBytes (group, name));
            release (loadResourceAlphaByte (group, name));
            juce::MemoryBlock bytes;
            loadResourceData (group, name, bytes);
        }
        getResourceOptionData (group, "size");
    }
    resetResourcePackDirectory();
    host->pack.reset();
    return 0;
}

int keyValueStore (const uint8_t* data, size_t size)
{
    const auto file = sx::AppPaths::dataFolder().getChildFile ("fuzz.db");
    file.replaceWithData (data, size);
    // A journal left beside the file by an earlier input could be applied to this one when it is
    // opened, and the result would no longer depend on the input alone.
    sx::AppPaths::dataFolder().getChildFile ("fuzz.db-journal").deleteFile();
    const juce::String table ("UserInsideEdges");
    auto keys = listStoredKeys (table, "fuzz.db");
    // At most four keys are followed up, to bound the time a table with many rows can take.
    if (keys.size() > 4)
        keys.resize (4);
    loadStoredImages (keys, table, "fuzz.db");
    if (! keys.empty())
    {
        loadStoredImage (keys.front(), table, "fuzz.db");
        juce::MemoryBlock blob;
        loadStoredBlob (blob, keys.front(), table, "fuzz.db");
    }
    return 0;
}

int layerState (const uint8_t* data, size_t size)
{
    SxPropertySet set;
    juce::MemoryInputStream in (data, size, false);
    if (! set.readBinaryStream (in))
        return 0;
    LayerManager stack;
    // The same set first replaces the stack's state and is then appended as a preset, so adding to
    // a stack that already has layers is covered too; the save walks whatever came of both.
    stack.restoreState (set, nullptr, nullptr, false);
    stack.appendLayerPreset (set, nullptr, false);
    SxPropertySet saved;
    stack.saveState (saved, nullptr);
    return 0;
}

// Reads the same bytes from memory and from a file and compares the outcomes; only a set that was
// accepted goes on to a layer stack.
int presetFile (const uint8_t* data, size_t size)
{
    SxPropertySet fromMemory;
    const bool ok = PresetFile::readBytes (data, size, fromMemory);
    // The file reader must agree with the one over bytes.
    const auto file = sx::AppPaths::dataFolder().getChildFile ("fuzz.pre");
    // A failed write leaves nothing to compare, so the input is skipped. An empty input goes on
    // regardless, because the file reader has to refuse it whether or not a file is there.
    if (! file.replaceWithData (data, size) && size > 0)
        return 0;
    SxPropertySet fromFile;
    // The file reader must refuse anything under 4 bytes even if the memory reader took it: for 3
    // accepted bytes the expected answer is false. From 4 bytes on, both must agree on the answer
    // and on the properties.
    if (PresetFile::read (file, fromFile) != (ok && size >= 4)
        || (ok && size >= 4 && fromFile.getAllProperties() != fromMemory.getAllProperties()))
        std::abort();
    if (ok)
    {
        LayerManager stack;
        stack.restoreState (fromMemory, nullptr, nullptr, false);
    }
    return 0;
}

int projectFile (const uint8_t* data, size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    ProjectFile::Contents contents;
    // A project that was read must have a picture at least one pixel wide and positive
    // resolutions; writing the test as not greater than zero catches NaN as well. A refused one
    // must leave neither picture nor properties behind.
    if (ProjectFile::read (in, contents))
    {
        if (! contents.original || contents.original->getWidth() < 1 || ! (contents.dpiX > 0.0) || ! (contents.dpiY > 0.0))
            std::abort();
    }
    else if (contents.original || contents.document.getAllProperties().size() != 0)
        std::abort();
    return 0;
}

// The file name is a template argument, so each picture format gets a plain function of the type
// the entry table holds. The reader is given this name along with the bytes.
template <const char* path>
int photo (const uint8_t* data, size_t size)
{
    sx::DecodedPhoto out;
    juce::String error;
    sx::PhotoReader::readMemory (data, size, path, out, error, {}, fuzzLimits);
    return 0;
}

int photoGrey (const uint8_t* data, size_t size)
{
    sx::DecodedPhoto out;
    juce::String error;
    std::vector<uint8_t> values;
    // The reader asks for its buffer through this callback. A second call resizes and zeroes the
    // same vector, so its final size tells what was asked for last.
    auto allocate = [&values] (int w, int h) {
        values.assign ((size_t) w * (size_t) h, 0);
        return values.data();
    };
    // The buffer asked for must match the size reported: a picture of 100 x 50 needs exactly 5000
    // values.
    if (sx::PhotoReader::readGreyMemory (data, size, out, error, allocate, fuzzLimits)
        && values.size() != (size_t) out.width * (size_t) out.height)
        std::abort();
    return 0;
}

// Named arrays, because a string literal cannot be a template argument.
constexpr char jpegPath[] = "fuzz.jpg", pngPath[] = "fuzz.png", tiffPath[] = "fuzz.tif", bmpPath[] = "fuzz.bmp",
               psdPath[] = "fuzz.psd", jp2Path[] = "fuzz.jp2", rawPath[] = "fuzz.nef";

int instanceMessage (const uint8_t* data, size_t size)
{
    juce::StringArray args;
    sx::SingleInstance::decode (data, size, args);
    return 0;
}

int updateFeed (const uint8_t* data, size_t size)
{
    const auto newest = sx::UpdateChecker::newestVersionInFeed (textOf (data, size));
    // A fixed version stands for the installed one, so the outcome depends on the feed alone.
    sx::UpdateChecker::compareVersions (newest, "1.2.3");
    // And the reply as the checker takes it: bytes, UTF-8, the feed test.
    sx::WebRequest::Reply reply;
    // Marked as a successful answer, so that evaluate has the bytes to judge and not a failed
    // request.
    reply.ok = true;
    reply.status = 200;
    reply.data.append (data, size);
    sx::UpdateChecker::evaluate (reply, "1.2.3");
    return 0;
}

// Lays out two components by the same expression beside a named bar. The text can name "bar", "a"
// or "b", so an input may make a component depend on itself or the two on each other.
int boundsExpression (const uint8_t* data, size_t size)
{
    const auto text = textOf (data, size);
    juce::Component parent;
    parent.setSize (400, 300);
    juce::Component bar, a, b;
    bar.setComponentID ("bar");
    a.setComponentID ("a");
    b.setComponentID ("b");
    parent.addAndMakeVisible (bar);
    parent.addAndMakeVisible (a);
    parent.addAndMakeVisible (b);
    bar.setBounds (0, 0, 400, 30);
    sx::resolveBoundsExpression (a, text);
    sx::setBounds (a, text);
    sx::setBounds (b, text);
    // Resizing the parent and the bar makes the expressions attached above run again with other
    // numbers.
    parent.setSize (300, 200);
    bar.setBounds (0, 0, 300, 40);
    // The positioners come off while all the components still exist; the locals are destroyed in
    // reverse order, so b would otherwise be gone before a, whose expression may name it.
    sx::setPositioner (a, nullptr);
    sx::setPositioner (b, nullptr);
    return 0;
}

// The host buffers a reply is read into: 3 x 2 RGB at 8 and 16 bits (a masked
// request returns the same pixels), a padded single row, a buffer smaller than
// the request, and an empty request with no buffer at all.
struct ReplyShape
{
    int64_t capacity, expected;
    bool noBuffer;
};
// 3 x 2 pixels of 3 channels make 18 bytes, or 36 at two bytes a channel. The single row needs 9
// of its 16 bytes, and the fourth shape wants 36 bytes in room for 8, which must be refused.
const ReplyShape replyShapes[] = { { 18, 18, false }, { 36, 36, false }, { 16, 9, false }, { 8, 36, false }, { 0, 0, true } };

// Puts the value together byte by byte, so neither alignment nor the machine's byte order matters:
// 2c 01 00 00 reads as 300. The casts come before the shifts to keep a high top byte out of the
// sign bit. Four bytes must be readable at p.
uint32_t readLittle32 (const uint8_t* p) { return uint32_t (p[0]) | (uint32_t (p[1]) << 8) | (uint32_t (p[2]) << 16) | (uint32_t (p[3]) << 24); }

constexpr size_t replyGuard = 64;
constexpr uint8_t guardByte = 0xa5;

// Reads data into each shape's buffer, between guard bytes; aborts if a guard
// byte changes, or if a refused reply touched the buffer.
sx::plugin::ReplyResult replyInto (const ReplyShape& shape, const uint8_t* data, size_t size, const std::string* path)
{
    // For a capacity of 18 the area has 146 bytes: guard in 0 to 63, the buffer in 64 to 81, guard
    // again from 82 on.
    std::vector<uint8_t> area (replyGuard * 2 + size_t (shape.capacity), guardByte);
    sx::plugin::ReplyTarget target;
    target.outData = shape.noBuffer ? nullptr : area.data() + replyGuard;
    target.outCapacity = shape.capacity;
    target.expectedPixelBytes = shape.expected;
    auto result = path != nullptr ? sx::plugin::readExchangeReply (*path, target)
                                  : sx::plugin::readExchangeReply (data, size, target);
    // A reply that does not fit must never be reported as taken.
    if (result.taken && shape.expected > shape.capacity)
        std::abort();
    // For 9 bytes taken into a buffer of 16, everything from 64 + 9 = 73 on must be unchanged,
    // which covers the row's padding too. After a refusal the limit is 0, so the whole area is
    // checked.
    const size_t untouchedFrom = result.taken ? replyGuard + size_t (shape.expected) : 0;
    for (size_t i = 0; i < area.size(); ++i)
        if ((i < replyGuard || i >= untouchedFrom) && area[i] != guardByte)
            std::abort();
    // A taken reply's pixels are its third block, byte for byte.
    if (result.taken && shape.expected > 0)
    {
        // Three 32-bit lengths take 12 bytes, then come the first block and the action data: with
        // 20 and 5 bytes of these the pixels start at 37. The comparison uses data even for the
        // file reader, so the file must hold the same bytes.
        const size_t pixelsAt = 12 + size_t (readLittle32 (data)) + result.actionData.size();
        // The length test stands first, so that memcmp does not read past the end of the input.
        if (pixelsAt + size_t (shape.expected) > size
            || std::memcmp (area.data() + replyGuard, data + pixelsAt, size_t (shape.expected)) != 0)
            std::abort();
    }
    return result;
}

// Tries the reply against each buffer shape, then once more through a file. The file's path is
// built once from the home variable, which initialise must have set by then.
int exchangeReply (const uint8_t* data, size_t size)
{
    for (const auto& shape : replyShapes)
        replyInto (shape, data, size, nullptr);

    // The plug-in reads the reply from its file: that reader must agree with the in-memory one.
    static const std::string path = juce::File (std::getenv ("PRISMAL_RIMFOLD_HOME")).getChildFile ("fuzz-reply.dat").getFullPathName().toStdString();
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A file that cannot be opened is trouble with the surroundings and not with the reader, so
    // the input is dropped without an abort.
    if (fd < 0)
        return 0;
    // A short write counts as failed: the file reader would see fewer bytes than the memory reader
    // and the comparison below would mean nothing. An empty input needs no write.
    const bool written = size == 0 || ::write (fd, data, size) == ssize_t (size);
    ::close (fd);
    if (! written)
        return 0;
    // The size picks one of the first two shapes, 18 bytes for an even size and 36 for an odd one,
    // so the same input leads to the same shape each time.
    const auto& shape = replyShapes[size % 2];
    const auto fromMemory = replyInto (shape, data, size, nullptr);
    const auto fromFile = replyInto (shape, data, size, &path);
    // Pixels need no comparison here, since replyInto has already held both results against the
    // input.
    if (fromMemory.taken != fromFile.taken || fromMemory.actionData != fromFile.actionData)
        std::abort();
    return 0;
}
// A host's request as the application reads it, converted when it is accepted.
int exchangeRequest (const uint8_t* data, size_t size)
{
    // Follows a request all the way round: read, converted to the program's picture and mask, and
    // converted back to reply pixels. A refused request ends before anything is allocated from its
    // record.
    ExchangeFileStream stream;
    HostRequest request;
    if (! stream.openMemory (data, size) || ! HostRequestReader::read (stream, 512, request))
        return 0;
    const auto& r = request.record;
    SxImageRgbaBytes image (r.width(), r.height());
    SxImageAlphaByte mask (r.width(), r.height());
    HostPixelConversion::requestToArgb (r, request.pixels.data(), image, mask);
    // A record may announce a mask while the block is empty, so both are tested before its data is
    // used.
    if (r.hasMask && ! request.mask.empty())
        HostPixelConversion::copyMaskBlock (r, request.mask.data(), mask);
    // Exactly as long as the record says a pixel block is, so a conversion that writes beyond it
    // leaves the vector and shows up under a memory checker.
    std::vector<uint8_t> reply ((size_t) r.pixelBlockLength(), 0);
    HostPixelConversion::argbToReply (r, image, &mask, reply.data());
    return 0;
}

// Writes the input below the "fuzz" folder, making parent folders as needed, and returns the file.
// The path may climb out with "..", as applicationList does to reach its own folder.
juce::File fuzzFile (const juce::String& relativePath, const uint8_t* data, size_t size)
{
    const auto file = sx::AppPaths::dataFolder().getChildFile ("fuzz").getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);
    return file;
}

// A news item as its description arrives and as the cache keeps it.
void readNewsItem (const SxPropertySet& set)
{
    SxNewsObject item ("https://news.example/1.newsObject", nullptr, nullptr);
    item.readFromPropertySet (set);
    // These calls are made for the work they do on the properties just read; their results are
    // dropped.
    item.isDisplayable();
    item.getName();
    if (auto xml = item.createCacheXml())
        xml->toString();
}

int newsReply (const uint8_t* data, size_t size)
{
    const auto text = textOf (data, size);
    // The text is first taken as a list with one item address per line, then as a property set,
    // since a reply may be either.
    for (auto& line : juce::StringArray::fromLines (text))
        SxNewsObject::integerNameOf (SxNewsObject::nameOf (line.trim()));
    SxPropertySet set;
    if (SxWebFetcher::parsePropertySet (text, set))
        readNewsItem (set);
    return 0;
}

int newsCache (const uint8_t* data, size_t size)
{
    SxPropertySet set;
    // The same reading as newsReply, but through the file the cache would hold, so the file reader
    // is covered as well.
    if (SxWebFetcher::readPropertySetFile (fuzzFile ("News/1.newsObject", data, size), set))
        readNewsItem (set);
    return 0;
}

// Shared by the reply and the cache function, so both kinds of input go through the same checks of
// the identifier.
void readNotification (const SxPropertySet& set)
{
    SxKorvoNotification record ("https://news.example/n.korvoNotification", nullptr, nullptr);
    record.readFromPropertySet (set);
    record.hasPlainIdentifier();
    record.isBlacklisted();
}

int notificationReply (const uint8_t* data, size_t size)
{
    SxPropertySet set;
    if (SxWebFetcher::parsePropertySet (textOf (data, size), set))
        readNotification (set);
    return 0;
}

int notificationCache (const uint8_t* data, size_t size)
{
    SxPropertySet set;
    if (SxWebFetcher::readPropertySetFile (fuzzFile ("RemindNotifications/1.korvoNotification", data, size), set))
        readNotification (set);
    return 0;
}

// A picture a feed names, a cached item's or a reminder's picture.
int feedPicture (const uint8_t* data, size_t size)
{
    const auto image = SxWebFetcher::decodeImage (data, size);
    const int side = SxWebFetcher::maxImageSide;
    // A picture that was refused is fine; one that was decoded must keep to the limit on both
    // sides.
    if (image.isValid() && (image.getWidth() > side || image.getHeight() > side))
        std::abort();
    return 0;
}

// The share menu's search over one desktop entry that is also the default
// list, its icon named by the entry itself.
int applicationList (const uint8_t* data, size_t size)
{
    const auto root = sx::AppPaths::dataFolder().getChildFile ("fuzz-apps");
    // Starts from an empty folder, so that nothing an earlier input left can be found by this one.
    root.deleteRecursively();
    fuzzFile ("../fuzz-apps/applications/com.korvolab.Fuzz.desktop", data, size);
    fuzzFile ("../fuzz-apps/applications/mimeapps.list", data, size);
    SxProShareApplicationFinder::Folders folders;
    folders.applicationFolders.add (root.getChildFile ("applications"));
    // The "config" folder is not created here, so the lookup also passes a place that does not
    // exist before it comes to the applications folder.
    folders.defaultLists = sx::MimeAppsList::lookupOrder (root.getChildFile ("config"), {}, folders.applicationFolders,
                                                          { "fuzz" });
    folders.iconFolders.add (root);
    int n = 0;
    // Icons are loaded for the first two applications at most. An absolute icon path must begin
    // with the test folder's path, which keeps an entry from naming a file elsewhere on the
    // machine; a plain name is looked up through the folders.
    for (auto& app : SxProShareApplicationFinder::findApplications (folders, "self.desktop"))
        if (++n <= 2 && (app.icon.startsWithChar ('/') ? app.icon.startsWith (root.getFullPathName()) : true))
            SxProShareApplicationFinder::loadIcon (app.icon, folders);
    return 0;
}

// An installed application's icon, as a PNG and as an SVG.
int applicationIcon (const uint8_t* data, size_t size)
{
    // The folders stay empty because the icon is given by its full path. The same bytes are tried
    // under both extensions.
    SxProShareApplicationFinder::Folders folders;
    for (auto* name : { "icon.png", "icon.svg" })
        SxProShareApplicationFinder::loadIcon (fuzzFile (name, data, size).getFullPathName(), folders);
    return 0;
}

// The plug-in bundle's Info.plist, as the installer and its helper read it.
int bundleInfoPlist (const uint8_t* data, size_t size)
{
    // Must name the same place that fuzzFile writes below, since check is given the bundle and
    // finds Info.plist inside it.
    const auto bundle = sx::AppPaths::dataFolder().getChildFile ("fuzz").getChildFile ("Fuzz.plugin");
    fuzzFile ("Fuzz.plugin/Contents/Info.plist", data, size);
    PluginBundleCheck::check (bundle, "com.korvolab.fuzz", "Fuzz");
    PluginBundleCheck::identifierOf (bundle);
    return 0;
}

// A settings file and the stored values read from it as XML: the startup
// layers a new project begins with, and the installer's host folders.
int settingsStore (const uint8_t* data, size_t size)
{
    auto settings = sx::openSettingsFile (fuzzFile ("fuzz.plist", data, size));
    if (settings == nullptr)
        return 0;
    // Each stored value is fetched once, whatever its key, before the two that hold XML of their
    // own are parsed.
    for (auto& key : settings->getAllProperties().getAllKeys())
        settings->getValue (key);
    // The value is XML text inside the settings file, so it is parsed a second time; a missing or
    // malformed one gives null and the stack is left out.
    if (auto xml = sx::parseXmlText (settings->getValue ("startupLayerSettings")))
    {
        SxPropertySet set;
        set.restoreFromXml (*xml);
        LayerManager stack;
        stack.restoreState (set, nullptr, nullptr, false);
    }
    if (auto xml = sx::parseXmlText (settings->getValue ("KorvoPluginHostBookmarks")))
        for (auto* e : xml->getChildWithTagNameIterator ("FOLDER"))
            e->getStringAttribute ("detected");
    return 0;
}
} // namespace

namespace sx::fuzz
{
// The list is built on the first call and lives until the process ends, so references and names
// taken from it stay valid. The names are what callers select by, so renaming one breaks them.
const std::vector<Entry>& entries()
{
    static const std::vector<Entry> all {
        { "property_stream", propertyStream },
        { "cprp_stream", taggedPropertyStream },
        { "xml_plist", xmlPlist },
        { "image_record", imageRecord },
        { "imag_stream", imagStream },
        { "swap_file", swapFile },
        { "resource_pack", resourcePack },
        { "key_value_store", keyValueStore },
        { "layer_state", layerState },
        { "photo_jpeg", photo<jpegPath> },
        { "photo_png", photo<pngPath> },
        { "photo_tiff", photo<tiffPath> },
        { "photo_bmp", photo<bmpPath> },
        { "photo_psd", photo<psdPath> },
        { "photo_jpeg2000", photo<jp2Path> },
        { "photo_raw", photo<rawPath> },
        { "photo_grey", photoGrey },
        { "bounds_expression", boundsExpression },
        { "instance_message", instanceMessage },
        { "update_feed", updateFeed },
        { "exchange_reply", exchangeReply },
        { "preset_file", presetFile },
        { "project_file", projectFile },
        { "exchange_request", exchangeRequest },
        { "news_reply", newsReply },
        { "news_cache", newsCache },
        { "notification_reply", notificationReply },
        { "notification_cache", notificationCache },
        { "feed_picture", feedPicture },
        { "application_list", applicationList },
        { "application_icon", applicationIcon },
        { "bundle_info_plist", bundleInfoPlist },
        { "settings_store", settingsStore },
    };
    return all;
}

// Compares names exactly, including case, and returns null for an unknown one. The name itself
// must not be null.
EntryFunction findEntry (const char* name)
{
    for (const auto& e : entries())
        if (std::strcmp (e.name, name) == 0)
            return e.run;
    return nullptr;
}

// Does its work on the first call and nothing on later ones. The order counts: the home variable
// must be set before the data folder is asked for, and JUCE must be running before the host
// component is created.
void initialise()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // A home that was set from outside is used as it is and stays in place at the end; only one
    // made here is removed.
    if (std::getenv ("PRISMAL_RIMFOLD_HOME") == nullptr)
    {
        static const auto home = juce::File::createTempFile ("prismal-fuzz");
        // createTempFile merely picks an unused name, so the folder still has to be created.
        home.createDirectory();
        setenv ("PRISMAL_RIMFOLD_HOME", home.getFullPathName().toRawUTF8(), 1);
        // A run ends by exit: the home made for it goes then.
        static const std::string made = home.getFullPathName().toStdString();
        // atexit takes a plain function, so the lambda cannot capture and reads the static string
        // instead. That string is built before the handler is registered and is therefore
        // destroyed after it has run. The error code keeps a failed removal from throwing during
        // exit.
        std::atexit ([] {
            std::error_code ignored;
            std::filesystem::remove_all (made, ignored);
        });
    }
    // Never shut down: a fuzz target ends by exit, and a test process has
    // its own initialiser already.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        juce::initialiseJuce_GUI();
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    host = new PackHost();
    // layerState and presetFile restore stacks by class name; with these two registered, an input
    // can name a layer and a sub-layer that exist.
    registerLayerPrototype (new FuzzLayer());
    registerSubLayerPrototype (new FuzzSubLayer());
}
} // namespace sx::fuzz
