// Writes a small seed corpus for every fuzz entry into <folder>/<entry>/,
// made by the program's own writers wherever it has one.
#include "core/PresetFile.h"
#include "core/ProjectFile.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageLoader.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxKeyValueStore.h"
#include "core/SxPropertySet.h"
#include "core/SxResourcePackWriter.h"
#include "core/SxSmartPtr.h"
#include "core/SxZlib.h"
#include "fuzz/FuzzEntries.h"
#include "layers/Layer.h"
#include "layers/LayerManager.h"
#include "platform/AppPaths.h"
#include "platform/SingleInstance.h"
#include "services/SxNewsObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <tiffio.h>

#include <cstdio>

namespace
{
// main sets this after initialise() and before the first seeder runs, because seed() resolves the
// folders of the entries against it.
juce::File root;

// The other two overloads end here. The entry's folder is made on demand and a file of the same
// name is replaced, so a second run refreshes the corpus, and two seeds of one entry need
// different names. An empty buffer leaves no file, since replaceWithData then deletes it.
void seed (const char* entry, const juce::String& name, const void* data, size_t size)
{
    auto folder = root.getChildFile (entry);
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (data, size);
}
void seed (const char* entry, const juce::String& name, const juce::MemoryBlock& b) { seed (entry, name, b.getData(), b.getSize()); }
// The byte count leaves out the terminating zero, so the file ends with the last character of the
// text.
void seed (const char* entry, const juce::String& name, const juce::String& text)
{
    seed (entry, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Hands back a bare new object; the callers pass it straight to SxRef::adopt, which takes it over.
// The bytes wrap at 256: they run 11, 48, 85 and so on, and byte 7 is 7 * 37 + 11 = 270, stored as
// 14.
SxImageRgbaBytes* pattern (int w, int h)
{
    auto* image = new SxImageRgbaBytes (w, h);
    auto* p = image->getPixels();
    for (int i = 0; i < w * h * 4; ++i)
        p[i] = (uint8_t) (i * 37 + 11);
    return image;
}

// Alpha falls by 20 per column, so an encoder that keeps alpha gets partly transparent pixels. At
// width 9 the last column has alpha 255 - 160 = 95, while its red, 320, wraps to 64.
juce::Image frameworkPattern (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((uint8_t) (x * 40), (uint8_t) (y * 60), 90, (uint8_t) (255 - x * 20)));
    return image;
}

juce::MemoryBlock encode (juce::ImageFileFormat& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// A file that can't be read gives an empty block, not an error.
juce::MemoryBlock fileBytes (const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData (b);
    return b;
}

void propertySets()
{
    SxPropertySet set;
    set.setValue ("name", juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbcn \xe2\x80\x94 paper")));
    setIntProperty (set, "count", 3);
    setFloatProperty (set, "amount", 0.75f);
    SxPropertySet child;
    child.setValue ("inner", "1");
    setNestedSetProperty (set, "nested", child);

    // Both streams are written before the images are added to the set further down, so these seeds
    // hold just the text, the numbers and the nested set. The XML is made after that.
    juce::MemoryOutputStream plain, tagged;
    set.writeUncompressedStream (plain);
    set.writeBinaryStream (tagged);
    seed ("property_stream", "plain", plain.getMemoryBlock());
    seed ("property_stream", "tagged", tagged.getMemoryBlock());
    // Leaves out the first four bytes, so the entry starts where a reader that has already
    // consumed them would. The cast is there because getData() returns a void pointer, which can't
    // be offset.
    seed ("cprp_stream", "tagged", (const char*) tagged.getData() + 4, tagged.getDataSize() - 4);
    seed ("layer_state", "pairs", tagged.getMemoryBlock());

    SxRef<SxImageRgbaBytes> image = SxRef<SxImageRgbaBytes>::adopt (pattern (3, 2));
    SxRef<SxImageAlphaByte> mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (2, 2));
    set.addImage (image.get(), "images/one.png");
    set.addAlphaImage (mask.get(), "masks/one.png");
    seed ("xml_plist", "plist", set.createXml()->toString());
    // A set with no values gives the smallest document the writer makes.
    seed ("xml_plist", "small", SxPropertySet().createXml()->toString());

    juce::PropertySet record;
    // The second argument becomes the prefix of the keys, so "r" and "m" keep the two images apart
    // in one record, as "r_data" and "m_data".
    image->saveToPropertySet (record, "r");
    seed ("image_record", "rgba", record.getValue ("r_data"));
    mask->saveToPropertySet (record, "m");
    seed ("image_record", "mask", record.getValue ("m_data"));

    // "IMAG", a byte count, then the zlib stream of the record.
    uint8_t raw[5 + 3 * 2 * 4] = { 0, 3, 0, 2, 0 };
    // The record is 5 header bytes and 3 * 2 * 4 = 24 pixel bytes, 29 in all. The 3 and the 2 in
    // the header repeat the size given to pattern(), so header, array size and this count must
    // change together.
    std::memcpy (raw + 5, image->getPixels(), 24);
    juce::MemoryBlock z;
    sx::zlibCompress (raw, sizeof (raw), 9, z);
    juce::MemoryOutputStream imag;
    imag.write ("IMAG", 4);
    // The count is the compressed length, not the 29 bytes of the record, and writeInt stores it
    // low byte first.
    imag.writeInt ((int) z.getSize());
    imag << z;
    seed ("imag_stream", "tagged", imag.getMemoryBlock());
    seed ("imag_stream", "plain", z);

    // Kept after the other uses of the image, which read its pixels from memory. The call takes a
    // bare name, and the result is read back from the data folder under the same name.
    if (image->swapOutToFile ("seed.swap"))
        seed ("swap_file", "swap", fileBytes (sx::AppPaths::dataFolder().getChildFile ("seed.swap")));
}

void packAndStore()
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    const auto pngBytes = encode (png, frameworkPattern (5, 4));
    // 9 x 7 doesn't fill whole 8 x 8 JPEG blocks, so the decoder has to crop. JPEG has no alpha
    // channel either, so the pattern's transparency survives only in the PNG.
    const auto jpegBytes = encode (jpeg, frameworkPattern (9, 7));
    seed ("photo_png", "rgba", pngBytes);
    seed ("photo_jpeg", "rgb", jpegBytes);
    seed ("photo_grey", "png", pngBytes);
    seed ("photo_grey", "jpeg", jpegBytes);

    std::vector<SxResourcePackGroup> groups (2);
    groups[0].name = "Textures";
    groups[0].entries = { { "canvas.png", pngBytes }, { "linen.jpg", jpegBytes } };
    groups[1].name = "Edges";
    groups[1].entries = { { "torn.png", pngBytes } };
    juce::StringPairArray options;
    // The key is the name of the first group. "Edges" has no option text, so the writer gets one
    // group with options and one without.
    options.set ("Textures", "size 12 name \"Linen one\"");
    for (int version : { 0, 1 })
    {
        // Both passes write the same scratch file, so its bytes have to be copied into the corpus
        // before the next version overwrites them.
        const auto file = sx::AppPaths::dataFolder().getChildFile ("seed.bin");
        if (writeResourcePack (file, version, groups, options))
            seed ("resource_pack", "version" + juce::String (version), fileBytes (file));
    }

    const auto db = sx::AppPaths::dataFolder().getChildFile ("seed.db");
    // Removes the store of an earlier run, so the seed holds just the two records written below.
    // Those calls get only the file name, and the read at the end relies on their placing it in
    // the data folder.
    db.deleteFile();
    SxRef<SxImageRgbaBytes> image = SxRef<SxImageRgbaBytes>::adopt (pattern (4, 3));
    storeRgbaImageAsPng (*image, "first", "UserInsideEdges", "seed.db");
    storeBlob ("abc", 3, "second", "UserInsideEdges", "seed.db");
    seed ("key_value_store", "store", fileBytes (db));
}

void layerStates()
{
    LayerManager stack;
    // Needs the layer classes that initialise() registers. If the class is unknown this returns
    // early, and the run writes only the "pairs" seed from propertySets() for layer_state.
    auto* layer = createLayerFromClassName ("FuzzLayer");
    if (layer == nullptr)
        return;
    stack.addLayer (layer);
    if (auto* sub = createLayerFromClassName ("FuzzSubLayer"))
        layer->addSubLayer (sub);
    layer->setSelected (true);
    for (bool nested : { false, true })
    {
        LayerSaveOptions options;
        options.asNestedSets = nested;
        // A fresh set for each pass keeps the keys of the flat form out of the nested one.
        SxPropertySet state;
        stack.saveState (state, &options);
        juce::MemoryOutputStream out;
        state.writeBinaryStream (out);
        seed ("layer_state", nested ? "nested" : "state", out.getMemoryBlock());
    }
    SxPropertySet preset;
    stack.saveLayerPreset (preset, true);
    juce::MemoryOutputStream out;
    preset.writeBinaryStream (out);
    seed ("layer_state", "preset", out.getMemoryBlock());
}

// Writes the low byte first: 78 in 4 bytes becomes 4E 00 00 00. The vector must already reach at +
// bytes, as nothing here grows it, and bytes must not exceed 4, the width of v.
void putLe (std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + (size_t) i] = (uint8_t) (v >> (8 * i));
}
// The same with the high byte first, under the same limits: 3 in 2 bytes is shifted by 8 and then
// by 0, giving 00 03.
void putBe (std::vector<uint8_t>& b, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + (size_t) i] = (uint8_t) (v >> (8 * (bytes - 1 - i)));
}

void smallPhotos()
{
    // BMP: 3 x 2, 24 bits, rows padded to 4 bytes, bottom-up.
    std::vector<uint8_t> bmp (54 + 12 * 2, 0x5A);
    // The buffer is 54 header bytes and two rows of 12, since 3 pixels take 9 bytes and are padded
    // to 12. The fill value stays as pixels and padding, while the writes below cover the whole
    // header.
    bmp[0] = 'B';
    bmp[1] = 'M';
    putLe (bmp, 2, (uint32_t) bmp.size(), 4);
    // One write clears the two 16-bit reserved fields together.
    putLe (bmp, 6, 0, 4);
    putLe (bmp, 10, 54, 4);
    putLe (bmp, 14, 40, 4);
    putLe (bmp, 18, 3, 4);
    // A positive height is what marks the rows as bottom-up; a negative one would mean top-down.
    putLe (bmp, 22, 2, 4);
    putLe (bmp, 26, 1, 2);
    putLe (bmp, 28, 24, 2);
    putLe (bmp, 30, 0, 4);
    putLe (bmp, 34, 24, 4);
    // Pixels per metre, about 72 per inch.
    putLe (bmp, 38, 2835, 4);
    putLe (bmp, 42, 2835, 4);
    putLe (bmp, 46, 0, 4);
    putLe (bmp, 50, 0, 4);
    seed ("photo_bmp", "rgb24", bmp.data(), bmp.size());

    // PSD: 2 x 2, 3 channels of 8 bits, raw.
    std::vector<uint8_t> psd (26 + 4 + 4 + 4 + 2 + 12, 0x33);
    // The size adds up the 26-byte header, three section lengths, the compression word and 2 * 2 *
    // 3 = 12 samples, 52 bytes in all.
    std::memcpy (psd.data(), "8BPS", 4);
    putBe (psd, 4, 1, 2);
    // These reserved bytes must be zero, and the vector was filled with 0x33.
    std::memset (psd.data() + 6, 0, 6);
    putBe (psd, 12, 3, 2);
    // PSD stores the height before the width, which matters as soon as the picture isn't square.
    putBe (psd, 14, 2, 4);
    putBe (psd, 18, 2, 4);
    putBe (psd, 22, 8, 2);
    putBe (psd, 24, 3, 2);
    // Three zero lengths make the colour, resource and layer sections empty, so the compression
    // word follows directly at 38.
    putBe (psd, 26, 0, 4);
    putBe (psd, 30, 0, 4);
    putBe (psd, 34, 0, 4);
    putBe (psd, 38, 0, 2);
    seed ("photo_psd", "rgb8", psd.data(), psd.size());

    // TIFF: 4 x 3 RGB, through libtiff.
    const auto tiffFile = sx::AppPaths::dataFolder().getChildFile ("seed.tif");
    if (TIFF* tif = TIFFOpen (tiffFile.getFullPathName().toRawUTF8(), "w"))
    {
        // The tags have to be set before the first scanline, because libtiff fixes the layout and
        // the codec when writing starts.
        TIFFSetField (tif, TIFFTAG_IMAGEWIDTH, 4);
        TIFFSetField (tif, TIFFTAG_IMAGELENGTH, 3);
        TIFFSetField (tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField (tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField (tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField (tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField (tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField (tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        uint8_t row[12];
        for (uint32_t y = 0; y < 3; ++y)
        {
            // The largest value is 2 * 50 + 11 * 9 = 199, so nothing wraps.
            for (int i = 0; i < 12; ++i)
                row[i] = (uint8_t) (y * 50 + (uint32_t) i * 9);
            TIFFWriteScanline (tif, row, y, 0);
        }
        // Closing writes the directory, so the file is complete only after this and must not be
        // read earlier.
        TIFFClose (tif);
        seed ("photo_tiff", "rgb", fileBytes (tiffFile));
        seed ("photo_raw", "tiff", fileBytes (tiffFile));
    }
    // The length is given because the text begins with zero bytes, where a string conversion would
    // stop. Only the signature is written, with no image after it.
    seed ("photo_jpeg2000", "signature", "\x00\x00\x00\x0cjP  \r\n\x87\n", 12);
}

void boundsTexts()
{
    const char* texts[] = {
        "0, 0, left + parent.width, top + parent.height",
        "(parent.width / 2) - (width / 2), -25, left + 600, top + 200",
        "0, bar.bottom, parent.width, parent.height",
        "max(1, 2), 3.5e2, a.right + 4, b.bottom",
    };
    // Seeds are named by position, text0 to text3, so a text added in the middle renames those
    // after it.
    int n = 0;
    for (auto* t : texts)
        seed ("bounds_expression", "text" + juce::String (n++), juce::String (t));

    // The two titles put the version in different places and with different part counts. Compared
    // as text 1.10 comes before 1.4.2, compared as numbers after it.
    seed ("update_feed", "feed", juce::String ("<?xml version=\"1.0\"?><rss><channel><item><title>Prismal Rimfold 1.4.2</title></item>"
                                              "<item><title>Version 1.10</title></item></channel></rss>"));

    // What a second start hands the first one: its arguments.
    const auto message = sx::SingleInstance::encode ({ "--open", "/home/someone/Pictures/Gr\xc3\xbcn.jpg" });
    // Drops the first four bytes of the encoded message, as the cprp_stream seed does with its
    // stream.
    seed ("instance_message", "arguments", (const char*) message.getData() + 4, message.getSize() - 4);
}

// The golden replies the plug-in's tests read, a refused one cut short, and the golden requests.
void exchangeReplies()
{
    const juce::File fixtures (PRISMAL_EXCHANGE_FIXTURES);
    for (const char* name : { "reply_rgb8.dat", "reply_rgb16.dat" })
    {
        juce::MemoryBlock b;
        // A fixture that can't be loaded is skipped, and the run goes on without its seeds.
        if (fixtures.getChildFile (name).loadFileAsData (b))
        {
            seed ("exchange_reply", name, b.getData(), b.getSize());
            // Half the size, rounded down, so the data breaks off in the middle. The juce::String
            // is needed because two character pointers can't be added.
            seed ("exchange_reply", juce::String ("short_") + name, b.getData(), b.getSize() / 2);
        }
    }
    for (const char* name : { "request_rgb8.dat", "request_rgb16_mask_profile.dat" })
    {
        juce::MemoryBlock b;
        if (fixtures.getChildFile (name).loadFileAsData (b))
            seed ("exchange_request", name, b.getData(), b.getSize());
    }
}
} // namespace

void presetsAndProjects()
{
    SxPropertySet look;
    look.setValue ("LayerCount", 1);
    // The same class name that layerStates() creates, so it too relies on initialise() having
    // registered it.
    look.setValue ("ClassName0", "FuzzLayer");
    for (bool compressed : { false, true })
    {
        juce::MemoryOutputStream out;
        // The null stands where the project seed below passes its photo, so these presets carry
        // none.
        PresetFile::writeToStream (out, look, nullptr, compressed);
        seed ("preset_file", compressed ? "ver3-cprp" : "ver3", out.getMemoryBlock());
    }
    juce::MemoryOutputStream ver2;
    // The tag is written by hand, followed by the uncompressed form of the same set.
    ver2.writeInt (PresetFile::ver2Tag);
    look.writeUncompressedStream (ver2);
    seed ("preset_file", "ver2", ver2.getMemoryBlock());
    seed ("preset_file", "xml", look.createXml()->toString());

    SxRef<SxImageRgbaBytes> photo = SxRef<SxImageRgbaBytes>::adopt (pattern (5, 3));
    // A copy, so that the document properties added here stay out of look, which is written once
    // more as the legacy XML.
    SxPropertySet document (look);
    document.setValue ("totalColors", 1);
    ProjectFile::writeDocumentProperties (document, *photo, 300.0, 72.0);
    juce::MemoryOutputStream ver3;
    PresetFile::writeToStream (ver3, document, photo.get());
    seed ("project_file", "ver3", ver3.getMemoryBlock());

    // Legacy: a word, the XML document and its zero byte, then "IMAG".
    uint8_t raw[5 + 5 * 3 * 4] = { 0, 5, 0, 3, 0 };
    // 5 * 3 * 4 = 60 pixel bytes after the five header bytes, laid out like the record in
    // propertySets().
    std::memcpy (raw + 5, photo->getPixels(), 60);
    juce::MemoryBlock z;
    sx::zlibCompress (raw, sizeof (raw), 9, z);
    juce::MemoryOutputStream legacy;
    legacy.writeInt (0);
    const auto xml = look.createXml()->toString();
    legacy.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    // The text was written without its terminator and no length precedes it, so this byte is what
    // marks where the XML ends.
    legacy.writeByte (0);
    legacy.write ("IMAG", 4);
    legacy.writeInt ((int) z.getSize());
    legacy << z;
    seed ("project_file", "legacy", legacy.getMemoryBlock());
}

// The news and notification documents and caches as the program writes
// them, the pictures they carry, an application list with its icons, the
// bundle's list and a settings file with the values read as XML.
void feedsAndDesktop()
{
    juce::JPEGImageFormat jpeg;
    juce::PNGImageFormat png;
    const auto picture = encode (jpeg, frameworkPattern (9, 7));
    const auto icon = encode (png, frameworkPattern (5, 4));
    SxNewsObject item ("https://news.example/5.newsObject", nullptr, nullptr);
    // Matches the 5 in the item's address, so the two agree in the seed.
    item.newsID = 5;
    item.imageURL = "https://news.example/5.png";
    item.navigateToURL = "https://news.example/5";
    item.image = decodeImageBytes (picture.getData(), picture.getSize());
    seed ("news_cache", "item", item.createCacheXml()->toString());
    // The same writer runs again without the picture, so the reply seed differs from the cache
    // seed in that alone.
    item.image = {};
    seed ("news_reply", "description", item.createCacheXml()->toString());
    // One number is plain and the other has a leading zero.
    seed ("news_reply", "list", juce::String ("https://news.example/5.newsObject\nhttps://news.example/07.newsObject\n"));

    SxPropertySet notification;
    notification.setValue ("notificationID", "offer1");
    notification.setValue ("notificationURL", "https://news.example/n.korvoNotification");
    notification.setValue ("imageURL", "https://news.example/offer.png");
    notification.setValue ("navigateToURL", "https://news.example/offer");
    notification.setValue ("blacklist", "com.other, com.korvolab.Else");
    seed ("notification_reply", "feed", notification.createXml()->toString());
    // Added only after the reply seed was written, so just the cache form has the picture. JUCE's
    // own encoding puts the byte count and a dot before the text and isn't standard Base64.
    notification.setValue ("image", picture.toBase64Encoding());
    seed ("notification_cache", "reminder", notification.createXml()->toString());

    seed ("feed_picture", "jpeg", picture);
    seed ("feed_picture", "png", icon);
    seed ("application_icon", "png", icon);
    // The gradient and the path are reached through references and the circle is rotated, so the
    // picture uses more than plain shapes.
    seed ("application_icon", "svg",
          juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                        "width=\"16\" height=\"16\"><defs><linearGradient id=\"g\"><stop offset=\"0\" "
                        "stop-color=\"#f80\"/><stop offset=\"1\" stop-color=\"#08f\"/></linearGradient>"
                        "<path id=\"p\" d=\"M1 1h14v14z\"/></defs><use xlink:href=\"#p\" fill=\"url(#g)\"/>"
                        "<circle cx=\"8\" cy=\"8\" r=\"3\" transform=\"rotate(10 8 8)\"/></svg>"));
    seed ("application_list", "entry",
          juce::String ("[Desktop Entry]\nType=Application\nName=Korvolab Fuzz\nExec=fuzz %f\nIcon=fuzz\n"
                        "MimeType=image/png;\n\n[Default Applications]\nimage/png=com.korvolab.Fuzz.desktop\n"));

    juce::XmlElement plist ("plist");
    auto* dict = plist.createNewChildElement ("dict");
    for (auto [key, value] : { std::pair { "CFBundleIdentifier", "com.korvolab.fuzz" }, std::pair { "CFBundleName", "Fuzz" } })
    {
        // A plist dict pairs each key with the element right after it, so the two children must be
        // added in this order. The parent owns them.
        dict->createNewChildElement ("key")->addTextElement (key);
        dict->createNewChildElement ("string")->addTextElement (value);
    }
    seed ("bundle_info_plist", "info", plist.toString());

    const auto settingsFile = sx::AppPaths::dataFolder().getChildFile ("seed.plist");
    {
        // The inner scope ends the settings object before its file is read back.
        juce::PropertiesFile::Options options;
        juce::PropertiesFile settings (settingsFile, options);
        SxPropertySet layers;
        layers.setValue ("LayerCount", 0);
        // An XML document as a value: JUCE stores text that parses as XML as a child element
        // instead of an attribute.
        settings.setValue ("startupLayerSettings", layers.createXml()->toString());
        settings.setValue ("KorvoPluginHostBookmarks",
                           "<FOLDERS><FOLDER detected=\"/a\" granted=\"/b\"/></FOLDERS>");
        // Writes at once instead of waiting for the save timer.
        settings.saveIfNeeded();
    }
    seed ("settings_store", "settings", fileBytes (settingsFile));
}

// Gives up with 2 before touching the disk unless there is exactly one argument. The seeders share
// root and the data folder but use different scratch names there, so their order is free as long
// as initialise() and root come first.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    sx::fuzz::initialise();
    // A relative folder counts from the working directory, while getChildFile takes an absolute
    // path as it is.
    root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    root.createDirectory();
    propertySets();
    packAndStore();
    layerStates();
    smallPhotos();
    boundsTexts();
    exchangeReplies();
    presetsAndProjects();
    feedsAndDesktop();
    // Gives an entry that got no seed an empty folder, so the corpus has one for each entry.
    for (const auto& e : sx::fuzz::entries())
        root.getChildFile (e.name).createDirectory();
    return 0;
}
