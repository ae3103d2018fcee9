// Every file the program writes for the user survives a kill at any moment
// of its save: afterwards it is the old file or the new one, complete and
// readable, and nothing is left that a later start would take for it. A
// helper process does the save and is killed with SIGKILL at delays spread
// over the time one whole save takes.
#include <gtest/gtest.h>

#include "core/PresetFile.h"
#include "core/ProjectFile.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKeyValueStore.h"
#include "core/SxSettingsFile.h"
#include "core/SxXmlReader.h"
#include "platform/AppPaths.h"
#include "platform/PhotoReader.h"
#include "tests/support/TestHome.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
/** The helper, started with its standard output on a pipe; it writes a
    line there when its save begins and another when the save has returned. */
struct Helper
{
    pid_t pid = -1;
    int output = -1;

    /** Blocks until the helper's next line (or its end). */
    void waitForLine() const
    {
        char c = 0;
        while (::read (output, &c, 1) == 1 && c != '\n')
        {
        }
    }
    int finish (bool killFirst)
    {
        if (killFirst)
            ::kill (pid, SIGKILL);
        int status = 0;
        ::waitpid (pid, &status, 0);
        ::close (output);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
};

Helper startHelper (const std::vector<std::string>& args)
{
    std::vector<std::string> all { CRASH_SAVE_HELPER };
    all.insert (all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    int fds[2];
    Helper h;
    if (::pipe (fds) != 0)
        return h;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, fds[1], 1);
    posix_spawn_file_actions_addclose (&actions, fds[0]);
    if (posix_spawn (&h.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        h.pid = -1;
    posix_spawn_file_actions_destroy (&actions);
    ::close (fds[1]);
    h.output = fds[0];
    return h;
}

int runHelper (const std::vector<std::string>& args)
{
    auto h = startHelper (args);
    if (h.pid < 0)
        return -1;
    return h.finish (false);
}

/** One user file: how to save a given version of it, which version the file
    on disk holds (-1: neither, damaged), and what a later start does first. */
struct SavedFile
{
    const char* name;
    juce::File file;
    std::function<std::vector<std::string> (int version)> saveArgs;
    std::function<int()> version;
    std::function<void()> startUp = [] {};
    /** Written through the atomic writer's temporaries (a kill may leave one). */
    bool temporaries = true;
};

int uniformByte (const juce::MemoryBlock& b)
{
    if (b.isEmpty())
        return -1;
    const auto* p = static_cast<const uint8_t*> (b.getData());
    for (size_t i = 1; i < b.getSize(); ++i)
        if (p[i] != p[0])
            return -1;
    return p[0];
}

constexpr size_t bigFile = 6 * 1024 * 1024;
constexpr int settingsKeys = 600;

std::vector<SavedFile> savedFiles()
{
    const auto data = sx::AppPaths::dataFolder();
    std::vector<SavedFile> files;

    // Photos, presets, projects and the first database go through the one atomic writer.
    const auto atomic = data.getChildFile ("atomic.preset");
    files.push_back ({ "atomic writer", atomic,
                       [atomic] (int v) { return std::vector<std::string> { "atomic", atomic.getFullPathName().toStdString(), std::to_string (v), std::to_string (bigFile) }; },
                       [atomic] {
                           juce::MemoryBlock b;
                           atomic.loadFileAsData (b);
                           return b.getSize() == bigFile ? uniformByte (b) : -1;
                       } });

    const auto swap = data.getChildFile ("crash.swap");
    files.push_back ({ "swap file", swap,
                       [] (int v) { return std::vector<std::string> { "swap", "crash.swap", std::to_string (v) }; },
                       [] {
                           SxImageRgbaBytes image;
                           if (! image.swapInFromFile ("crash.swap") || image.getWidth() != 1024 || image.getHeight() != 1024)
                               return -1;
                           return uniformByte (juce::MemoryBlock (image.getPixels(), image.getByteCount()));
                       } });

    for (const auto& settingsFile : { sx::AppPaths::userSettingsFile(), sx::AppPaths::userDefaultsFile(),
                                      sx::AppPaths::defaultLayerSettingsFile(), sx::AppPaths::colorHistoryFile() })
    {
        files.push_back ({ "settings file", settingsFile,
                           [settingsFile] (int v) { return std::vector<std::string> { "settings", settingsFile.getFullPathName().toStdString(), std::to_string (v), std::to_string (settingsKeys) }; },
                           [settingsFile] {
                               auto s = sx::openSettingsFile (settingsFile);
                               const auto& pairs = s->getAllProperties();
                               if (pairs.size() != settingsKeys)
                                   return -1;
                               const auto first = pairs.getAllValues()[0];
                               for (const auto& v : pairs.getAllValues())
                                   if (v != first)
                                       return -1;
                               return first.substring (1, first.indexOfChar (1, 'v')).getIntValue();
                           },
                           [settingsFile] { sx::prepareSettingsFile (settingsFile); }, false });
    }

    const auto store = data.getChildFile ("ApplicationData.bin");
    files.push_back ({ "key/value store", store,
                       [] (int v) { return std::vector<std::string> { "store", "ApplicationData.bin", std::to_string (v), std::to_string (bigFile) }; },
                       [] {
                           juce::MemoryBlock b;
                           juce::String error;
                           if (! loadStoredBlob (b, "picture", "UserInsideEdges", "ApplicationData.bin", &error) || b.getSize() != bigFile)
                               return -1;
                           return uniformByte (b);
                       },
                       // A later start's first write ends any journal the kill left.
                       [] { replaceStoredBlob ("1", 1, "opened", "UserInsideEdges_Data", "ApplicationData.bin"); }, false });

    const auto project = data.getChildFile ("crash.khp");
    files.push_back ({ "project", project,
                       [project] (int v) { return std::vector<std::string> { "project", project.getFullPathName().toStdString(), std::to_string (v) }; },
                       [project] {
                           ProjectFile::Contents contents;
                           if (! ProjectFile::read (project, contents) || contents.original->getWidth() != 800)
                               return -1;
                           const int v = contents.document.getIntValue ("version", -1);
                           const auto* p = contents.original->getPixels();
                           return p[0] >= v && p[0] < v + 16 ? v : -1;
                       } });

    // The photo encoders: the version is the grey of every pixel, 40 a step.
    struct Encoder { std::string type; const char* extension; };
    for (const auto& [type, extension] : { Encoder { "tiff", "tif" }, Encoder { "png", "png" }, Encoder { "jpeg", "jpg" } })
    {
        const auto photo = data.getChildFile (juce::String ("out.") + extension);
        files.push_back ({ "photo", photo,
                           [photo, type = type] (int v) { return std::vector<std::string> { "photo", photo.getFullPathName().toStdString(), std::to_string (v * 40), type }; },
                           [photo] {
                               sx::DecodedPhoto decoded;
                               juce::String error;
                               if (! sx::PhotoReader::readFile (photo, decoded, error) || decoded.width != 1200 || decoded.height != 800)
                                   return -1;
                               const int version = (decoded.pixels[1] + 4) / 40;
                               const size_t count = (size_t) decoded.width * (size_t) decoded.height * 4;
                               for (size_t i = 1; i < count; i += 4)
                                   if ((decoded.pixels[i] + 4) / 40 != version)
                                       return -1;
                               return version;
                           } });
    }

    const auto preset = data.getChildFile ("crash.pre");
    files.push_back ({ "preset", preset,
                       [preset] (int v) { return std::vector<std::string> { "preset", preset.getFullPathName().toStdString(), std::to_string (v) }; },
                       [preset] {
                           SxPropertySet look;
                           return PresetFile::read (preset, look) ? look.getIntValue ("version", -1) : -1;
                       } });
    return files;
}

// What may be beside a user file after a kill: the atomic writer's hidden
// temporaries (".<name>.prismal-<pid>-<hex>.tmp"), which nothing reads and
// the next save into the folder removes.
bool isOurTemporary (const juce::File& f, const juce::File& of)
{
    const auto name = f.getFileName();
    return name.startsWith ("." + of.getFileName() + ".prismal-") && name.endsWith (".tmp");
}

juce::StringArray temporaryNamesOf (const juce::File& file)
{
    juce::StringArray names;
    for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, ".*"))
        if (isOurTemporary (f, file))
            names.add (f.getFileName());
    return names;
}

int temporariesOf (const juce::File& file) { return temporaryNamesOf (file).size(); }

/** Waits (within limit) until a temporary of file appears that is not in
    before, or until the helper says more (its save has returned). */
bool waitForNewTemporary (const juce::File& file, const juce::StringArray& before, int helperOutput,
                          std::chrono::microseconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until)
    {
        pollfd more { helperOutput, POLLIN, 0 };
        if (::poll (&more, 1, 0) > 0)
            return false;
        for (const auto& name : temporaryNamesOf (file))
            if (! before.contains (name))
                return true;
        std::this_thread::sleep_for (std::chrono::microseconds (50));
    }
    return false;
}
} // namespace

class CrashKill : public ::testing::TestWithParam<int>
{
};

TEST_P (CrashKill, UserFileIsOldOrNewAfterAKillDuringItsSave)
{
    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto files = savedFiles();
    ASSERT_LT (GetParam(), (int) files.size());
    auto& saved = files[(size_t) GetParam()];
    {
        SCOPED_TRACE (saved.file.getFileName().toStdString() + " (" + saved.name + ")");
        ASSERT_EQ (runHelper (saved.saveArgs (1)), 0);
        ASSERT_EQ (saved.version(), 1);

        // The kill delays cover one whole save, measured here; they bound nothing.
        // From its start to its return, without the helper's exit.
        auto first = startHelper (saved.saveArgs (2));
        ASSERT_GT (first.pid, 0);
        first.waitForLine();
        const auto started = std::chrono::steady_clock::now();
        first.waitForLine();
        const auto whole = std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - started);
        ASSERT_EQ (first.finish (false), 0);
        ASSERT_EQ (saved.version(), 2);

        int current = 2, seenOld = 0, seenNew = 0, cutBetween = 0;
        constexpr int kills = 60;
        for (int k = 0; k < kills; ++k)
        {
            const int next = current == 2 ? 3 : 2;
            // Spread over the save, a few the moment its temporary shows, then a
            // few once it has returned: a busy machine stretches the save
            // unevenly, so neither of those is left to a measured moment.
            const bool atTemporary = k >= 50 && k < 55, afterIt = k >= 55;
            const auto delay = k < 50 ? whole * k / 50 : whole * 0;
            const auto before = temporaryNamesOf (saved.file);
            auto helper = startHelper (saved.saveArgs (next));
            ASSERT_GT (helper.pid, 0);
            helper.waitForLine();
            if (atTemporary && saved.temporaries)
                waitForNewTemporary (saved.file, before, helper.output, std::max (whole * 20, std::chrono::microseconds (20000000)));
            else if (afterIt)
                helper.waitForLine();
            else
                std::this_thread::sleep_for (delay);
            helper.finish (true);

            saved.startUp();
            const int found = saved.version();
            ASSERT_TRUE (found == current || found == next) << "kill " << k << " after " << delay.count() << " us left version " << found;
            (found == current ? seenOld : seenNew)++;
            current = found;

            for (const auto& f : saved.file.getParentDirectory().findChildFiles (juce::File::findFiles, false))
                if (f != saved.file && f.getFileName().startsWith (saved.file.getFileNameWithoutExtension()))
                {
                    EXPECT_TRUE (isOurTemporary (f, saved.file)) << f.getFileName();
                }
            // A temporary left now was made and never renamed: the kill fell between.
            cutBetween += temporariesOf (saved.file) > 0 ? 1 : 0;
        }
        // Some kills cut the save off and some came after it.
        EXPECT_GT (seenOld, 0);
        EXPECT_GT (seenNew, 0);
        if (saved.temporaries)
        {
            EXPECT_GT (cutBetween, 0);
            // The next save into the folder takes away what the kills left.
            ASSERT_EQ (runHelper (saved.saveArgs (current == 2 ? 3 : 2)), 0);
            EXPECT_EQ (temporariesOf (saved.file), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EveryUserFile, CrashKill, ::testing::Range (0, 12));

TEST (SettingsFile, DamagedFileStartsEmptyAndIsKeptAsideHostileFileIsRewritten)
{
    const auto file = sx::AppPaths::userDefaultsFile();
    sx::AppPaths::createFolder (file.getParentDirectory());
    struct Case
    {
        const char* bytes;
        size_t size;
        bool damaged;
    };
    const Case cases[] = {
        // Well-formed but hangs the framework's parser: rewritten in its own form.
        { "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\" val=\"1\"/><?p?>x</PROPERTIES>", 77, false },
        { "PROP\x01\x00\x00\x00k\xff\x00v\x00", 14, true }, // binary form, invalid text
        { "<PROPERTIES><VALUE name=\"a\"", 27, true },           // cut short
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bytes);
        const auto aside = file.getSiblingFile (file.getFileName() + ".damaged");
        aside.deleteFile();
        file.replaceWithData (c.bytes, c.size);
        auto settings = sx::openSettingsFile (file);
        EXPECT_EQ (settings->getAllProperties().size(), c.damaged ? 0 : 1);
        EXPECT_EQ (aside.existsAsFile(), c.damaged);
        EXPECT_EQ (file.existsAsFile(), ! c.damaged);
        if (! c.damaged)
        {
            EXPECT_EQ (settings->getValue ("a"), "1");
        }
    }

    // A value held as an element the framework's loader cannot print (an
    // element with children after text) once crashed it: it arrives as text.
    {
        const char* mixed = "<PROPERTIES><VALUE name=\"a\"><p>x<q><r/></q></p></VALUE></PROPERTIES>";
        file.replaceWithText (mixed);
        auto settings = sx::openSettingsFile (file);
        auto xml = sx::parseXmlText (settings->getValue ("a"));
        ASSERT_NE (xml, nullptr) << settings->getValue ("a");
        EXPECT_TRUE (xml->hasTagName ("p"));
        ASSERT_NE (xml->getChildByName ("q"), nullptr);
        EXPECT_NE (xml->getChildByName ("q")->getChildByName ("r"), nullptr);
    }
    file.deleteFile();

    // A file the framework wrote reads back unchanged, byte for byte.
    {
        auto settings = sx::openSettingsFile (file);
        settings->setValue ("LastDirectory", "/home/someone/Pictures & <more>");
        settings->setValue ("lines", "a\r\nb\tc");
        ASSERT_TRUE (settings->saveIfNeeded());
    }
    juce::MemoryBlock before, after;
    ASSERT_TRUE (file.loadFileAsData (before));
    auto settings = sx::openSettingsFile (file);
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (before, after);
    EXPECT_EQ (settings->getValue ("LastDirectory"), "/home/someone/Pictures & <more>");
    EXPECT_EQ (settings->getValue ("lines"), "a\r\nb\tc");
}
