// Host sessions without a window: which host started the application, the
// exchange paths, the hand-off checks, and a request read into the document.
#include "app/GenericApplication.h"
#include "app/HostSession.h"
#include "app/PrismalPhotoAppComponent.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "layers/LayerManager.h"
#include "platform/AppPaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
// Stands in for the system's process list: the parent and the one running application are fixed
// strings, and the look-ups are counted.
class FakeProcessInfo : public sx::HostProcessInfo
{
public:
    explicit FakeProcessInfo (juce::String parent, juce::String running = {})
        : parentId (std::move (parent)), runningId (std::move (running))
    {
    }
    // An empty parent string plays the case where the parent process could not be found.
    bool isParentKnown() override { return parentId.isNotEmpty(); }
    juce::String getParentIdentifier() override { return parentId; }
    bool isApplicationRunning (const juce::String& id) override
    {
        // Counted before the comparison, so look-ups that find nothing are included.
        ++processWalks;
        return id == runningId;
    }

    juce::String parentId, runningId;
    int processWalks = 0;
};

/** A started product component whose exits are recorded instead of taken. */
struct Session
{
    Session()
    {
        // Both folders go before the component is built, so settings or exchange files left by an
        // earlier test cannot steer this one.
        sx::AppPaths::dataFolder().deleteRecursively();
        sx::AppPaths::exchangeFolder().deleteRecursively();
        sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
        component = std::make_unique<PrismalPhotoAppComponent>();
        // The loopback host keeps requests made through this setting on the local machine.
        component->getUserSettings()->setValue ("makerWebHost", "127.0.0.1:9");
        // Set before detection, so an exit asked for there is recorded too. The call returns,
        // unlike a real exit, so the code after it keeps running in these tests. The lambda holds
        // this, so a Session must stay where it was built.
        host().exitProcess = [this] (int status) { exits.add (status); };
        component->detectHostAndLoadSettings();
    }
    HostSession& host() { return component->getHostSession(); }
    juce::File file (const char* name) { return sx::AppPaths::exchangeFolder().getChildFile (name); }
    void copyFixture (const char* fixture, const char* name)
    {
        juce::File (juce::String (PRISMAL_FIXTURES_DIR) + "/exchange/" + fixture).copyFileTo (file (name));
    }
    /** Kind 2 with the exchange paths set. */
    void startExchangeSession()
    {
        // The kind goes in twice: the component keeps it for later queries, and the path setup
        // takes it as an argument.
        component->setHostKind (2);
        host().setupHostExchangePaths (2);
    }

    std::unique_ptr<PrismalPhotoAppComponent> component;
    juce::Array<int> exits;
};
} // namespace

TEST (HostSession, DetectionFromTheParentProcessAndTheHostArgument)
{
    // One row is one start: the arguments, the parent and the running application go in; the host
    // text, the kind and the remaining command line are expected back.
    struct Case
    {
        juce::StringArray arguments;
        const char* parent;
        const char* running;
        const char* text;
        int kind;
        const char* commandLine;
    };
    // The host word is split off and the rest becomes the command line: "Photoshop/x/" leaves
    // "/x/". In the second row the argument before it is dropped. "PHOTOS/y" is split too but
    // gives kind 0, even under a Lightroom parent, and a Photoshop argument also wins over that
    // parent. Without a host word, the parent's path is matched in any letter case.
    const Case cases[] = {
        // Only the plug-in's form: the word glued to an absolute folder ending in "/".
        { { "Photoshop/x/" }, "", "", "Photoshop", 2, "/x/" },
        { { "a.jpg", "Photoshop/home/me/Korvo Common/" }, "", "", "Photoshop", 2, "/home/me/Korvo Common/" },
        { { "Photoshop edits.jpg" }, "", "", "", 0, "Photoshop edits.jpg" },
        { { "Photoshop/edits.jpg" }, "", "", "", 0, "Photoshop/edits.jpg" },
        { { "Photoshopped/" }, "", "", "", 0, "Photoshopped/" },
        { { "Photoshop" }, "", "", "", 0, "Photoshop" },
        { { "/data/Photoshop files/a.jpg" }, "", "", "", 0, "/data/Photoshop files/a.jpg" },
        { { "/data/Photoshop/" }, "", "", "", 0, "/data/Photoshop/" },
        { { "photoshop/x/" }, "", "", "", 0, "photoshop/x/" },
        { { "PHOTOS/y" }, "/opt/com.adobe.Lightroom/bin/lr", "", "PHOTOS", 0, "/y" },
        { {}, "/opt/COM.ADOBE.LIGHTROOM/bin/lr", "", "lightroom", 4, "" },
        { { "Photoshop/x/" }, "/opt/com.adobe.lightroom/lr", "", "Photoshop", 2, "/x/" },
        { {}, "/usr/bin/bash", "com.seriflabs.affinityphoto", "", 0, "" },
        { {}, "", "com.seriflabs.affinityphoto", "", 0, "" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" ") + " from " + c.parent);
        FakeProcessInfo info (c.parent, c.running);
        const auto d = HostSession::detect (c.arguments, info);
        EXPECT_EQ (d.hostText, c.text);
        EXPECT_EQ (d.kind, c.kind);
        EXPECT_EQ (d.commandLine, c.commandLine);
        // Without the exchange files no process list is walked.
        EXPECT_EQ (info.processWalks, 0);
        // The start-up test that keeps a host start from handing over agrees.
        EXPECT_EQ (c.arguments.size() == 1 && GenericApplication::isHostArgument (c.arguments[0]),
                   c.arguments.size() == 1 && c.kind == 2);
    }

    // Affinity Photo counts only with both of its exchange files present.
    const auto folder = sx::AppPaths::exchangeFolder();
    sx::AppPaths::createFolder (folder, true);
    // One letter is enough content, since detection is expected to succeed on the presence of the
    // files.
    folder.getChildFile (".KorvoImg.dat").replaceWithText ("x");
    folder.getChildFile (".KorvoFlag.dat").replaceWithText ("x");
    FakeProcessInfo affinity ("/usr/bin/bash", "com.seriflabs.affinityphoto"),
        affinity2 ("/usr/bin/bash", "com.seriflabs.affinityphoto2");
    FakeProcessInfo neither ("/usr/bin/bash", "com.example.other");
    EXPECT_EQ (HostSession::detect ({}, affinity).kind, 10);
    EXPECT_EQ (HostSession::detect ({}, affinity2).kind, 11);
    EXPECT_EQ (HostSession::detect ({}, neither).kind, 0);
    // Two look-ups come back empty before detection settles on kind 0.
    EXPECT_EQ (neither.processWalks, 2);
    // The application still counts as running, so the missing flag file alone turns the answer
    // back to 0.
    folder.getChildFile (".KorvoFlag.dat").deleteFile();
    EXPECT_EQ (HostSession::detect ({}, affinity).kind, 0);
    // Removed so that the exchange files do not change detection in a later test.
    folder.deleteRecursively();
}

TEST (HostSession, KindQueriesAndExchangePathJoins)
{
    Session s;
    struct Kind
    {
        int stored, asked;
        bool answer;
    };
    // Asking for 1 is a group question: stored 2, 4, 8, 10 and 11 answer yes, 0 and 5 no. Asking
    // for 7 accepts 6 but not 2. Asking for 2 is exact, so a stored 4 is refused.
    const Kind kinds[] = { { 0, 1, false }, { 2, 1, true }, { 4, 1, true },  { 8, 1, true },  { 10, 1, true },
                           { 11, 1, true }, { 5, 1, false }, { 6, 7, true }, { 2, 7, false }, { 4, 2, false } };
    for (auto& k : kinds)
    {
        s.component->setHostKind (k.stored);
        EXPECT_EQ (s.component->isHostKind (k.asked), k.answer) << k.stored << " asked " << k.asked;
    }
    for (int kind : { 0, 2, 4, 8, 9, 10, 11 })
    {
        s.component->setHostKind (kind);
        // Kinds 4 and 8 are hosts in the query above but not exchange hosts, so the two questions
        // cannot replace each other.
        EXPECT_EQ (s.component->isExchangeHost(), kind == 2 || kind == 9 || kind == 10 || kind == 11) << kind;
    }

    struct Join
    {
        const char *name, *folder, *joined;
    };
    // Backslashes count as separators and repeated ones collapse. Each ".." removes one folder:
    // "../../a" in "/home/u/f" drops "f" and "u" and gives "/home/a". A folder with or without its
    // closing slash gives the same path.
    const Join joins[] = {
        { "/.KorvoImg.dat", "/home/u/KorvolabCommon/", "/home/u/KorvolabCommon/.KorvoImg.dat" },
        { "/.KorvoImg.dat", "/home/u/KorvolabCommon", "/home/u/KorvolabCommon/.KorvoImg.dat" },
        { ".\\.KorvoImg.dat", "/home/u/f", "/home/u/f/.KorvoImg.dat" },
        { "..\\\\.KorvoData.dat", "/home/u/f/", "/home/u/.KorvoData.dat" },
        { "../../a", "/home/u/f", "/home/a" },
        { ".KorvoFlag.dat", "/f", "/f/.KorvoFlag.dat" },
    };
    for (auto& j : joins)
        EXPECT_EQ (HostSession::joinExchangePath (j.name, j.folder), j.joined) << j.name << " in " << j.folder;

    s.startExchangeSession();
    // The index selects the exchange file: 0 is the image, 3 the action data.
    EXPECT_EQ (s.host().exchangeFile (0), s.file (".KorvoImg.dat"));
    EXPECT_EQ (s.host().exchangeFile (3), s.file (".KorvoActionData.dat"));
    EXPECT_EQ (sx::AppPaths::exchangeFolder().getFileName(), "KorvolabCommon");
    EXPECT_TRUE (sx::AppPaths::exchangeFolder().isDirectory());
}

TEST (HostSession, HandOffChecksEndAMissingOrBrokenHandOffWithStatus174)
{
    struct Case
    {
        const char* what;
        bool flag;
        const char* request; // a fixture, or null for none
        bool truncated;
        bool ends;
    };
    // Each failing row spoils one thing in the complete hand-off above it, so the exit can be
    // traced to that cause.
    const Case cases[] = {
        { "complete", true, "request_rgb8.dat", false, false },
        { "no flag file", false, "request_rgb8.dat", false, true },
        { "no image file", true, nullptr, false, true },
        { "header cut short", true, "request_rgb8.dat", true, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session s;
        s.startExchangeSession();
        if (c.flag)
            s.copyFixture ("flag.dat", ".KorvoFlag.dat");
        if (c.request != nullptr)
            s.copyFixture (c.request, ".KorvoImg.dat");
        // A single byte is left, so the file exists but its header cannot be read.
        if (c.truncated)
            s.file (".KorvoImg.dat").replaceWithText ("\x10");
        s.host().checkHostHandOff();
        // Comparing the whole list also checks the number of exits: a second one after the first
        // would add an entry and fail.
        EXPECT_EQ (s.exits, c.ends ? juce::Array<int> { 174 } : juce::Array<int>());
    }

    // An exchange folder another user could change, and a request reached
    // through a link, end the session as a missing hand-off.
    struct Trust { const char* what; int mode; bool linkedRequest; };
    // Mode 0707 opens the folder to others and 0770 to the group. The last row uses 0700, so the
    // link is the only thing wrong with it.
    for (auto t : { Trust { "writable by others", 0707, false }, Trust { "group-writable", 0770, false },
                    Trust { "a linked request", 0700, true } })
    {
        SCOPED_TRACE (t.what);
        Session s;
        // The folder is made first and its mode set with chmod, which the umask does not alter.
        // The session started below then finds an existing folder with exactly this mode.
        sx::AppPaths::createFolder (sx::AppPaths::exchangeFolder(), true);
        ::chmod (sx::AppPaths::exchangeFolder().getFullPathName().toRawUTF8(), (mode_t) t.mode);
        s.copyFixture ("flag.dat", ".KorvoFlag.dat");
        if (t.linkedRequest)
        {
            s.copyFixture ("request_rgb8.dat", "real.dat");
            // The link takes the request's name and points to a complete fixture, so the content
            // gives no reason to refuse it.
            ASSERT_TRUE (s.file ("real.dat").createSymbolicLink (s.file (".KorvoImg.dat"), true));
        }
        else
            s.copyFixture ("request_rgb8.dat", ".KorvoImg.dat");
        s.startExchangeSession();
        s.host().checkHostHandOff();
        EXPECT_EQ (s.exits, juce::Array<int> { 174 });
    }

    // The Lightroom seam: a "Photoshop" start from Lightroom becomes kind 4 again.
    Session s;
    // No exchange file is provided here. The Lightroom parent changes the kind from 2 to 4, and
    // the session goes on without an exit.
    s.host().setProcessInfo (std::make_unique<FakeProcessInfo> ("/opt/com.adobe.lightroom/lr"));
    s.component->setHostKind (2);
    s.host().checkHostHandOff();
    EXPECT_EQ (s.component->getHostKind(), 4);
    EXPECT_TRUE (s.exits.isEmpty());
}

TEST (HostSession, ARequestBecomesTheOriginalWithItsPlacedInvertedMaskAndIsDeleted)
{
    Session s;
    s.startExchangeSession();
    s.copyFixture ("request_rgb16_mask_profile.dat", ".KorvoImg.dat");
    // The profile block is not a real profile: the pixels stay unconverted.
    ASSERT_TRUE (s.host().readHostImage (s.file (".KorvoImg.dat"), true));
    EXPECT_EQ (s.host().getRequest().actionDataLength, 14);
    // This read leaves the file in place, unlike the second one below, which must delete it.
    EXPECT_TRUE (s.file (".KorvoImg.dat").existsAsFile());

    // Without an action to replay the interface opens on the picture.
    auto bytes = juce::File (juce::String (PRISMAL_FIXTURES_DIR) + "/exchange/request_rgb16_mask_profile.dat");
    juce::MemoryBlock data;
    bytes.loadFileAsData (data);
    auto* b = static_cast<uint8_t*> (data.getData());
    b[20] = 0; // action length 0: the bytes after it follow at once
    juce::MemoryBlock without;
    // The 14 action bytes sit at offsets 24 to 37. Keeping 0 to 23 and going on at 38 removes
    // them, which matches the length now set to 0.
    without.append (b, 24);
    without.append (b + 38, data.getSize() - 38);
    s.file (".KorvoImg.dat").replaceWithData (without.getData(), without.getSize());

    ASSERT_TRUE (s.host().readHostImage (s.file (".KorvoImg.dat"), false));
    EXPECT_FALSE (s.file (".KorvoImg.dat").exists());
    auto* original = s.component->getOriginalImage();
    ASSERT_NE (original, nullptr);
    ASSERT_EQ (original->getWidth(), 3);
    ASSERT_EQ (original->getHeight(), 2);
    // The first pixel: 0, 128, 4096 of 32768; the last: 100, 1000, 32768.
    EXPECT_EQ (std::vector<uint8_t> (original->getPixels(), original->getPixels() + 4),
               (std::vector<uint8_t> { 255, 0, 0, 31 }));
    // The sixth and last pixel starts at byte 5 * 4 = 20, with alpha first. Values are scaled by
    // 255 / 32768 and cut, not rounded: 1000 gives 7.78 and becomes 7, 4096 gives 31.9 and becomes
    // 31, and 32768 gives 255.
    EXPECT_EQ (std::vector<uint8_t> (original->getPixels() + 20, original->getPixels() + 24),
               (std::vector<uint8_t> { 255, 0, 7, 255 }));
    auto* mask = s.host().getHostMask();
    ASSERT_NE (mask, nullptr);
    // One value for each of the 3 * 2 pixels. Being inverted, 245 stands for a mask value of 10
    // and 255 for 0.
    EXPECT_EQ (std::vector<uint8_t> (mask->getValues(), mask->getValues() + 6),
               (std::vector<uint8_t> { 245, 255, 255, 255, 255, 255 }));
    EXPECT_NE (s.component->getSourceImage(), nullptr);
    EXPECT_TRUE (s.exits.isEmpty());
}

//==============================================================================
// Lightroom and Photos: the handed-over photo written back, and the Photos
// settings file applied by the next session.
#include "layers/StaticImageLayer.h"
#include "platform/PhotoReader.h"
#include "platform/PhotoWriter.h"
#include "tests/layers/TestLayers.h"
#include "tests/support/TestHome.h"
#include "ui/kit/dialogs/SxPopupWizardController.h"

#include <exiv2/exiv2.hpp>

namespace
{
// A product component with a known stack: no built-in presets, and a tint layer whose name tells
// the tests which session it came from.
class WriteBackProbe : public PrismalPhotoAppComponent
{
public:
    void installBuiltInPresets (bool) override {}
    void registerLayerTypes() override
    {
        // A static local runs its initialiser once per process, so the prototype is registered a
        // single time however many probes are built.
        static const bool registered = [] {
            registerLayerPrototype (new TintLayer());
            return true;
        }();
        juce::ignoreUnused (registered);
    }
    void applyDefaultLayers() override
    {
        // Appended before the base class adds its own defaults; the tests look for this layer at
        // index 1.
        auto* tint = new TintLayer();
        tint->colour = sx::makePixelWord (128, 0, 0, 255); // half-transparent blue
        tint->name = tintName;
        tint->setLayerCallback (this);
        layerManager->appendLayer (tint);
        GenericAppComponentLayers::applyDefaultLayers();
    }
    // Read when the default layers are applied, so startProbe sets it right after construction.
    juce::String tintName = "fresh";
};

// Runs the message loop until the condition holds, for at most 2000 turns of 5 ms, about 10
// seconds. It does not report a timeout, so callers must check the result themselves afterwards.
void pump (const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** A grey photo with a camera's tag at 300 dpi. */
juce::File writeCameraPhoto (const juce::File& file, sx::PhotoFileType type)
{
    std::vector<uint8_t> px (64 * 48 * 4, 128);
    // Alpha is the first of the four bytes; setting it to 255 makes the grey opaque.
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = 255;
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Korvolab";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode (blob, Exiv2::littleEndian, exif);
    sx::PhotoWriteSettings settings;
    settings.type = type;
    settings.dpiX = settings.dpiY = 300.0;
    settings.exif = juce::MemoryBlock (blob.data(), blob.size());
    juce::String error;
    // Callers pass folders that do not exist yet below a fresh one.
    file.getParentDirectory().createDirectory();
    // EXPECT instead of ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns the file.
    EXPECT_TRUE (sx::PhotoWriter::writeFile (file, px.data(), 64, 48, settings, error)) << error;
    return file;
}

/** hostKind: as detected at start-up (a Photos session is known from its files only). */
std::unique_ptr<WriteBackProbe> startProbe (juce::Array<int>& exits, const juce::String& tintName, int hostKind = 0)
{
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto c = std::make_unique<WriteBackProbe>();
    c->tintName = tintName;
    // The list is held by reference, so it must outlive the probe; the tests declare it first.
    c->getHostSession().exitProcess = [&exits] (int status) { exits.add (status); };
    c->detectHostAndLoadSettings();
    // Set after detection, so that the detected kind does not replace it, and before the interface
    // is built.
    c->setHostKind (hostKind);
    c->buildMainUI();
    c->setSize (1000, 800);
    return c;
}
} // namespace

TEST (HostWriteBack, AJpgPathIsWrittenAsJpegOnWhiteAndAnyOtherAsTiffWithResolutionAndExif)
{
    const auto folder = sx::test::freshFolder ("write-back");
    for (const char* name : { "img.jpg", "IMG.JPG", "IMG.JPEG", "img.tif" })
    {
        SCOPED_TRACE (name);
        const auto file = folder.getChildFile (name);
        // Old content stands in the way, so the write has to replace a file and not just create
        // one.
        file.replaceWithText ("old");
        SxImageRgbaBytes picture (40, 30);
        picture.fill (sx::makePixelWord (0, 10, 20, 30)); // fully transparent
        juce::MemoryBlock exif;
        {
            Exiv2::ExifData data;
            data["Exif.Image.Make"] = "Korvolab";
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode (blob, Exiv2::littleEndian, data);
            exif = juce::MemoryBlock (blob.data(), blob.size());
        }
        juce::String error;
        ASSERT_TRUE (HostSession::writeHandedOverPhoto (file, picture, 300.0f, 300.0f, exif, error)) << error;

        sx::DecodedPhoto saved;
        ASSERT_TRUE (sx::PhotoReader::readFile (file, saved, error)) << error;
        // "IMG.JPEG" does not end in "jpg", so it counts among the others here and is expected to
        // hold TIFF data despite its name.
        const bool jpeg = juce::String (name).endsWithIgnoreCase ("jpg");
        EXPECT_EQ (saved.format, jpeg ? sx::PhotoFormat::jpeg : sx::PhotoFormat::tiff);
        EXPECT_EQ (saved.width, 40);
        EXPECT_NEAR (saved.dpiX, 300.0, 0.01);
        EXPECT_NEAR (saved.dpiY, 300.0, 0.01);
        EXPECT_GT (saved.exif.getSize(), 0u);
        // Byte 0 is alpha and byte 1 red. Full transparency over white would give 255, and the
        // limit of 250 leaves room for JPEG loss.
        if (jpeg) // transparent pixels come out white
            EXPECT_GE (saved.pixels[1], 250);
        else
            EXPECT_EQ (saved.pixels[0], 0); // TIFF keeps the alpha
    }
}

TEST (HostWriteBack, APhotosSessionWritesThePhotoAndItsSettingsWhichTheNextSessionApplies)
{
    const auto container = sx::test::freshFolder ("Containers").getChildFile ("ext/Data/PhotosPlugin");
    const auto photo = writeCameraPhoto (container.getChildFile ("img.jpg"), sx::PhotoFileType::jpeg);
    const auto data = container.getChildFile ("img.photosData");
    {
        juce::Array<int> exits;
        auto c = startProbe (exits, "from the first session");
        c->openFiles ({ photo.getFullPathName() });
        // The probe started with kind 0, so the 8 comes from opening a photo under this folder.
        EXPECT_EQ (c->getHostKind(), 8);
        pump ([&] { return c->getOriginalImage() != nullptr && ! c->isRendering(); });
        ASSERT_NE (c->getOriginalImage(), nullptr);
        c->savePhoto();
        // Checked straight after savePhoto without running the message loop: exactly one exit,
        // with status 0.
        EXPECT_EQ (exits, juce::Array<int> { 0 });

        sx::DecodedPhoto saved;
        juce::String error;
        ASSERT_TRUE (sx::PhotoReader::readFile (photo, saved, error)) << error;
        EXPECT_EQ (saved.format, sx::PhotoFormat::jpeg);
        EXPECT_EQ (saved.width, 64);
        EXPECT_NEAR (saved.dpiX, 300.0, 0.01);
        EXPECT_GT (saved.exif.getSize(), 0u);
        // Byte 3 is blue and byte 1 red. An even blend of grey 128 with pure blue gives about 192
        // against 64, so a margin of 40 allows for JPEG loss and still fails without the tint.
        EXPECT_GT (saved.pixels[3], saved.pixels[1] + 40); // the blue tint over the grey photo

        juce::MemoryBlock bytes;
        ASSERT_TRUE (data.loadFileAsData (bytes));
        // The size is checked first because the next line reads four bytes from the block.
        ASSERT_GT (bytes.getSize(), 4u);
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes.getData(), 4), "VER2");
    }

    // The next session applies the settings after its first render.
    juce::Array<int> exits;
    // This session names its own tint "fresh", so finding the first session's name at index 1
    // shows that the saved settings replaced the default layers.
    auto c = startProbe (exits, "fresh");
    c->openFiles ({ photo.getFullPathName(), data.getFullPathName() });
    EXPECT_EQ (c->getHostSession().getPhotosDataFile(), data);
    auto appliedName = [&] {
        auto* stack = c->getLayerManager();
        // The stack may hold fewer than two layers while pump polls, so the count is checked
        // before index 1 is read.
        return stack->getNumLayers() > 1 ? stack->getLayer (1)->name : juce::String();
    };
    pump ([&] { return appliedName() == "from the first session" && ! c->isRendering(); });
    EXPECT_EQ (appliedName(), "from the first session");
    // Applying the settings must not end the session; only saving does.
    EXPECT_TRUE (exits.isEmpty());
}

TEST (HostWriteBack, AWriteBackThatFailsNamesTheFileAndWhyAndTheSessionStaysOpen)
{
    struct Case
    {
        const char* what;
        bool photos;
        bool photoFolderGone; // else a folder stands where the settings file goes
    };
    // The Lightroom row has no settings row beside it, because the settings file belongs to the
    // Photos session.
    const Case cases[] = { { "Lightroom, the photo's folder gone", false, true },
                           { "Photos, the photo's folder gone", true, true },
                           { "Photos, a folder in the settings file's place", true, false } };
    for (auto& k : cases)
    {
        SCOPED_TRACE (k.what);
        const auto folder = sx::test::freshFolder ("Containers").getChildFile ("ext/Data/PhotosPlugin");
        const auto photo = writeCameraPhoto (folder.getChildFile ("img.jpg"), sx::PhotoFileType::jpeg);
        const auto settingsFile = folder.getChildFile ("img.photosData");
        juce::Array<int> exits;
        // Lightroom's kind 4 is passed in directly. The Photos rows start with 0 and get their
        // kind from openFiles below.
        auto c = startProbe (exits, "edited", k.photos ? 0 : 4);
        // The first photo's tips tour is modal too; only the alert is wanted here.
        for (auto* tour : { "PRISMAL_WIZARD_TIPS", "PRISMAL_WIZARD_TIPS_2" })
            c->getUserSettings()->setValue (SxPopupWizardController::settingsKey (tour), false);
        if (k.photos)
            c->openFiles ({ photo.getFullPathName() });
        else
            c->loadPhoto (photo, false);
        pump ([&] { return c->getOriginalImage() != nullptr && ! c->isRendering(); });
        ASSERT_NE (c->getOriginalImage(), nullptr);

        // The path the alert must name: the photo when its folder is gone, otherwise the settings
        // file.
        const auto failing = k.photoFolderGone ? photo : settingsFile;
        // The obstacle is put up only after loading and rendering, so that just the write-back can
        // fail. Creating a file named "inside" turns the settings path into a folder that is not
        // empty.
        if (k.photoFolderGone)
            ASSERT_TRUE (folder.deleteRecursively());
        else
            ASSERT_TRUE (settingsFile.getChildFile ("inside").create().wasOk());
        c->savePhoto();
        // The alert may appear in a later turn of the message loop, so wait for a modal component
        // before looking at it.
        pump ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; });

        EXPECT_TRUE (exits.isEmpty());
        auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (alert, nullptr);
        const auto text = alert->getDescription();
        EXPECT_TRUE (text.contains ("\"" + failing.getFullPathName() + "\"")) << text;
        EXPECT_TRUE (text.contains (k.photoFolderGone ? "does not exist" : "could not be written")) << text;
        // Dismissing a modal component finishes through the message loop, so pump until none is
        // left; otherwise the next case could find this alert instead of its own.
        alert->exitModalState (0);
        pump ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; });

        // The edits are still there to apply again.
        ASSERT_GT (c->getLayerManager()->getNumLayers(), 1);
        // The tint still has this session's name, so the failed save neither reset nor replaced
        // the layers.
        EXPECT_EQ (c->getLayerManager()->getLayer (1)->name, "edited");
        EXPECT_NE (c->getOriginalImage(), nullptr);
    }
}

TEST (HostSession, AQuitRequestInAHostSessionAsksQuitOrApplyOnce)
{
    Session s;
    EXPECT_TRUE (s.component->confirmPluginQuit()); // standalone: quits
    s.startExchangeSession();
    // Cleared so that the flag checked below can only come from the request made inside the host
    // session.
    s.component->setQuitRequested (false);
    EXPECT_FALSE (s.component->confirmPluginQuit());
    EXPECT_TRUE (s.component->isQuitRequested());
    // A second request while the question is open is refused as well, and the count below shows
    // that it adds no second alert.
    EXPECT_FALSE (s.component->confirmPluginQuit());
    int alerts = 0;
    // The alert is a child of the component with a fixed id, so it can be counted without a window
    // or a message loop.
    for (auto* child : s.component->getChildren())
        alerts += child->getComponentID() == "pluginQuitAlert" ? 1 : 0;
    EXPECT_EQ (alerts, 1);
    EXPECT_TRUE (s.exits.isEmpty());
}
