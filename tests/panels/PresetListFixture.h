/*
 * Gives each test an empty preset folder inside the test app's data folder, with helpers that fill
 * it and judge what a thumbnail list draws. Previews are solid-colour JPEGs, so one pixel at the
 * centre stands for the whole picture, and it is compared with a tolerance because JPEG coding
 * shifts colours. The recording owner keeps every path it is told, in call order and with repeats,
 * so tests can count calls.
 */
#pragma once
// A temporary preset root, fixture presets and previews, and a recording
// owner for the preset thumbnail list's tests.
#include "panels/presets/PresetImageList.h"
#include "panels/presets/PresetImageListCallback.h"
#include "tests/support/TestAppComponent.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace presettest
{
struct RecordingOwner : public PresetImageListCallback
{
    void presetClicked (const juce::String& path) override { clicked.add (path); }
    void presetListChanged (const juce::String& path) override { changed.add (path); }
    juce::StringArray clicked, changed;
};

inline juce::MemoryBlock jpegBytes (juce::Colour colour, int side = 16)
{
    juce::Image image (juce::Image::RGB, side, side, false);
    image.clear (image.getBounds(), colour);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat format;
    format.setQuality (1.0f);
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A "VER3" file: tag, offset, length, a few bytes of set, then the JPEG;
    offset and length may be overridden to make faulty headers. */
inline void writeVer3 (const juce::File& f, const juce::MemoryBlock& jpeg, juce::int64 offset = -1,
                       juce::int64 length = -1)
{
    // Any negative override means the default, so a faulty header can hold a wrong positive value
    // or zero but not a negative one.
    juce::MemoryOutputStream out;
    out.writeInt (0x33524556);
    // The default 20 is where the JPEG starts: three 4-byte integers and the 8-byte filler, 12 +
    // 8.
    out.writeInt ((int) (offset < 0 ? 20 : offset));
    out.writeInt ((int) (length < 0 ? (juce::int64) jpeg.getSize() : length));
    out.writeInt64 (0);
    out.write (jpeg.getData(), jpeg.getSize());
    f.getParentDirectory().createDirectory();
    f.replaceWithData (out.getData(), out.getDataSize());
}

// An invalid image gives the default colour, whose channels are all 0.
inline juce::Colour centreColour (const juce::Image& image)
{
    return image.isValid() ? image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2) : juce::Colour();
}

// Alpha is ignored. A channel difference of 11 passes and 12 fails.
inline bool near (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) < 12 && std::abs (a.getGreen() - b.getGreen()) < 12
        && std::abs (a.getBlue() - b.getBlue()) < 12;
}

class PresetListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = main.getDataFolder().getChildFile ("EffectPresets");
        root.deleteRecursively();
        main.getDataFolder().getChildFile ("Layer_Presets").deleteRecursively();
        root.createDirectory();
        // Favourites live in the user settings, not under the preset folders, so deleting the
        // folders would not clear them.
        main.getUserSettings()->removeValue ("presetFavString");
    }
    void TearDown() override { main.getUserSettings()->removeValue ("presetFavString"); }

    // An empty folder name puts the file straight into the root. The content is plain text, enough
    // for tests that only need the file to exist.
    juce::File preset (const juce::String& folder, const juce::String& name)
    {
        auto f = (folder.isEmpty() ? root : root.getChildFile (folder)).getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithText ("preset");
        return f;
    }

    sx::test::TestAppComponent main;
    juce::File root;
    RecordingOwner owner;
};
} // namespace presettest
