#pragma once
// The key/value store: user-added content kept in one SQLite database
// ("ApplicationData.bin" in the data folder). Each store is a table
// (key TEXT PRIMARY KEY, value BLOB); values are scrambled byte by byte
// (core/SxScrambling.h). Every call opens the database, makes sure of its
// table, works and closes it again, so calls may come from any thread.
//
// Only the ten known table names are accepted; they reach SQL as quoted
// identifiers, all values as bound parameters. Failures are reported (false
// or an error text), never taken for success; a locked database is waited
// for up to the busy time-out.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

struct sqlite3;

/** The data folder's path followed by fileName, or an empty string when
    fileName is not a plain file name (separators, "." or ".."). */
juce::String getApplicationSupportFile (const juce::String& fileName);

/** The ten tables of the store, each data table beside its "_Data" twin. */
const juce::StringArray& getKnownStoreTables();
bool isKnownStoreTable (const juce::String& table);

/** How long a call waits for a database that another connection has locked. */
void setStoreBusyTimeout (int milliseconds);
int getStoreBusyTimeout();

/** Creates the table when it does not exist; false when the name is not a
    known table or the statement fails. */
bool createStoreTable (sqlite3* database, const juce::String& table, juce::String* error = nullptr);

/** Every key of the table in the table's row order; empty (with error set)
    when the database or table cannot be read. */
std::vector<juce::String> listStoredKeys (const juce::String& table, const juce::String& file,
                                          juce::String* error = nullptr);

/** Fills out with the descrambled value of key; true when a non-empty value
    was found. out is untouched otherwise; error tells a failed read from an
    absent key. */
bool loadStoredBlob (juce::MemoryBlock& out, const juce::String& key, const juce::String& table,
                     const juce::String& file, juce::String* error = nullptr);

/** The value decoded as an image, or a null image. */
juce::Image loadStoredImage (const juce::String& key, const juce::String& table, const juce::String& file,
                             juce::String* error = nullptr);

/** The descrambled values of keys, in their order, read through one
    connection in one read transaction (a grid of thumbnails would otherwise
    open the database once per entry). An absent or empty value gives an
    empty block, as loadStoredBlob's false does. False, with out emptied and
    error set, when the table is not known or any read fails. */
bool loadStoredBlobs (std::vector<juce::MemoryBlock>& out, const std::vector<juce::String>& keys,
                      const juce::String& table, const juce::String& file, juce::String* error = nullptr);

/** The values of keys decoded as images, in their order, with one batched
    read; a null image where loadStoredImage gives one. Empty, with error set,
    when the read fails. */
std::vector<juce::Image> loadStoredImages (const std::vector<juce::String>& keys, const juce::String& table,
                                           const juce::String& file, juce::String* error = nullptr);

/** Adds a row; an existing key keeps its old value and the call returns false. */
bool storeBlob (const void* bytes, size_t length, const juce::String& key, const juce::String& table,
                const juce::String& file, juce::String* error = nullptr);

/** Replaces (or adds) the row of key in one transaction: the old value stays
    when the write fails. */
bool replaceStoredBlob (const void* bytes, size_t length, const juce::String& key, const juce::String& table,
                        const juce::String& file, juce::String* error = nullptr);

/** PNG of the buffer (premultiplied framework image, 72 dpi in its pHYs chunk),
    stored with storeBlob. */
bool storeRgbaImageAsPng (const SxImageRgbaBytes& image, const juce::String& key, const juce::String& table,
                          const juce::String& file, juce::String* error = nullptr);

/** PNG of the mask as opaque grey, stored with storeBlob. */
bool storeAlphaImageAsPng (const SxImageAlphaByte& mask, const juce::String& key, const juce::String& table,
                           const juce::String& file, juce::String* error = nullptr);

/** Removes the row of key; true also when there was none. */
bool deleteStoredBlob (const juce::String& key, const juce::String& table, const juce::String& file,
                       juce::String* error = nullptr);

//==============================================================================
/** One write of a group that must succeed or fail together (a paper and its
    settings, an edge and its "_Data" row). */
struct SxStoreChange
{
    enum class Kind
    {
        insert,  ///< add; fails when the key exists
        keep,    ///< add unless the key exists, when the stored row stays
        replace, ///< add or overwrite
        remove   ///< delete; nothing when absent
    };

    Kind kind = Kind::insert;
    juce::String table;
    juce::String key;
    juce::MemoryBlock value;
};

/** Applies all changes in one transaction; on any failure none of them stays. */
bool applyStoreChanges (const std::vector<SxStoreChange>& changes, const juce::String& file,
                        juce::String* error = nullptr);

//==============================================================================
/** Writes the program's initial database (the embedded "ApplicationData_bin")
    to target through a temporary file and a rename, when target is missing or
    is not an SQLite database. An existing database is never touched. */
bool installInitialDatabase (const juce::File& target, juce::String* error = nullptr);
