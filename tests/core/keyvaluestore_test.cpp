// The key/value store over temporary databases in the test home's data folder.
#include <gtest/gtest.h>

#include "core/SxKeyValueStore.h"
#include "core/SxScrambling.h"
#include "platform/AppPaths.h"
#include "tests/support/StatedResolution.h"

#include <sqlite3.h>

namespace
{
// Both names are tables the store accepts; the tests further down show that it compares names
// exactly and refuses others.
const juce::String textures = "UserTextureEdges";
const juce::String scratches = "UserScratchImages";

juce::MemoryBlock bytesOf (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }
// JUCE compares two empty blocks by a memcmp of null pointers; strings do not.
std::string bytesIn (const juce::MemoryBlock& b)
{
    return b.isEmpty() ? std::string() : std::string (static_cast<const char*> (b.getData()), b.getSize());
}

/** A direct connection, to look at the file behind the store's back. */
struct RawDb
{
    explicit RawDb (const juce::String& file)
    {
        // Resolves the name the way the store does, so both open one file. The connection lives as
        // long as the object: a temporary RawDb closes at the end of its statement, a named one
        // keeps its locks until a rollback or the end of its scope.
        sqlite3_open (getApplicationSupportFile (file).toRawUTF8(), &db);
    }
    ~RawDb() { sqlite3_close (db); }

    // Sorted by name, so an expected list does not depend on the order in which tables were made;
    // the type filter leaves indexes out.
    juce::StringArray tables() const
    {
        juce::StringArray names;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2 (db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &s, nullptr);
        while (sqlite3_step (s) == SQLITE_ROW)
            names.add ((const char*) sqlite3_column_text (s, 0));
        // The statement has to be finalized before the destructor runs, because sqlite3_close
        // refuses to close a connection that still has one.
        sqlite3_finalize (s);
        return names;
    }

    // Gives the stored bytes as they are, still scrambled. A missing key gives an empty block,
    // just as a value of no bytes does, so callers check the size.
    juce::MemoryBlock rawValue (const juce::String& table, const juce::String& key) const
    {
        juce::MemoryBlock out;
        sqlite3_stmt* s = nullptr;
        // SQLite cannot bind a table name, so it is pasted in between quotes; the key, which may
        // hold any character, is bound instead.
        sqlite3_prepare_v2 (db, ("SELECT value FROM \"" + table + "\" WHERE key = ?1").toRawUTF8(), -1, &s, nullptr);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the key before the call returns.
        sqlite3_bind_text (s, 1, key.toRawUTF8(), -1, SQLITE_TRANSIENT);
        // The blob pointer is valid only until the statement moves on or is finalized, so the
        // bytes are copied out here first.
        if (sqlite3_step (s) == SQLITE_ROW)
            out.append (sqlite3_column_blob (s, 0), (size_t) sqlite3_column_bytes (s, 0));
        sqlite3_finalize (s);
        return out;
    }

    sqlite3* db = nullptr;
};

class KeyValueStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
        // The counter is shared by the tests of one run, so each gets a file of its own,
        // Store-1.bin, then Store-2.bin, and no test sees the rows of another.
        file = "Store-" + juce::String (++counter) + ".bin";
    }
    // The timeout outlasts a single call and a single test. Restoring it here also covers a test
    // that a failed ASSERT ended early with the short timeout still set.
    void TearDown() override { setStoreBusyTimeout (5000); }

    // Drops the success flag: an absent key and a failed read both give an empty block. Comparing
    // with a non-empty text therefore also proves that the key was found.
    juce::MemoryBlock load (const juce::String& key, const juce::String& table = textures)
    {
        juce::MemoryBlock b;
        loadStoredBlob (b, key, table, file);
        return b;
    }

    juce::String file;
    static inline int counter = 0;
};
} // namespace

TEST_F (KeyValueStore, RoundTripIsScrambledInTheFile)
{
    juce::String error;
    ASSERT_TRUE (storeBlob ("abc", 3, "1", textures, file, &error)) << error;
    EXPECT_EQ (load ("1"), bytesOf ("abc"));

    auto raw = RawDb (file).rawValue (textures, "1");
    ASSERT_EQ (raw.getSize(), 3u);
    EXPECT_NE (raw, bytesOf ("abc"));
    // Scrambling is its own inverse and keeps the length: the same call that would hide the three
    // bytes brings "abc" back.
    scrambleBytes (raw.getData(), raw.getSize());
    EXPECT_EQ (raw, bytesOf ("abc"));
}

TEST_F (KeyValueStore, FirstUseCreatesOnlyTheNeededTable)
{
    ASSERT_FALSE (juce::File (getApplicationSupportFile (file)).exists());
    juce::String error;
    // Listing is enough to create the file and the table asked for, and an empty table is an
    // answer without an error text.
    EXPECT_TRUE (listStoredKeys (scratches, file, &error).empty());
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_TRUE (juce::File (getApplicationSupportFile (file)).existsAsFile());
    EXPECT_EQ (RawDb (file).tables(), juce::StringArray { scratches });
}

TEST_F (KeyValueStore, ExistingKeysKeepTheirValueUntilDeletedOrReplaced)
{
    ASSERT_TRUE (storeBlob ("old", 3, "k", textures, file));
    juce::String error;
    // storeBlob only inserts. For a taken key it fails with a message and leaves the old value, so
    // a caller that wants to overwrite must delete first or call replaceStoredBlob.
    EXPECT_FALSE (storeBlob ("new", 3, "k", textures, file, &error));
    EXPECT_TRUE (error.contains ("already")) << error;
    EXPECT_EQ (load ("k"), bytesOf ("old"));

    EXPECT_TRUE (deleteStoredBlob ("k", textures, file));
    EXPECT_TRUE (storeBlob ("new", 3, "k", textures, file));
    EXPECT_EQ (load ("k"), bytesOf ("new"));

    EXPECT_TRUE (replaceStoredBlob ("newer", 5, "k", textures, file));
    EXPECT_EQ (load ("k"), bytesOf ("newer"));
    // Replacing needs no earlier row: for an unused key it works as an insert.
    EXPECT_TRUE (replaceStoredBlob ("first", 5, "fresh", textures, file));
    EXPECT_EQ (load ("fresh"), bytesOf ("first"));
}

TEST_F (KeyValueStore, KeysInRowOrderAndAwkwardKeys)
{
    // "300" goes in before "100", so a list sorted by key would fail the comparison below. The
    // quotes and the semicolon would break or change any statement that had the key pasted into
    // its text.
    const juce::StringArray keys { "300", "it's a key", "\"quoted\"", "; DROP TABLE x; --", "100" };
    for (const auto& k : keys)
        ASSERT_TRUE (storeBlob ("v", 1, k, textures, file)) << k;
    EXPECT_EQ (listStoredKeys (textures, file), std::vector<juce::String> (keys.begin(), keys.end()));

    EXPECT_TRUE (deleteStoredBlob ("it's a key", textures, file));
    EXPECT_TRUE (deleteStoredBlob ("\"quoted\"", textures, file));
    EXPECT_TRUE (deleteStoredBlob ("absent", textures, file)) << "nothing to delete is not a failure";
    EXPECT_EQ (listStoredKeys (textures, file), (std::vector<juce::String> { "300", "; DROP TABLE x; --", "100" }));

    // Starts with content so that a lookup which finds nothing can be seen to leave the caller's
    // block alone, rather than emptying it.
    juce::MemoryBlock untouched ("keep", 4);
    juce::String error;
    EXPECT_FALSE (loadStoredBlob (untouched, "absent", textures, file, &error));
    EXPECT_EQ (untouched, bytesOf ("keep"));
    EXPECT_TRUE (error.isEmpty()) << "an absent key is no error";
    EXPECT_FALSE (loadStoredImage ("absent", textures, file).isValid());
    // The key exists but holds the single byte "v", so decoding fails; the caller gets an invalid
    // image, the same answer as for a missing key.
    EXPECT_FALSE (loadStoredImage ("300", textures, file).isValid()) << "not an image";
}

TEST_F (KeyValueStore, HostileOrUnknownTableNamesAreRefused)
{
    ASSERT_TRUE (storeBlob ("safe", 4, "k", scratches, file));
    // The first name would close the quotes and drop a table if it were pasted into SQL. The
    // second differs from a known table only in case, which SQLite itself would ignore, and
    // sqlite_master exists in every database, so asking SQLite whether a table exists would not be
    // enough.
    const juce::String hostile[] = { scratches + "\"; DROP TABLE \"" + scratches, "usertextureedges", "sqlite_master",
                                     "Other", "" };
    for (const auto& table : hostile)
    {
        juce::String error;
        EXPECT_FALSE (storeBlob ("x", 1, "k", table, file, &error)) << table;
        EXPECT_TRUE (error.isNotEmpty()) << table;
        EXPECT_TRUE (listStoredKeys (table, file, &error).empty());
        EXPECT_TRUE (error.isNotEmpty());
        EXPECT_FALSE (deleteStoredBlob ("k", table, file));
    }
    // No refused call has made a table or dropped the one that was there.
    EXPECT_EQ (RawDb (file).tables(), juce::StringArray { scratches });
    EXPECT_EQ (load ("k", scratches), bytesOf ("safe"));

    // The file name stays inside the data folder.
    juce::String error;
    EXPECT_FALSE (storeBlob ("x", 1, "k", textures, "../escape.bin", &error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (sx::AppPaths::supportRoot().getChildFile ("escape.bin").exists());
    // A refused name gives an empty path, a plain name the full path inside the data folder;
    // callers can test for the empty string.
    EXPECT_TRUE (getApplicationSupportFile ("..").isEmpty());
    EXPECT_EQ (getApplicationSupportFile ("ApplicationData.bin"),
               sx::AppPaths::dataFolder().getChildFile ("ApplicationData.bin").getFullPathName());
}

TEST_F (KeyValueStore, FailedWriteInsideATransactionLeavesTheOldRows)
{
    juce::String setupError;
    ASSERT_TRUE (storeBlob ("paper-old", 9, "p", textures, file, &setupError)) << setupError;
    ASSERT_TRUE (storeBlob ("settings-old", 12, "p", scratches, file));

    // The second change collides with an existing key: neither may stay.
    SxStoreChange a { SxStoreChange::Kind::replace, textures, "p", bytesOf ("paper-new") };
    SxStoreChange b { SxStoreChange::Kind::insert, scratches, "p", bytesOf ("settings-new") };
    SxStoreChange c { SxStoreChange::Kind::insert, textures, "q", bytesOf ("extra") };
    juce::String error;
    // The order matters: a and c succeed first and only then does b hit the existing "p". The
    // rollback thus has to undo a replaced row and an inserted one, which the three checks after
    // it look for.
    EXPECT_FALSE (applyStoreChanges ({ a, c, b }, file, &error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_EQ (load ("p", textures), bytesOf ("paper-old"));
    EXPECT_EQ (load ("p", scratches), bytesOf ("settings-old"));
    EXPECT_EQ (listStoredKeys (textures, file), std::vector<juce::String> { "p" });

    // An unknown table anywhere in the group refuses the whole group.
    SxStoreChange bad { SxStoreChange::Kind::replace, "Nope", "p", bytesOf ("x") };
    // The valid change comes first, so it must not remain in the file when the second one is
    // refused.
    EXPECT_FALSE (applyStoreChanges ({ a, bad }, file));
    EXPECT_EQ (load ("p", textures), bytesOf ("paper-old"));

    // A kept key leaves its row; beside it the group goes on.
    SxStoreChange kept { SxStoreChange::Kind::keep, scratches, "p", bytesOf ("settings-kept") };
    SxStoreChange added { SxStoreChange::Kind::keep, scratches, "r", bytesOf ("settings-added") };
    // With keep a taken key is not a failure, unlike insert: "p" stays "settings-old", while the
    // free key "r" gets its row.
    EXPECT_TRUE (applyStoreChanges ({ kept, added }, file, &error)) << error;
    EXPECT_EQ (load ("p", scratches), bytesOf ("settings-old"));
    EXPECT_EQ (load ("r", scratches), bytesOf ("settings-added"));

    // As a replace, b no longer collides. The insert of "q" can succeed only because the failed
    // group above left no such row.
    b.kind = SxStoreChange::Kind::replace;
    EXPECT_TRUE (applyStoreChanges ({ a, b, c }, file, &error)) << error;
    EXPECT_EQ (load ("p", textures), bytesOf ("paper-new"));
    EXPECT_EQ (load ("p", scratches), bytesOf ("settings-new"));
    EXPECT_EQ (load ("q", textures), bytesOf ("extra"));
}

TEST_F (KeyValueStore, LockedOrDamagedDatabaseReportsFailure)
{
    ASSERT_TRUE (storeBlob ("v", 1, "k", textures, file));
    // Each refused call below waits for the lock until this time is over, so 50 ms keeps the test
    // short.
    setStoreBusyTimeout (50);
    {
        RawDb other (file);
        // An exclusive transaction shuts out readers as well as writers while the database uses a
        // rollback journal. In WAL mode readers would get through and the read checks below would
        // fail.
        ASSERT_EQ (sqlite3_exec (other.db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        juce::String error;
        EXPECT_FALSE (storeBlob ("w", 1, "k2", textures, file, &error));
        EXPECT_TRUE (error.isNotEmpty());
        juce::MemoryBlock block;
        EXPECT_FALSE (loadStoredBlob (block, "k", textures, file, &error));
        EXPECT_TRUE (error.isNotEmpty()) << "a locked read is a failure, not an absent key";
        EXPECT_TRUE (listStoredKeys (textures, file, &error).empty());
        EXPECT_TRUE (error.isNotEmpty());
        sqlite3_exec (other.db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // Once the lock is gone the same insert works, which also shows that the refused attempt left
    // no "k2" behind.
    EXPECT_TRUE (storeBlob ("w", 1, "k2", textures, file));
    EXPECT_EQ (listStoredKeys (textures, file), (std::vector<juce::String> { "k", "k2" }));

    // A file that is not a database is reported and left as it was.
    const juce::File junk (getApplicationSupportFile ("Junk.bin"));
    // 15 characters repeated 100 times make 1500 bytes, more than the 100-byte header by which
    // SQLite recognises its files.
    ASSERT_TRUE (junk.replaceWithText (juce::String::repeatedString ("not a database ", 100)));
    juce::String error;
    EXPECT_TRUE (listStoredKeys (textures, "Junk.bin", &error).empty());
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (storeBlob ("x", 1, "k", textures, "Junk.bin", &error));
    EXPECT_TRUE (junk.loadFileAsString().startsWith ("not a database"));
}

TEST_F (KeyValueStore, ImagesStoredAsPng)
{
    SxImageRgbaBytes picture (4, 3);
    picture.fill (0x336699FFu);
    // The pixel is off the diagonal and differs from the fill, so swapped axes or swapped colour
    // bytes would show after the round trip.
    picture.setPixel (0x102030FFu, 1, 2);
    juce::String error;
    ASSERT_TRUE (storeRgbaImageAsPng (picture, "pic", textures, file, &error)) << error;
    auto image = loadStoredImage ("pic", textures, file);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 4);
    EXPECT_EQ (SxImageRgbaBytes (image).getPixel (1, 2), 0x102030FFu);
    EXPECT_EQ (SxImageRgbaBytes (image).getPixel (3, 0), 0x336699FFu);

    SxImageAlphaByte mask (2, 2);
    // Index 3 of a 2 x 2 mask is the pixel (1, 1). Its value 140 is 0x8C, which comes back in all
    // three colour bytes with alpha 255.
    mask.getValues()[3] = 140;
    ASSERT_TRUE (storeAlphaImageAsPng (mask, "mask", textures, file));
    SxImageRgbaBytes grey (loadStoredImage ("mask", textures, file));
    EXPECT_EQ (grey.getPixel (0, 0), 0x000000FFu) << "value 0 is opaque black";
    EXPECT_EQ (grey.getPixel (1, 1), 0x8C8C8CFFu);

    // Both state 72 dpi, as every PNG the program writes does.
    for (auto* key : { "pic", "mask" })
    {
        juce::MemoryBlock png;
        ASSERT_TRUE (loadStoredBlob (png, key, textures, file));
        // 72 dots per inch divided by 0.0254 metres per inch is 2834.6, rounded to 2835 per metre;
        // 1 is PNG's code for the metre as the unit.
        EXPECT_EQ (sx::test::pngResolution (png), (sx::test::StatedResolution { 1, 2835, 2835 })) << key;
    }
}

TEST_F (KeyValueStore, InitialDatabaseIsInstalledOnceWithItsTenTables)
{
    const juce::File target (getApplicationSupportFile (file));
    juce::String error;
    ASSERT_TRUE (installInitialDatabase (target, &error)) << error;
    auto tables = RawDb (file).tables();
    // Both lists are sorted the same way because only their content counts, not the order in which
    // the tables are known or made.
    tables.sort (false);
    auto known = getKnownStoreTables();
    known.sort (false);
    EXPECT_EQ (tables, known);
    for (const auto& t : known)
        EXPECT_TRUE (listStoredKeys (t, file).empty()) << t;

    // An existing database keeps its rows.
    ASSERT_TRUE (storeBlob ("mine", 4, "k", textures, file));
    ASSERT_TRUE (installInitialDatabase (target));
    EXPECT_EQ (load ("k"), bytesOf ("mine"));

    // A file that is not a database counts as absent; no temporary file stays.
    ASSERT_TRUE (target.replaceWithText ("garbage"));
    // Installing replaces a file that is no database, whereas the ordinary store calls leave such
    // a file untouched.
    ASSERT_TRUE (installInitialDatabase (target));
    EXPECT_TRUE (listStoredKeys (textures, file).empty());
    // The wildcards on both sides also catch names formed by adding to the file's own, such as a
    // journal; the single match left is the database itself.
    const auto siblings = target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*" + file + "*");
    EXPECT_EQ (siblings.size(), 1);
}

TEST_F (KeyValueStore, BatchedReadGivesWhatTheSingleReadsGive)
{
    SxImageRgbaBytes picture (5, 4);
    picture.fill (0x204060FFu);
    picture.setPixel (0x90A0B0FFu, 3, 1);
    ASSERT_TRUE (storeRgbaImageAsPng (picture, "pic", textures, file));
    ASSERT_TRUE (storeBlob ("abc", 3, "it's a key", textures, file));
    ASSERT_TRUE (storeBlob ("", 0, "empty", textures, file));
    // One list holds a missing key, a value of no bytes and a repeated key. The answer must have
    // five entries in the order asked, with "pic" in the first and the last.
    const std::vector<juce::String> keys { "pic", "absent", "it's a key", "empty", "pic" };

    juce::String error;
    std::vector<juce::MemoryBlock> blobs;
    ASSERT_TRUE (loadStoredBlobs (blobs, keys, textures, file, &error)) << error;
    EXPECT_TRUE (error.isEmpty()) << "an absent key is no error";
    ASSERT_EQ (blobs.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        juce::MemoryBlock single;
        const bool found = loadStoredBlob (single, keys[i], textures, file);
        // A value of no bytes counts as not found: blobs[3] is empty for "empty", so the single
        // read must return false for it too.
        EXPECT_EQ (found, ! blobs[i].isEmpty()) << keys[i];
        EXPECT_EQ (bytesIn (blobs[i]), bytesIn (single)) << keys[i];
    }
    EXPECT_EQ (blobs[2], bytesOf ("abc"));
    EXPECT_TRUE (blobs[1].isEmpty());

    const auto images = loadStoredImages (keys, textures, file, &error);
    EXPECT_TRUE (error.isEmpty()) << error;
    ASSERT_EQ (images.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const auto single = loadStoredImage (keys[i], textures, file);
        // Entries 1 to 3 are no images, yet they keep their places as invalid ones, so that an
        // index in the answer still matches its key.
        ASSERT_EQ (images[i].isValid(), single.isValid()) << keys[i];
        if (single.isValid())
        {
            SxImageRgbaBytes a (images[i]), b (single);
            ASSERT_EQ (a.getWidth(), b.getWidth());
            ASSERT_EQ (a.getHeight(), b.getHeight());
            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    EXPECT_EQ (a.getPixel (x, y), b.getPixel (x, y)) << keys[i] << " " << x << "," << y;
        }
    }
    EXPECT_EQ (SxImageRgbaBytes (images[0]).getPixel (3, 1), 0x90A0B0FFu);

    // No keys is an empty answer, not a failure.
    EXPECT_TRUE (loadStoredBlobs (blobs, {}, textures, file, &error)) << error;
    EXPECT_TRUE (blobs.empty());

    // Hostile or unknown tables are refused and reported; nothing is made.
    const juce::String hostile[] = { textures + "\"; DROP TABLE \"" + textures, "sqlite_master", "usertextureedges", "" };
    for (const auto& table : hostile)
    {
        // The stale block shows that a refused batch empties its output, unlike loadStoredBlob,
        // which leaves the caller's block as it was.
        blobs.assign (1, bytesOf ("stale"));
        EXPECT_FALSE (loadStoredBlobs (blobs, keys, table, file, &error)) << table;
        EXPECT_TRUE (error.isNotEmpty()) << table;
        EXPECT_TRUE (blobs.empty()) << table;
        // Cleared so that the text checked next can come only from the image call.
        error.clear();
        EXPECT_TRUE (loadStoredImages (keys, table, file, &error).empty()) << table;
        EXPECT_TRUE (error.isNotEmpty()) << table;
    }
    EXPECT_EQ (RawDb (file).tables(), juce::StringArray { textures });

    // A locked database is a failure, not a list of absent keys.
    setStoreBusyTimeout (50);
    RawDb other (file);
    ASSERT_EQ (sqlite3_exec (other.db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_FALSE (loadStoredBlobs (blobs, keys, textures, file, &error));
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_TRUE (blobs.empty());
    sqlite3_exec (other.db, "ROLLBACK", nullptr, nullptr, nullptr);
}
