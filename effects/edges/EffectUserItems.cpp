/*
 * Stores each user item as two rows under one key made from the layer's seed, the thumbnail in the
 * given table and the parameters in its "_Data" twin. A save encodes both values in memory first
 * and then hands them to the store in a single call, as a removal does with its two keys. Listing
 * reads only the thumbnail table, and loading only the twin.
 */
#include "effects/edges/EffectUserItems.h"

#include "core/SxKeyValueStore.h"
#include "core/SxMaskResample.h"
#include "core/SxResample.h"
#include "platform/PhotoWriter.h"
#include "ui/kit/dialogs/SxAlertComponent.h"

#include <cmath>
#include <cstdio>

namespace sx::edges
{
const char* const userItemDatabase = "ApplicationData.bin";

juce::String userItemKey (float seed)
{
    char text[64];
    // The product is rounded as a float before it is widened, and %g keeps six digits, so near
    // seeds share a key: 0.1234567 and 0.1234568 both give "12345.7".
    std::snprintf (text, sizeof (text), "%g", (double) (seed * 100000.0f));
    return text;
}

float seedFromUserItemKey (const juce::String& key)
{
    const float value = key.getFloatValue() / 100000.0f;
    return std::isfinite (value) ? value : 0.0f;
}

SxRef<SxImageRgbaBytes> makeUserItemThumbnail (const SxImageRgbaBytes* picture)
{
    auto thumbnail = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (200, 200));
    thumbnail->fill (sx::makePixelWord (255, 255, 255, 255));
    // The whole picture is stretched to the square without keeping its proportions: a 400 x 200
    // picture is halved in width only.
    if (picture != nullptr && picture->getWidth() > 0 && picture->getHeight() > 0)
        drawRgbaImageScaled (*thumbnail, *picture, SxKernelRect::ofSize (picture->getWidth(), picture->getHeight()),
                             SxKernelRect::ofSize (200, 200), 1);
    return thumbnail;
}

SxRef<SxImageRgbaBytes> makeUserMaskThumbnail (const SxImageAlphaByte* mask)
{
    SxImageAlphaByte grey (200, 200);
    grey.fillRect (SxKernelRect::ofSize (200, 200), 255);
    if (mask != nullptr && mask->width > 0 && mask->height > 0)
        drawAlphaImageScaled (grey, *mask, SxKernelRect::ofSize (mask->width, mask->height),
                              SxKernelRect::ofSize (200, 200), sx::maskBilinear);
    auto thumbnail = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes (200, 200));
    thumbnail->copyGreyFromAlpha (grey);
    return thumbnail;
}

namespace
{
bool encodePng (const SxImageRgbaBytes& image, juce::MemoryBlock& out)
{
    juce::Image framework;
    image.createJuceImage (framework);
    // false makes the stream replace what out held. The block gets its final size when the stream
    // is destroyed, here on return.
    juce::MemoryOutputStream stream (out, false);
    return framework.isValid() && sx::PhotoWriter::writePng (framework, stream);
}

void tellStoreFailed (const juce::String& reason)
{
    new SxAlertComponent ("userItemStoreFailed", "Cannot Save Item", "The item could not be saved. " + reason, nullptr);
}
} // namespace

bool storeUserItem (const juce::String& table, const juce::String& key, const SxImageRgbaBytes& thumbnail,
                    const SxPropertySet& parameters, UserItemWrite mode)
{
    const auto kind =
        mode == UserItemWrite::replaceExisting ? SxStoreChange::Kind::replace : SxStoreChange::Kind::keep;
    std::vector<SxStoreChange> changes (2);
    changes[0].kind = changes[1].kind = kind;
    changes[0].table = table;
    changes[1].table = table + "_Data";
    changes[0].key = changes[1].key = key;

    juce::String error;
    if (! encodePng (thumbnail, changes[0].value))
        error = "The thumbnail cannot be encoded.";
    else
    {
        // This stream must end with its block, before applyStoreChanges reads the value, because
        // its destructor trims the memory block to the bytes written.
        juce::MemoryOutputStream stream (changes[1].value, false);
        if (! parameters.writeUncompressedStream (stream))
            error = "The settings cannot be written.";
    }
    // An empty error means both values are ready; otherwise the store is not touched at all.
    if (error.isEmpty() && applyStoreChanges (changes, userItemDatabase, &error))
        return true;

    tellStoreFailed (error);
    return false;
}

bool removeUserItem (const juce::String& table, const juce::String& key)
{
    std::vector<SxStoreChange> changes (2);
    changes[0].kind = changes[1].kind = SxStoreChange::Kind::remove;
    changes[0].table = table;
    changes[1].table = table + "_Data";
    changes[0].key = changes[1].key = key;
    // No error text is asked for here, so a failed removal shows only in the return value, without
    // an alert.
    return applyStoreChanges (changes, userItemDatabase);
}

std::vector<juce::String> listUserItems (const juce::String& table)
{
    return listStoredKeys (table, userItemDatabase);
}

SxPropertySet loadUserItemParameters (const juce::String& table, const juce::String& key)
{
    SxPropertySet set;
    juce::MemoryBlock blob;
    if (loadStoredBlob (blob, key, table + "_Data", userItemDatabase))
    {
        // The stream reads blob in place (false means no copy), so blob has to outlive it.
        juce::MemoryInputStream input (blob, false);
        set.readBinaryStream (input);
    }
    return set;
}
} // namespace sx::edges
