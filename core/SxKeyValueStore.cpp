/*
 * Keeps byte values under text keys in the tables of an SQLite file and gives them back as blobs
 * or decoded images. A load or store checks the table name, opens a Connection, makes the table if
 * needed and runs its SQL through Statement objects, which must be gone before the Connection
 * closes. Writes pass through insertRow, which scrambles a copy of the bytes; reads run the same
 * scrambleBytes over the stored bytes to get the value back. Replacing and deleting go through
 * applyStoreChanges, where a group of changes shares one transaction.
 */
#include "core/SxKeyValueStore.h"

#include "core/SxImageLoader.h"
#include "core/SxResourcePack.h"
#include "core/SxScrambling.h"
#include "platform/AppPaths.h"
#include "platform/AtomicFile.h"
#include "platform/PhotoWriter.h"
#include "platform/Utf8Text.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace
{
// Atomic because one thread may set it while another opens a database. A Connection reads it once,
// so a change reaches only later connections.
std::atomic<int> busyTimeoutMs { 5000 };

void setError (juce::String* error, const juce::String& text)
{
    if (error != nullptr)
        *error = text;
}

// SQLite owns the message and may overwrite it on the next call on db, so fetch it before closing
// or rolling back.
juce::String errorText (sqlite3* db)
{
    const char* text = sqlite3_errmsg (db);
    return text != nullptr ? sx::stringFromUtf8 (text, std::strlen (text)) : juce::String();
}

// Does not escape quotes inside the name, so it is only for names that checkTable has accepted.
juce::String quoted (const juce::String& table) { return "\"" + table + "\""; }

/** One open-work-close cycle. */
class Connection
{
public:
    // Failure leaves db null and the reason in error, so callers test isOpen() before any other
    // use.
    Connection (const juce::String& fileName, juce::String* e) : error (e)
    {
        const auto path = getApplicationSupportFile (fileName);
        if (path.isEmpty())
        {
            setError (error, "\"" + fileName + "\" is not a plain database file name.");
            return;
        }
        if (sqlite3_open_v2 (path.toRawUTF8(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        {
            // A failed open usually still yields a handle that holds the reason, so message() has
            // to run before the close.
            setError (error, "The database \"" + fileName + "\" cannot be opened: " + message());
            sqlite3_close (db);
            db = nullptr;
            return;
        }
        sqlite3_busy_timeout (db, busyTimeoutMs.load());
    }

    // sqlite3_close refuses while a prepared statement is alive, so a Statement is declared after
    // its Connection and destroyed before it.
    ~Connection()
    {
        if (db != nullptr)
            sqlite3_close (db);
    }

    bool isOpen() const noexcept { return db != nullptr; }
    sqlite3* get() const noexcept { return db; }
    // SQLite's messages quote names from the file itself.
    juce::String message() const { return db != nullptr ? errorText (db) : juce::String ("out of memory"); }

    bool exec (const char* sql)
    {
        if (sqlite3_exec (db, sql, nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
        setError (error, juce::String ("The database refused \"") + sql + "\": " + message());
        return false;
    }

    juce::String* error;

private:
    sqlite3* db = nullptr;
};

/** A prepared statement with bound values, finalised on every path. */
class Statement
{
public:
    Statement (Connection& c, const juce::String& sql) : connection (c)
    {
        if (sqlite3_prepare_v2 (c.get(), sql.toRawUTF8(), -1, &stmt, nullptr) != SQLITE_OK)
        {
            setError (c.error, "The database refused a statement: " + c.message());
            sqlite3_finalize (stmt);
            stmt = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize (stmt); }

    bool ok() const noexcept { return stmt != nullptr; }
    sqlite3_stmt* get() const noexcept { return stmt; }

    // Parameter indexes start at 1. SQLITE_TRANSIENT makes SQLite copy the text during the call,
    // so the String may go before the step.
    bool bindText (int index, const juce::String& text)
    {
        return sqlite3_bind_text (stmt, index, text.toRawUTF8(), -1, SQLITE_TRANSIENT) == SQLITE_OK;
    }
    bool bindBlob (int index, const void* data, size_t size)
    {
        // An empty value is stored as an empty blob, not as null.
        static const char empty = 0;
        return sqlite3_bind_blob64 (stmt, index, size > 0 ? data : &empty, (sqlite3_uint64) size, SQLITE_TRANSIENT) == SQLITE_OK;
    }

    /** Runs a statement that returns no rows; true on SQLITE_DONE. */
    bool run()
    {
        const int rc = sqlite3_step (stmt);
        if (rc == SQLITE_DONE)
            return true;
        // insertRow reads this code to tell a duplicate key from other failures.
        lastResult = rc;
        setError (connection.error, "The database write failed: " + connection.message());
        return false;
    }

    int lastResult = SQLITE_OK;

private:
    Connection& connection;
    sqlite3_stmt* stmt = nullptr;
};

bool checkTable (const juce::String& table, juce::String* error)
{
    if (isKnownStoreTable (table))
        return true;
    setError (error, "\"" + table + "\" is not a table of the store.");
    return false;
}

// With keepExisting, OR IGNORE turns a taken key into a success that leaves the stored row alone;
// without it a taken key fails.
bool insertRow (Connection& c, const juce::String& table, const juce::String& key, const void* bytes, size_t length,
                bool keepExisting)
{
    juce::MemoryBlock scrambled (bytes, length);
    scrambleBytes (scrambled.getData(), scrambled.getSize());
    Statement s (c, (keepExisting ? "INSERT OR IGNORE INTO " : "INSERT INTO ") + quoted (table) + " (key, value) VALUES (?1, ?2)");
    if (! s.ok() || ! s.bindText (1, key) || ! s.bindBlob (2, scrambled.getData(), scrambled.getSize()))
        return false;
    if (s.run())
        return true;
    // Extended result codes keep the primary code in the low byte: 1555, a primary key conflict,
    // is 6 * 256 + 19, and 19 is SQLITE_CONSTRAINT. This text replaces the general one from run().
    if ((s.lastResult & 0xff) == SQLITE_CONSTRAINT)
        setError (c.error, "The key \"" + key + "\" is already stored in " + table + ".");
    return false;
}

// A DELETE that matches nothing still ends in SQLITE_DONE, so an absent key counts as success.
// Replacing relies on this to add a new key.
bool deleteRow (Connection& c, const juce::String& table, const juce::String& key)
{
    Statement s (c, "DELETE FROM " + quoted (table) + " WHERE key = ?1");
    return s.ok() && s.bindText (1, key) && s.run();
}

/** Runs body inside BEGIN IMMEDIATE ... COMMIT; rolls back when it fails. */
template <class Body>
bool inTransaction (Connection& c, Body&& body)
{
    // IMMEDIATE takes the write lock here, so waiting for another writer happens before any work.
    // A plain BEGIN would ask for it at the first write, where a read lock already held can make
    // SQLite report busy without waiting.
    if (! c.exec ("BEGIN IMMEDIATE"))
        return false;
    if (body() && c.exec ("COMMIT"))
        return true;
    // Called directly rather than through exec(), since a refused ROLLBACK would overwrite the
    // error text of the failure that led here.
    sqlite3_exec (c.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

bool encodePng (const juce::Image& image, juce::MemoryOutputStream& out)
{
    return image.isValid() && sx::PhotoWriter::writePng (image, out);
}
} // namespace

//==============================================================================
juce::String getApplicationSupportFile (const juce::String& fileName)
{
    // Only a name directly inside the data folder passes; ".." and "a/b" give the empty string
    // that Connection treats as a refusal.
    if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.containsChar ('/')
        || fileName.containsChar ('\\') || fileName.containsChar (0))
        return {};
    return sx::AppPaths::dataFolder().getChildFile (fileName).getFullPathName();
}

const juce::StringArray& getKnownStoreTables()
{
    // Built once, even when threads race for the first call. A name added here passes every table
    // check and must hold no double quote, as quoted() does not escape.
    static const juce::StringArray tables {
        "BackgroundLayerCustomPapers", "BackgroundLayerCustomPapers_Data",
        "UserInsideEdges", "UserInsideEdges_Data",
        "UserOutsideEdges", "UserOutsideEdges_Data",
        "UserTextureEdges", "UserTextureEdges_Data",
        "UserScratchImages", "UserScratchImages_Data",
    };
    return tables;
}

bool isKnownStoreTable (const juce::String& table)
{
    // Exact, case-sensitive: the name goes into SQL as an identifier.
    for (const auto& t : getKnownStoreTables())
        if (t == table)
            return true;
    return false;
}

// Negative values become 0, which switches waiting off: a locked database is then reported at
// once.
void setStoreBusyTimeout (int milliseconds) { busyTimeoutMs = juce::jmax (0, milliseconds); }
int getStoreBusyTimeout() { return busyTimeoutMs.load(); }

// Also works inside an open transaction, where a rollback removes the new table again. An existing
// table keeps the columns it has.
bool createStoreTable (sqlite3* database, const juce::String& table, juce::String* error)
{
    if (! checkTable (table, error))
        return false;
    if (database == nullptr)
    {
        setError (error, "No database is open.");
        return false;
    }
    const auto sql = "CREATE TABLE IF NOT EXISTS " + quoted (table) + " (key TEXT PRIMARY KEY, value BLOB)";
    if (sqlite3_exec (database, sql.toRawUTF8(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    setError (error, "The table " + table + " cannot be made: " + errorText (database));
    return false;
}

std::vector<juce::String> listStoredKeys (const juce::String& table, const juce::String& file, juce::String* error)
{
    setError (error, {});
    std::vector<juce::String> keys;
    if (! checkTable (table, error))
        return keys;
    Connection c (file, error);
    if (! c.isOpen() || ! createStoreTable (c.get(), table, error))
        return keys;
    // Row order (insertion order): the key index would sort them.
    Statement s (c, "SELECT key FROM " + quoted (table) + " ORDER BY rowid");
    if (! s.ok())
        return keys;
    int rc;
    while ((rc = sqlite3_step (s.get())) == SQLITE_ROW)
    {
        // The text is fetched before its length: sqlite3_column_text may convert the value, and
        // sqlite3_column_bytes then counts the converted bytes.
        const auto* text = (const char*) sqlite3_column_text (s.get(), 0);
        keys.push_back (text != nullptr ? sx::stringFromUtf8 (text, (size_t) sqlite3_column_bytes (s.get(), 0)) : juce::String());
    }
    if (rc != SQLITE_DONE)
    {
        setError (error, "The keys of " + table + " cannot be read: " + c.message());
        keys.clear();
    }
    return keys;
}

bool loadStoredBlob (juce::MemoryBlock& out, const juce::String& key, const juce::String& table,
                     const juce::String& file, juce::String* error)
{
    setError (error, {});
    if (! checkTable (table, error))
        return false;
    Connection c (file, error);
    if (! c.isOpen() || ! createStoreTable (c.get(), table, error))
        return false;
    Statement s (c, "SELECT value FROM " + quoted (table) + " WHERE key = ?1");
    if (! s.ok() || ! s.bindText (1, key))
        return false;
    const int rc = sqlite3_step (s.get());
    // No such key: false with error still empty, unlike the failed read below.
    if (rc == SQLITE_DONE)
        return false;
    if (rc != SQLITE_ROW)
    {
        setError (error, "The value of \"" + key + "\" cannot be read: " + c.message());
        return false;
    }
    // The pointer belongs to the statement, hence the copy below. SQLite gives null for an empty
    // blob as well as for NULL, so both look like an absent key.
    const void* data = sqlite3_column_blob (s.get(), 0);
    const int size = sqlite3_column_bytes (s.get(), 0);
    if (data == nullptr || size <= 0)
        return false;
    juce::MemoryBlock value (data, (size_t) size);
    scrambleBytes (value.getData(), value.getSize());
    // out changes only here, after every step that can fail.
    out.swapWith (value);
    return true;
}

// error covers reading only: bytes that are found but do not decode leave it empty.
juce::Image loadStoredImage (const juce::String& key, const juce::String& table, const juce::String& file,
                             juce::String* error)
{
    juce::MemoryBlock bytes;
    if (! loadStoredBlob (bytes, key, table, file, error))
        return {};
    return decodeImageBytes (bytes.getData(), bytes.getSize());
}

bool loadStoredBlobs (std::vector<juce::MemoryBlock>& out, const std::vector<juce::String>& keys,
                      const juce::String& table, const juce::String& file, juce::String* error)
{
    setError (error, {});
    out.clear();
    if (! checkTable (table, error))
        return false;
    if (keys.empty())
        return true;
    Connection c (file, error);
    if (! c.isOpen() || ! createStoreTable (c.get(), table, error))
        return false;
    // One snapshot for all keys, and the shared lock taken once.
    if (! c.exec ("BEGIN"))
        return false;
    // One block per key from the start, so positions match: for keys a, b, c with b absent, the
    // second block stays empty and c still lands in the third.
    std::vector<juce::MemoryBlock> values (keys.size());
    const bool ok = [&] {
        Statement s (c, "SELECT value FROM " + quoted (table) + " WHERE key = ?1");
        if (! s.ok())
            return false;
        for (size_t i = 0; i < keys.size(); ++i)
        {
            // A stepped statement refuses new bindings until it is reset; on the first pass the
            // reset changes nothing.
            sqlite3_reset (s.get());
            if (! s.bindText (1, keys[i]))
            {
                setError (error, "The key \"" + keys[i] + "\" cannot be bound: " + c.message());
                return false;
            }
            const int rc = sqlite3_step (s.get());
            if (rc == SQLITE_DONE)
                continue;
            if (rc != SQLITE_ROW)
            {
                setError (error, "The value of \"" + keys[i] + "\" cannot be read: " + c.message());
                return false;
            }
            const void* data = sqlite3_column_blob (s.get(), 0);
            const int size = sqlite3_column_bytes (s.get(), 0);
            if (data == nullptr || size <= 0)
                continue;
            values[i].replaceAll (data, (size_t) size);
            scrambleBytes (values[i].getData(), values[i].getSize());
        }
        return true;
    }();
    // The statement is finalised above, so COMMIT is not refused as busy.
    if (! ok || ! c.exec ("COMMIT"))
    {
        sqlite3_exec (c.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    out.swap (values);
    return true;
}

// Success gives one image per key, so an empty result means a failure unless keys was empty too;
// error tells them apart.
std::vector<juce::Image> loadStoredImages (const std::vector<juce::String>& keys, const juce::String& table,
                                           const juce::String& file, juce::String* error)
{
    std::vector<juce::MemoryBlock> blobs;
    std::vector<juce::Image> images;
    if (! loadStoredBlobs (blobs, keys, table, file, error))
        return images;
    images.reserve (blobs.size());
    for (const auto& bytes : blobs)
        images.push_back (bytes.isEmpty() ? juce::Image()
                                          : decodeImageBytes (bytes.getData(), bytes.getSize()));
    return images;
}

// Runs without a surrounding transaction, so a table made here stays even when the insert is
// refused.
bool storeBlob (const void* bytes, size_t length, const juce::String& key, const juce::String& table,
                const juce::String& file, juce::String* error)
{
    setError (error, {});
    if (! checkTable (table, error))
        return false;
    Connection c (file, error);
    return c.isOpen() && createStoreTable (c.get(), table, error) && insertRow (c, table, key, bytes, length, false);
}

bool replaceStoredBlob (const void* bytes, size_t length, const juce::String& key, const juce::String& table,
                        const juce::String& file, juce::String* error)
{
    SxStoreChange change;
    change.kind = SxStoreChange::Kind::replace;
    change.table = table;
    change.key = key;
    change.value = juce::MemoryBlock (bytes, length);
    return applyStoreChanges ({ change }, file, error);
}

bool storeRgbaImageAsPng (const SxImageRgbaBytes& image, const juce::String& key, const juce::String& table,
                          const juce::String& file, juce::String* error)
{
    juce::Image framework;
    image.createJuceImage (framework);
    // A first guess of a quarter byte per pixel: 1000 x 800 starts with 200000 bytes, and the
    // stream grows when needed. Casting first makes large sides multiply as double, where int
    // could overflow.
    juce::MemoryOutputStream png ((size_t) ((double) image.getWidth() * image.getHeight() * 0.25));
    if (! encodePng (framework, png))
    {
        setError (error, "The picture cannot be encoded as PNG.");
        return false;
    }
    return storeBlob (png.getData(), png.getDataSize(), key, table, file, error);
}

bool storeAlphaImageAsPng (const SxImageAlphaByte& mask, const juce::String& key, const juce::String& table,
                           const juce::String& file, juce::String* error)
{
    juce::Image framework;
    mask.createGreyJuceImage (framework);
    juce::MemoryOutputStream png ((size_t) ((double) mask.getWidth() * mask.getHeight() * 0.25));
    if (! encodePng (framework, png))
    {
        setError (error, "The mask cannot be encoded as PNG.");
        return false;
    }
    return storeBlob (png.getData(), png.getDataSize(), key, table, file, error);
}

// Goes through applyStoreChanges, so a missing table is created first and the delete then succeeds
// without touching a row.
bool deleteStoredBlob (const juce::String& key, const juce::String& table, const juce::String& file, juce::String* error)
{
    SxStoreChange change;
    change.kind = SxStoreChange::Kind::remove;
    change.table = table;
    change.key = key;
    return applyStoreChanges ({ change }, file, error);
}

bool applyStoreChanges (const std::vector<SxStoreChange>& changes, const juce::String& file, juce::String* error)
{
    setError (error, {});
    // All names are checked before the file is opened, so one unknown table stops the group before
    // anything is created or locked.
    for (const auto& change : changes)
        if (! checkTable (change.table, error))
            return false;
    Connection c (file, error);
    if (! c.isOpen())
        return false;
    // Changes run in list order and each sees the ones before it: remove then insert of one key
    // works, while inserting it twice fails and undoes the whole group, new tables included.
    return inTransaction (c, [&] {
        for (const auto& change : changes)
        {
            if (! createStoreTable (c.get(), change.table, error))
                return false;
            bool ok = true;
            switch (change.kind)
            {
                case SxStoreChange::Kind::insert:
                case SxStoreChange::Kind::keep:
                    ok = insertRow (c, change.table, change.key, change.value.getData(), change.value.getSize(),
                                    change.kind == SxStoreChange::Kind::keep);
                    break;
                case SxStoreChange::Kind::replace:
                    // The new row normally gets a rowid above all others, so a replaced key moves
                    // to the end of listStoredKeys.
                    ok = deleteRow (c, change.table, change.key)
                         && insertRow (c, change.table, change.key, change.value.getData(), change.value.getSize(), false);
                    break;
                case SxStoreChange::Kind::remove:
                    ok = deleteRow (c, change.table, change.key);
                    break;
            }
            if (! ok)
                return false;
        }
        return true;
    });
}

//==============================================================================
bool installInitialDatabase (const juce::File& target, juce::String* error)
{
    // Has to run before the first store call on this file: that call would create the file and its
    // table, which would then count as an existing database here.
    setError (error, {});
    if (target.existsAsFile())
    {
        // The stream lives only in this block, so the file is closed again before it is replaced.
        char header[16] = {};
        juce::FileInputStream in (target);
        // The signature is 15 characters and a closing zero, 16 bytes together. An empty, shorter
        // or foreign file fails the test and is replaced.
        if (in.openedOk() && in.read (header, 16) == 16 && std::memcmp (header, "SQLite format 3", 16) == 0)
            return true;
    }
    int length = 0;
    const void* data = getEmbeddedResource ("ApplicationData_bin", length);
    if (data == nullptr || length <= 0)
    {
        setError (error, "The program carries no initial database.");
        return false;
    }
    if (! sx::writeFileAtomically (target, data, (size_t) length))
    {
        setError (error, "The database \"" + target.getFullPathName() + "\" cannot be written.");
        return false;
    }
    return true;
}
