// Saves one user file the way the program does, for the crash-kill tests,
// which kill this process at spread-out moments of the save. A line "saving"
// on standard output marks the moment the save begins:
//   atomic <file> <byte> <size>       sx::writeFileAtomically of size bytes
//   swap <name> <byte>                a 1024 x 1024 buffer's swap file
//   settings <file> <value> <count>   count keys of a settings file
//   store <file name> <byte> <size>   one value of the key/value store
//   project <file> <version>          a project of an 800 x 500 photo
//   photo <file> <value> <type>       a 1200 x 800 photo of value's grey (+0..7)
//                                     through the photo writer (tiff, png, jpeg);
//                                     "saving" once it is encoded
//   preset <file> <version>           an 8 MB preset with a 200 x 140 picture
#include "core/PresetFile.h"
#include "core/ProjectFile.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKeyValueStore.h"
#include "core/SxSettingsFile.h"
#include "platform/AtomicFile.h"
#include "platform/PhotoWriter.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{
void saving() { (void) ::write (1, "saving\n", 7); }
void saved() { (void) ::write (1, "saved\n", 6); }
}

int main (int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const juce::String mode (argv[1]), target (argv[2]);
    const int value = std::atoi (argv[3]);
    const size_t size = argc > 4 ? (size_t) std::atoll (argv[4]) : 0;
    bool ok = false;
    if (mode == "atomic")
    {
        std::vector<char> bytes (size, (char) value);
        saving();
        ok = sx::writeFileAtomically (juce::File (target), bytes.data(), bytes.size());
    }
    else if (mode == "swap")
    {
        SxImageRgbaBytes image (1024, 1024);
        std::memset (image.getPixels(), value, image.getByteCount());
        saving();
        ok = image.swapOutToFile (target);
    }
    else if (mode == "settings")
    {
        auto settings = sx::openSettingsFile (juce::File (target));
        const juce::String text = juce::String::repeatedString ("v" + juce::String (value), 40);
        for (size_t i = 0; i < size; ++i)
            settings->setValue ("key" + juce::String ((int) i), text);
        saving();
        ok = settings->saveIfNeeded();
    }
    else if (mode == "store")
    {
        std::vector<char> bytes (size, (char) value);
        saving();
        ok = replaceStoredBlob (bytes.data(), bytes.size(), "picture", "UserInsideEdges", target);
    }
    else if (mode == "project")
    {
        // Noisy pixels, so the compression takes a while.
        SxImageRgbaBytes photo (800, 500);
        juce::Random random (value);
        for (size_t i = 0; i < photo.getByteCount(); ++i)
            photo.getPixels()[i] = (uint8_t) (random.nextInt (16) + value);
        SxPropertySet document;
        document.setValue ("version", value);
        saving();
        ok = ProjectFile::write (juce::File (target), document, photo, 72.0, 72.0, &photo);
    }
    else if (mode == "photo")
    {
        const int w = 1200, h = 800;
        // Grey with a little noise, so the lossless files are large too.
        std::vector<uint8_t> argb ((size_t) w * h * 4, 255);
        juce::Random random (value);
        for (size_t i = 0; i < argb.size(); i += 4)
            argb[i + 1] = argb[i + 2] = argb[i + 3] = (uint8_t) (value + random.nextInt (8));
        sx::PhotoWriteSettings settings;
        const juce::String type (argc > 4 ? argv[4] : "tiff");
        settings.type = type == "png" ? sx::PhotoFileType::png
                        : type == "jpeg" ? sx::PhotoFileType::jpeg : sx::PhotoFileType::tiff;
        settings.quality = 1.0f;
        juce::String error;
        // The encoders write straight into the temporary: a kill can fall anywhere in it.
        ok = sx::PhotoWriter::writeFile (juce::File (target), argb.data(), w, h, settings, error,
                                         [] (const juce::File& file, const sx::AtomicWriter& writer) {
                                             saving();
                                             return sx::writeFileAtomically (file, writer);
                                         });
    }
    else if (mode == "preset")
    {
        SxImageRgbaBytes picture (200, 140);
        juce::Random random (value);
        for (size_t i = 0; i < picture.getByteCount(); ++i)
            picture.getPixels()[i] = (uint8_t) random.nextInt (256);
        SxPropertySet look;
        look.setValue ("version", value);
        // A large look, so that writing the file takes a while.
        look.setValue ("payload", juce::String::repeatedString ("0123456789abcdef", 512 * 1024));
        saving();
        ok = PresetFile::write (juce::File (target), look, &picture);
    }
    // Before the exit, which a sanitizer build makes long: the save ends here.
    saved();
    return ok ? 0 : 1;
}
