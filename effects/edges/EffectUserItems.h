#pragma once
// The user's own stored items of the effect layers (custom papers, user
// edges, textures and scratches): a 200 x 200 PNG thumbnail in a table of
// the key/value store and the layer's parameters in its "_Data" twin, both
// under a key made from the layer's seed.
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"
#include "core/SxSmartPtr.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace sx::edges
{
/** The store every user item lives in. */
extern const char* const userItemDatabase;

/** The seed x 100000 (single precision) with six significant digits in
    general notation: 0.1234567 gives "12345.7". */
juce::String userItemKey (float seed);
/** The seed a key was made from (its number / 100000); 0 for a key that is
    not a finite number. */
float seedFromUserItemKey (const juce::String& key);

/** A 200 x 200 opaque white picture with the whole of picture (when there is
    one) drawn over it, bilinear. */
SxRef<SxImageRgbaBytes> makeUserItemThumbnail (const SxImageRgbaBytes* picture);
/** The same for a mask: opaque grey, all white without a mask. */
SxRef<SxImageRgbaBytes> makeUserMaskThumbnail (const SxImageAlphaByte* mask);

enum class UserItemWrite
{
    replaceExisting, ///< an item of the same key is overwritten
    keepExisting     ///< an item of the same key stays, silently (a row missing beside it is added)
};

/** Writes the thumbnail and the parameters (uncompressed stream) under key in
    table and table + "_Data" in one transaction: both rows or neither. On
    failure the tables are unchanged, the kit's alert tells the user, and
    false is returned. */
bool storeUserItem (const juce::String& table, const juce::String& key, const SxImageRgbaBytes& thumbnail,
                    const SxPropertySet& parameters, UserItemWrite mode);

/** Removes both rows of key in one transaction. */
bool removeUserItem (const juce::String& table, const juce::String& key);

/** The keys of table in its row order (empty when it cannot be read). */
std::vector<juce::String> listUserItems (const juce::String& table);

/** The parameters stored under key in table + "_Data", read into a new set;
    a missing or unreadable blob gives an empty set. */
SxPropertySet loadUserItemParameters (const juce::String& table, const juce::String& key);
} // namespace sx::edges
