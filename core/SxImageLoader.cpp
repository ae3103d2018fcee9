/*
 * Decodes picture files and memory into pixel buffers and lets the user choose a file to open. The
 * file loaders all end in decodeImageFile, which decodes, turns the picture upright and reports
 * metadata that matches the turned picture. chooseImageFile asks a custom panel or the framework's
 * own and remembers the folder in the user settings; chooseAndLoadImage joins choice and decoding.
 * Buffers returned as raw pointers belong to the caller.
 */
#include "core/SxImageLoader.h"

#include "core/SxOrientation.h"
#include "core/SxSettingsFile.h"
#include "platform/AppPaths.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <mutex>

//==============================================================================
uint8_t* createRgbaPixelsFromDecodedPhoto (const sx::DecodedPhoto& photo)
{
    // Rejecting sizes of zero or less here keeps the size_t casts below from turning a negative
    // side into a huge count.
    if (photo.pixels == nullptr || photo.width <= 0 || photo.height <= 0)
        return nullptr;
    auto* block = SxImageRgbaBytes::allocatePixels (photo.width, photo.height);
    std::memcpy (block, photo.pixels, (size_t) photo.width * (size_t) photo.height * 4);
    return block;
}

SxImageRgbaBytes* createRgbaBytesFromDecodedPhoto (const sx::DecodedPhoto& photo)
{
    auto* block = createRgbaPixelsFromDecodedPhoto (photo);
    if (block == nullptr)
        return nullptr;
    auto* buffer = new SxImageRgbaBytes();
    // The buffer takes over the block itself, so the pixels are copied only once.
    buffer->adoptPixels (block, photo.width, photo.height);
    return buffer;
}

sx::DecodedPhoto createDecodedPhoto (const SxImageRgbaBytes& buffer)
{
    sx::DecodedPhoto photo;
    if (buffer.getPixels() == nullptr || buffer.getWidth() <= 0 || buffer.getHeight() <= 0)
        return photo;
    // The photo gets its own copy, and pixels points into it, so the photo stays valid after the
    // buffer is changed or deleted.
    photo.ownedPixels.malloc (buffer.getByteCount());
    std::memcpy (photo.ownedPixels.get(), buffer.getPixels(), buffer.getByteCount());
    photo.pixels = photo.ownedPixels.get();
    photo.width = buffer.getWidth();
    photo.height = buffer.getHeight();
    return photo;
}

//==============================================================================
SxImageRgbaBytes* decodeImageFile (const juce::File& file, sx::DecodedPhoto* metadata, juce::String* error,
                                   const sx::PhotoLimits& limits)
{
    // The decoder writes straight into the buffer's own block: no second copy
    // of a large photo.
    SxRef<SxImageRgbaBytes> buffer;
    // Called by the reader once it knows the size. buffer owns the block before the pointer is
    // returned, so a decode that fails afterwards needs no clean-up by hand.
    auto allocate = [&buffer] (int w, int h) -> uint8_t* {
        auto* block = SxImageRgbaBytes::allocatePixels (w, h);
        buffer = SxRef<SxImageRgbaBytes>::adopt (new SxImageRgbaBytes());
        buffer->adoptPixels (block, w, h);
        return block;
    };

    // Decoding fills this local photo, and the caller's metadata is written only after every step
    // has succeeded; on failure it keeps its old contents.
    sx::DecodedPhoto photo;
    juce::String message;
    const bool ok = sx::PhotoReader::readFile (file, photo, message, allocate, limits);
    // Success clears the string, so a caller may reuse one that still holds an earlier message.
    if (error != nullptr)
        *error = ok ? juce::String() : message;
    if (! ok)
        return nullptr;

    // Cameras store portraits turned and say so in the EXIF orientation;
    // every viewer shows them upright, and so does everything made of them here.
    try
    {
        // Relies on a successful read having gone through allocate, since buffer is null until
        // then.
        sx::applyExifOrientation (*buffer, photo.orientation);
    }
    catch (const std::bad_alloc&)
    {
        if (error != nullptr)
            *error = "Not enough memory to turn the picture upright.";
        return nullptr;
    }
    // The resolutions follow their sides: 300 across and 150 down become 150 across and 300 down
    // after a quarter turn.
    if (sx::orientationSwapsSides (photo.orientation))
        std::swap (photo.dpiX, photo.dpiY);

    if (metadata != nullptr)
    {
        // These come from the buffer, which is already turned. The full sizes below still have the
        // file's order and need the swap.
        metadata->width = buffer->getWidth();
        metadata->height = buffer->getHeight();
        const bool swaps = sx::orientationSwapsSides (photo.orientation);
        metadata->fullWidth = swaps ? photo.fullHeight : photo.fullWidth;
        metadata->fullHeight = swaps ? photo.fullWidth : photo.fullHeight;
        // The pixels live in the returned buffer alone; metadata describes them but holds no
        // pointer to them.
        metadata->pixels = nullptr;
        metadata->ownedPixels.free();
        metadata->format = photo.format;
        metadata->hasAlpha = photo.hasAlpha;
        // This is the orientation as read from the file, although the pixels are already upright;
        // applying it to the returned buffer would turn the picture twice.
        metadata->orientation = photo.orientation;
        metadata->dpiX = photo.dpiX;
        metadata->dpiY = photo.dpiY;
        metadata->exif = std::move (photo.exif);
        metadata->iccProfile = std::move (photo.iccProfile);
        metadata->colourConverted = photo.colourConverted;
    }
    return buffer.release();
}

SxImageRgbaBytes* decodeImageFileReduced (const juce::File& file, const ReducedSize& neededSize,
                                          sx::DecodedPhoto* metadata, juce::String* error, sx::PhotoLimits limits)
{
    // limits is a copy, so the caller's own limits keep their acceptReduced. neededSize is
    // captured by reference, which holds because it outlives the decode call below.
    limits.acceptReduced = [&neededSize] (int rw, int rh, int fw, int fh, int orientation) {
        // The sizes are compared as the upright picture has them. For a 4000 x 3000 file that
        // needs a quarter turn, neededSize is asked about 3000 x 4000, and a reduced 2000 x 1500
        // counts as 1500 x 2000.
        if (sx::orientationSwapsSides (orientation))
        {
            std::swap (rw, rh);
            std::swap (fw, fh);
        }
        const auto need = neededSize (fw, fh);
        // Both sides must reach the needed size; one that is large enough does not make up for the
        // other.
        return rw >= need.x && rh >= need.y;
    };
    return decodeImageFile (file, metadata, error, limits);
}

// Gives a null image when there is no data or decoding fails. Unlike decodeImageFile, it does not
// act on photo.orientation.
juce::Image decodeImageBytes (const void* data, size_t size, const sx::PhotoLimits& limits)
{
    sx::DecodedPhoto photo;
    juce::String message;
    if (data == nullptr || size == 0 || ! sx::PhotoReader::readMemory (data, size, {}, photo, message, {}, limits))
        return {};
    // The image need not be cleared (false), because the loops below write every pixel.
    juce::Image image (juce::Image::ARGB, photo.width, photo.height, false);
    const juce::Image::BitmapData bits (image, juce::Image::BitmapData::writeOnly);
    const uint8_t* s = photo.pixels;
    for (int y = 0; y < photo.height; ++y)
    {
        auto* d = reinterpret_cast<juce::PixelARGB*> (bits.getLinePointer (y));
        for (int x = 0; x < photo.width; ++x, s += 4)
        {
            // Source pixels are in the order alpha, red, green, blue with plain colours, while a
            // JUCE ARGB image holds colours multiplied by alpha: at alpha 128 a red of 255 is
            // stored as about half.
            d[x].setARGB (s[0], s[1], s[2], s[3]);
            d[x].premultiply();
        }
    }
    return image;
}

SxImageRgbaBytes* loadImageFileWithCocoa (const juce::String& path)
{
    // juce::File expects an absolute path, so a relative one gives null before a File is made from
    // it.
    if (! juce::File::isAbsolutePath (path))
        return nullptr;
    return decodeImageFile (juce::File (path));
}

//==============================================================================
namespace
{
// Guards customPanel, which is read and replaced only while this is held.
std::mutex panelLock;
SxImageOpenPanel customPanel;

juce::File showFrameworkPanel (const juce::File& startFolder, const juce::String& patterns)
{
    // Blocks until the dialog closes. Cancelling gives an empty File, the value chooseImageFile
    // tests for.
    juce::FileChooser chooser ("Open", startFolder, patterns);
    return chooser.browseForFileToOpen() ? chooser.getResult() : juce::File();
}

std::unique_ptr<juce::PropertiesFile> openUserDefaults()
{
    return sx::openSettingsFile (sx::AppPaths::userDefaultsFile());
}
} // namespace

juce::StringArray getImageFileTypes() { return sx::PhotoReader::openPanelExtensions(); }

void setImageOpenPanel (SxImageOpenPanel panel)
{
    std::lock_guard<std::mutex> lock (panelLock);
    customPanel = std::move (panel);
}

juce::File getImageOpenPanelStartFolder()
{
    const auto last = openUserDefaults()->getValue ("LastDirectory");
    // The remembered folder may have been deleted or unmounted since, so it is used only if it
    // still exists; otherwise the home folder is.
    if (last.isNotEmpty() && juce::File::isAbsolutePath (last) && juce::File (last).isDirectory())
        return juce::File (last);
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File chooseImageFile()
{
    // Linux file names are case-sensitive: offer each type in both cases.
    juce::StringArray patterns;
    for (const auto& ext : getImageFileTypes())
    {
        patterns.addIfNotAlreadyThere ("*." + ext.toLowerCase());
        patterns.addIfNotAlreadyThere ("*." + ext.toUpperCase());
    }
    // The panel is copied under the lock but called after its release. A panel that itself calls
    // setImageOpenPanel would otherwise deadlock, and other threads would wait for as long as the
    // dialog is open.
    SxImageOpenPanel panel;
    {
        std::lock_guard<std::mutex> lock (panelLock);
        panel = customPanel;
    }
    const auto start = getImageOpenPanelStartFolder();
    const auto chosen = panel ? panel (start, patterns.joinIntoString (";")) : showFrameworkPanel (start, patterns.joinIntoString (";"));
    // Cancelling returns before the settings are touched, so the remembered folder stays as it
    // was.
    if (chosen == juce::File())
        return {};

    sx::AppPaths::createFolder (sx::AppPaths::dataFolder());
    auto defaults = openUserDefaults();
    // Stores the folder of the chosen file, not the file, as the next start folder; this happens
    // before any decoding, so a file that turns out unreadable still counts.
    defaults->setValue ("LastDirectory", chosen.getParentDirectory().getFullPathName());
    defaults->saveIfNeeded();
    return chosen;
}

// Has three outcomes: null when no file was chosen, the decoded picture, or an empty buffer when
// decoding failed, with the reason in error. A caller must therefore check for an empty buffer as
// well as for null.
SxImageRgbaBytes* chooseAndLoadImage (juce::String* error)
{
    const auto file = chooseImageFile();
    if (file == juce::File())
        return nullptr;
    if (auto* image = decodeImageFile (file, nullptr, error))
        return image;
    return new SxImageRgbaBytes();
}
