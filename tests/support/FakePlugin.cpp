/*
 * Plays the host plug-in's half of a file exchange, with the request built from little-endian
 * integers and length-prefixed blocks and the reply parsed by the matching readers.
 * FakeRequest::bytes lays the request out, and writeRequest puts it on disk. Once the application
 * has run, readReply loads the marker and the image file, which carries both directions.
 */
#include "tests/support/FakePlugin.h"

#include <sys/stat.h>

namespace sx::test
{
namespace
{
void putInt (std::vector<uint8_t>& out, int32_t v)
{
    // Least significant byte first on any host: 32 becomes the bytes 20 00 00 00 in hex, which is
    // what readReply expects in the marker.
    for (int i = 0; i < 4; ++i)
        out.push_back ((uint8_t) ((uint32_t) v >> (8 * i)));
}

void putBlock (std::vector<uint8_t>& out, const void* data, size_t n)
{
    putInt (out, (int32_t) n);
    out.insert (out.end(), (const uint8_t*) data, (const uint8_t*) data + n);
}

bool readInt (const juce::MemoryBlock& b, size_t& at, int32_t& v)
{
    if (at + 4 > b.getSize())
        return false;
    const auto* p = (const uint8_t*) b.getData() + at;
    v = (int32_t) ((uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24));
    at += 4;
    return true;
}

bool readBlock (const juce::MemoryBlock& b, size_t& at, std::vector<uint8_t>& out)
{
    int32_t n = 0;
    // A negative length must be refused before the cast, which would turn it into a huge size. On
    // a short body, at has already passed the length, so callers stop at the first failure.
    if (! readInt (b, at, n) || n < 0 || at + (size_t) n > b.getSize())
        return false;
    const auto* p = (const uint8_t*) b.getData() + at;
    out.assign (p, p + n);
    at += (size_t) n;
    return true;
}
juce::String textOf (const std::vector<uint8_t>& bytes)
{
    size_t n = 0;
    while (n < bytes.size() && bytes[n] != 0)
        ++n;
    return juce::String::fromUTF8 ((const char*) bytes.data(), (int) n);
}
} // namespace

std::vector<uint8_t> FakeRequest::bytes()
{
    const int rb = effectiveRowBytes();
    // The pattern is kept in the request, so a caller can compare the reply with pixels
    // afterwards. Byte 40 is (280 + 3) & 255 = 27.
    if (pixels.empty())
    {
        pixels.assign ((size_t) rb * (size_t) height, 0);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = (uint8_t) ((i * 7 + i / 13) & 255);
    }
    std::vector<uint8_t> out;
    const std::string name = "Prismal Rimfold";
    putBlock (out, name.c_str(), name.size() + 1);
    // No action is a bare zero length; putBlock would write length 1 and a terminator.
    if (action.isEmpty())
        putInt (out, 0);
    else
        putBlock (out, action.toRawUTF8(), action.getNumBytesAsUTF8() + 1);
    // The default request gives 2, 0, 0, 0, 4, 3, 3, 12 and then six zeros: planes goes out less
    // one.
    for (int v : { planes - 1, 0, 0, 0, width, height, mode, rb, hasMask ? 1 : 0, 0, 0, hasMask ? width : 0,
                   hasMask ? height : 0, hasMask ? width : 0 })
        putInt (out, v);
    putBlock (out, profile.data(), profile.size());
    putBlock (out, pixels.data(), pixels.size());
    putBlock (out, mask.data(), hasMask ? mask.size() : 0);
    return out;
}

FakePlugin::FakePlugin (juce::File exchangeFolder) : folder (std::move (exchangeFolder))
{
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
}

void FakePlugin::writeRequest (FakeRequest& request, bool withFlag)
{
    // A marker left by an earlier run would make readReply report a reply that never came.
    markerFile().deleteFile();
    if (request.action.isNotEmpty())
        actionFile().replaceWithText (request.action, false, false, nullptr);
    const auto b = request.bytes();
    imageFile().replaceWithData (b.data(), b.size());
    if (withFlag)
    {
        // Written last, so the image file is complete by the time the flag appears.
        std::vector<uint8_t> flag;
        putInt (flag, 32);
        flagFile().replaceWithData (flag.data(), flag.size());
    }
}

FakeReply FakePlugin::readReply() const
{
    FakeReply reply;
    juce::MemoryBlock marker, image;
    reply.present = markerFile().loadFileAsData (marker) && marker.getSize() == 4
                    && juce::MemoryBlock ("\x20\0\0\0", 4) == marker;
    if (! imageFile().loadFileAsData (image))
        return reply;
    size_t at = 0;
    std::vector<uint8_t> name, action;
    // The blocks must be read in file order, and bytes left over after the third make the reply
    // unreadable.
    reply.readable = readBlock (image, at, name) && readBlock (image, at, action) && readBlock (image, at, reply.pixels)
                     && at == image.getSize();
    reply.applicationName = textOf (name);
    reply.actionData = textOf (action);
    return reply;
}
} // namespace sx::test
