#pragma once
// The read-only resource pack of built-in content (edges, textures, scratches,
// papers and their previews, option values, built-in presets) and the
// resources compiled into the program.
//
// Pack file, little-endian: int64 directory offset D at 0; at D an int64
// length L and L bytes of a property-set stream whose pairs are
// "binaryFileVersion", one XML-nested set per group ("Count", "Name"+i,
// "Location"+i, "Size"+i) and plain option texts under group + "_optionData".
// Entries of a pack above version 0 are scrambled (core/SxScrambling.h).
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

/** A new stream over the pack: the main component's override when it gives
    one, else the installed pack file "<resource prefix>.bin"; null when there
    is none. */
std::unique_ptr<juce::InputStream> openResourcePack();

/** Reads the directory when it is not loaded yet. Safe from any thread: the
    first load is done once, under a lock. */
void loadResourcePackDirectory();

/** Forgets the loaded directory, so the next call reads the pack again. */
void resetResourcePackDirectory();

/** The loaded pack's version ("binaryFileVersion", 0 when missing). */
int getResourcePackVersion();

/** Items of the first group of that name; 0 when there is none. */
int getResourceGroupCount (const juce::String& group);

/** Item names in index order; without extensions when withExtensions is false. */
std::vector<juce::String> getResourceGroupNames (const juce::String& group, bool withExtensions);

/** The entry's bytes, descrambled. Matches the item by its name or by its name
    without extension. False (block and length untouched) when there is no
    such entry, or when its range lies outside the pack. */
bool loadResourceEntryBytes (const juce::String& group, const juce::String& item,
                             juce::HeapBlock<uint8_t>& block, int& length);

/** The entry decoded by the photo reader (decodeImageBytes); null when missing or
    undecodable (entries of at most 4 bytes decode to nothing). */
juce::Image loadResourceImage (const juce::String& group, const juce::String& item);

/** The entry decoded once per pack and shared by every reader and thread
    (SxDecodedPictureCache): never change it, copy it. Null when missing or
    undecodable. */
std::shared_ptr<const SxImageRgbaBytes> loadSharedResourceRgbaBytes (const juce::String& group, const juce::String& item);

/** The entry as a shared mask of (R + G + B) / 3, as loadSharedResourceRgbaBytes. */
std::shared_ptr<const SxImageAlphaByte> loadSharedResourceAlphaByte (const juce::String& group, const juce::String& item);

/** The key the entry's shared pictures are kept under in SxDecodedPictureCache,
    with form appended; pictures made from the entry and kept there too (such
    as reduced copies) start their keys with it, so a reset pack never answers
    for the next. Empty when there is no such entry. */
juce::String getSharedResourceKey (const juce::String& group, const juce::String& item, const juce::String& form);

/** The entry as a new buffer (count 1), a copy of the shared one, or null. */
SxImageRgbaBytes* loadResourceRgbaBytes (const juce::String& group, const juce::String& item);

/** The entry as a new mask (count 1) of (R + G + B) / 3, a copy of the shared one, or null. */
SxImageAlphaByte* loadResourceAlphaByte (const juce::String& group, const juce::String& item);

/** The entry's bytes swapped into block; false and block untouched when missing. */
bool loadResourceData (const juce::String& group, const juce::String& item, juce::MemoryBlock& block);

/** The token after key in the option text of group + "_optionData"; empty
    when absent or when key is the last token. Quoted tokens keep their quotes. */
juce::String getResourceOptionData (const juce::String& group, const juce::String& key);

//==============================================================================
/** The name hash of the embedded resources: h = h x 31 + c over the name's
    bytes as signed chars, 32-bit wrap-around. */
juce::uint32 hashEmbeddedResourceName (const char* name) noexcept;

/** A resource compiled into the program ("icon_png", "ApplicationData_bin"):
    its address and length, or null and length 0. The name is compared as well
    as its hash. */
const void* getEmbeddedResource (const char* name, int& length);
