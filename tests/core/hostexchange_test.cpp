// The exchange files on the application's side: the request read from the
// shared golden fixtures and refused when malformed, both pixel conversion
// tables byte for byte, and the reply written with its marker last.
#include "core/ExchangeFileStream.h"
#include "core/HostPixelConversion.h"
#include "core/HostReplyWriter.h"
#include "core/HostRequestReader.h"
#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "tests/support/FakePlugin.h"
#include "tests/support/TestHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
using Bytes = std::vector<uint8_t>;

// Slurps a golden file whole. A file that can't be opened gives empty Bytes rather than an error,
// so a wrong fixture name shows up as a refused read or an unequal comparison in the test that
// asked for it.
Bytes fixture (const char* name)
{
    // Binary mode matters: text mode may translate line ends on some platforms, and these fixtures
    // are compared byte for byte.
    std::ifstream in (std::string (PRISMAL_FIXTURES_DIR) + "/exchange/" + name, std::ios::binary);
    return Bytes (std::istreambuf_iterator<char> (in), {});
}

// Runs the reader over bytes in memory, so a test can cut or patch a request without touching the
// disk. Several callers pass a temporary and look at the request afterwards, so the request has to
// hold its own pixels, mask and profile once this returns.
bool readRequest (const Bytes& bytes, HostRequest& request, int maxSide = 8192)
{
    ExchangeFileStream stream;
    return stream.openMemory (bytes.data(), bytes.size()) && HostRequestReader::read (stream, maxSide, request);
}

// Overwrites four bytes at an offset, lowest byte first, the order of the exchange files. 70000 is
// 0x00011170 and goes in as 70 11 01 00. The cast to unsigned keeps the shift well defined for
// negative values: -1 becomes four FF bytes. The vector isn't grown, so at + 4 must lie within it.
void putInt (Bytes& b, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (uint8_t) ((uint32_t) v >> (8 * i));
}

// Spells 16-bit samples as the bytes of an exchange file, low byte first: 32768 becomes 00 80 and
// 129 becomes 81 00. Values must lie in 0 to 65535, as higher bits are dropped.
Bytes le16 (std::initializer_list<int> samples)
{
    Bytes b;
    for (int s : samples)
    {
        b.push_back ((uint8_t) s);
        b.push_back ((uint8_t) (s >> 8));
    }
    return b;
}

// Copies the buffer in its storage order, four bytes per pixel as A, R, G, B, so a failed
// comparison prints both sides as plain vectors.
Bytes argbBytes (const SxImageRgbaBytes& image)
{
    return Bytes (image.getPixels(), image.getPixels() + image.getByteCount());
}

// Builds a record that fits a picture of the given shape without reading a file. Planes are
// counted as high minus low plus one, hence planes - 1. imageMode has to be set before the row
// length is worked out, because the sample size follows from it: mode 11, 5 planes, width 2 and
// padding 3 give 2 x 5 x 2 + 3 = 23 bytes.
HostRequestRecord recordFor (int mode, int planes, int width, int height, int padding)
{
    HostRequestRecord r;
    r.imageMode = mode;
    r.inLoPlane = 0;
    r.inHiPlane = planes - 1;
    r.inRight = (int16_t) width;
    r.inBottom = (int16_t) height;
    r.inRowBytes = width * planes * r.bytesPerSample() + padding;
    return r;
}
} // namespace

// Reads one plain 8-bit request and one 16-bit request with profile, mask and action, so the
// optional blocks are seen both absent and present.
TEST (HostRequest, TheSharedFixturesReadWithTheirGeometryProfileAndMask)
{
    HostRequest rgb8;
    ASSERT_TRUE (readRequest (fixture ("request_rgb8.dat"), rgb8));
    EXPECT_EQ (rgb8.effectName, "Prismal Rimfold");
    EXPECT_EQ (rgb8.actionDataLength, 0);
    EXPECT_EQ (rgb8.record.width(), 3);
    EXPECT_EQ (rgb8.record.height(), 2);
    EXPECT_EQ (rgb8.record.planes(), 3);
    EXPECT_EQ (rgb8.record.imageMode, 3);
    EXPECT_EQ (rgb8.record.inRowBytes, 9);
    EXPECT_FALSE (rgb8.record.hasMask);
    EXPECT_TRUE (rgb8.record.iccProfile.empty());
    ASSERT_EQ (rgb8.pixels.size(), 18u);
    // The samples are a ramp of 7 per byte, so the last of the 18 is 17 x 7 = 119. Checking the
    // last one shows that the block was read from the right offset and through to its end.
    EXPECT_EQ (rgb8.pixels[17], 17 * 7);

    HostRequest rgb16;
    ASSERT_TRUE (readRequest (fixture ("request_rgb16_mask_profile.dat"), rgb16));
    EXPECT_EQ (rgb16.actionDataLength, 14);
    EXPECT_EQ (rgb16.record.imageMode, 11);
    EXPECT_TRUE (rgb16.record.hasMask);
    // A mask rectangle may start left of and above the picture, so negative edges are legal input
    // here. The same rectangle and bytes are placed on a picture in the mask block test further
    // down.
    EXPECT_EQ (rgb16.record.maskLeft, -2);
    EXPECT_EQ (rgb16.record.maskTop, -1);
    EXPECT_EQ (rgb16.record.maskRowBytes, 3);
    ASSERT_EQ (rgb16.record.iccProfile.size(), 16u);
    EXPECT_EQ (rgb16.record.iccProfile[0], 0xA0);
    EXPECT_EQ (rgb16.mask, (Bytes { 0, 64, 128, 192, 255, 10 }));

    // The header alone: the name and the action's length.
    const auto bytes = fixture ("request_rgb16_mask_profile.dat");
    ExchangeFileStream stream;
    HostRequest header;
    // The bytes are a named local that outlives the stream, so this works whether or not the
    // stream keeps its own copy of them.
    ASSERT_TRUE (stream.openMemory (bytes.data(), bytes.size()));
    ASSERT_TRUE (HostRequestReader::readHeader (stream, header));
    EXPECT_EQ (header.actionDataLength, 14);
}

// Ties the support class to the golden file. With the same 3 x 2 picture and the same ramp of 7
// per sample, whatever the fake request leaves at its defaults must match the fixture too, so a
// change to either side of the format is noticed here.
TEST (HostRequest, TheFakePluginWritesTheSharedFixtureByteForByte)
{
    sx::test::FakeRequest request;
    request.width = 3;
    request.height = 2;
    for (int i = 0; i < 18; ++i)
        request.pixels.push_back ((uint8_t) (i * 7));
    EXPECT_EQ (request.bytes(), fixture ("request_rgb8.dat"));
}

// Two kinds of damage to one good request: each shorter prefix of it, starting with the empty one,
// and one changed field at a time. The fixture with profile and mask is used because it has the
// most lengths that must agree with each other.
TEST (HostRequest, EveryTruncationAndInconsistentFieldIsRefused)
{
    const auto good = fixture ("request_rgb16_mask_profile.dat");
    HostRequest request;
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE (readRequest (Bytes (good.begin(), good.begin() + (long) n), request)) << "cut at " << n;

    // Field offsets in this fixture: name 4 + 16, action 4 + 14, then the geometry.
    const size_t geometry = 38;
    // Turns a field's number into its byte offset, each field being four bytes wide. Number 4 is
    // at 38 + 16 = 54. The blocks of varying length begin after number 14, so offsets there add
    // the 16 profile bytes and the 36 pixel bytes by hand.
    auto field = [&] (int index) { return geometry + (size_t) index * 4; };
    struct Case
    {
        const char* what;
        size_t at;
        int32_t value;
        int maxSide;
    };
    // Notes on the values: high plane -1 over low plane 0 makes 0 planes, and 5 makes 6. Three
    // 16-bit planes over 3 pixels need 18 bytes a row, so 17 is one short; two such rows make 36,
    // so 35 is too. The mask's left edge is -2, so a right edge of -3 reverses it. The side of
    // 70000 comes with a limit of 1 << 20, so the photo limit is not what refuses it.
    const Case cases[] = {
        { "name longer than the file", 0, 100000, 8192 },
        { "negative name length", 0, -1, 8192 },
        { "action past the data", 20, 1 << 30, 8192 },
        { "planes 0 (high below low)", field (0), -1, 8192 },
        { "planes 6", field (0), 5, 8192 },
        { "right < left", field (4), -1, 8192 },
        { "bottom = top", field (5), 0, 8192 },
        { "side beyond 16 bits", field (4), 70000, 1 << 20 },
        { "side above the largest photo", field (4), 3, 2 },
        { "row bytes too small", field (7), 17, 8192 },
        { "mask flag 2", field (8), 2, 8192 },
        { "mask rectangle reversed", field (11), -3, 8192 },
        { "profile past the data", field (14), 1 << 30, 8192 },
        { "pixels not rows x row bytes", field (14) + 4 + 16, 35, 8192 },
        { "pixels past the data", field (14) + 4 + 16, 1 << 30, 8192 },
        { "mask not rows x row bytes", field (14) + 4 + 16 + 4 + 36, 5, 8192 },
    };
    for (auto& c : cases)
    {
        // Each case starts from a new copy of the good bytes, so the changes don't add up from one
        // case to the next.
        auto bytes = good;
        putInt (bytes, c.at, c.value);
        EXPECT_FALSE (readRequest (bytes, request, c.maxSide)) << c.what;
    }
    // The unchanged fixture reads, so each refusal above is its field's.
    EXPECT_TRUE (readRequest (good, request));
}

// Checks the request conversion against numbers worked out by hand. Samples of 16 bits run from 0
// to 32768 and become trunc(v / 32768 x 255): 16384 gives 127, 128 gives 0, 129 gives 1, and 65535
// is clipped to 255. A fifth plane is a mask and comes back inverted, 200 as 55. Combinations the
// table doesn't cover, such as mode 2 or mode 3 with two planes, leave the picture all zero.
TEST (HostPixelConversion, EveryRowOfTheRequestTableAsGoldenBytes)
{
    // Two rows of two pixels, rows padded with 0xEE, which is never read.
    struct Row
    {
        int mode, planes;
        Bytes pixels; // one row, without padding
        Bytes argb;   // one row
        Bytes mask;   // one row
    };
    const Row rows[] = {
        { 1, 1, { 10, 200 }, { 255, 10, 10, 10, 255, 200, 200, 200 }, { 0, 0 } },
        { 1, 2, { 10, 128, 200, 0 }, { 128, 10, 10, 10, 0, 200, 200, 200 }, { 0, 0 } },
        { 3, 3, { 1, 2, 3, 4, 5, 6 }, { 255, 1, 2, 3, 255, 4, 5, 6 }, { 0, 0 } },
        { 3, 4, { 1, 2, 3, 50, 4, 5, 6, 0 }, { 50, 1, 2, 3, 0, 4, 5, 6 }, { 0, 0 } },
        { 3, 5, { 1, 2, 3, 50, 0, 4, 5, 6, 255, 200 }, { 50, 1, 2, 3, 255, 4, 5, 6 }, { 255, 55 } },
        { 10, 1, le16 ({ 32768, 16384 }), { 255, 255, 255, 255, 255, 127, 127, 127 }, { 0, 0 } },
        { 10, 2, le16 ({ 128, 32768, 65535, 0 }), { 255, 0, 0, 0, 0, 255, 255, 255 }, { 0, 0 } },
        { 11, 3, le16 ({ 0, 129, 32768, 1000, 20000, 32767 }), { 255, 0, 1, 255, 255, 7, 155, 254 }, { 0, 0 } },
        { 11, 4, le16 ({ 100, 200, 300, 16384, 0, 0, 0, 0 }), { 127, 0, 1, 2, 0, 0, 0, 0 }, { 0, 0 } },
        { 11, 5, le16 ({ 32768, 0, 0, 32768, 0, 0, 32768, 0, 0, 32768 }), { 255, 255, 0, 0, 0, 0, 255, 0 }, { 255, 0 } },
        { 2, 3, { 1, 2, 3, 4, 5, 6 }, Bytes (8, 0), { 0, 0 } },
        { 3, 2, { 1, 2, 3, 4 }, Bytes (8, 0), { 0, 0 } },
    };
    for (auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "mode " << row.mode << ", " << row.planes << " planes");
        const auto r = recordFor (row.mode, row.planes, 2, 2, 3);
        Bytes in;
        for (int y = 0; y < 2; ++y)
        {
            in.insert (in.end(), row.pixels.begin(), row.pixels.end());
            in.insert (in.end(), 3, 0xEE);
        }
        // Guards the test's own input: if the row length in the record and the bytes built here
        // disagreed, the conversion would be reading a layout the test didn't mean.
        ASSERT_EQ ((int64_t) in.size(), r.pixelBlockLength());
        SxImageRgbaBytes image (2, 2);
        SxImageAlphaByte mask (2, 2);
        HostPixelConversion::requestToArgb (r, in.data(), image, mask);
        // Both rows hold the same pixels, so the expected bytes are one row twice. The second
        // comes out right only if the conversion steps by the padded row length; a stray padding
        // byte would show up as 238.
        Bytes argb = row.argb, masks = row.mask;
        argb.insert (argb.end(), row.argb.begin(), row.argb.end());
        masks.insert (masks.end(), row.mask.begin(), row.mask.end());
        EXPECT_EQ (argbBytes (image), argb);
        EXPECT_EQ (Bytes (mask.getValues(), mask.getValues() + 4), masks);
    }
}

// Checks the way back to the host's layout. Colours are multiplied by alpha just for 8-bit
// pictures without an alpha plane: 200, 100, 50 at alpha 128 give 100, 50, 25, and as grey 175 / 3
// = 58. With an alpha plane, or in 16 bits, they stay straight: the grey is 350 / 3 = 116, and in
// 16 bits trunc(116 / 255 x 32768) = 14906.
TEST (HostPixelConversion, EveryRowOfTheReplyTableAsGoldenBytes)
{
    // Half-transparent, opaque and fully transparent pixels; the mask as the host gave it.
    const Bytes argb = { 128, 200, 100, 50, 255, 10, 20, 30, 0, 90, 90, 90 };
    // The reply passes the mask on unchanged, 64 as 64 or 8224 in 16 bits, whereas the request
    // conversion inverts its fifth plane. The two directions are not mirror images in this
    // respect.
    const Bytes hostMask = { 0, 64, 255 };
    struct Row
    {
        int mode, planes;
        Bytes reply; // one row, without padding
    };
    const Row rows[] = {
        { 1, 1, { 58, 20, 0 } },
        { 1, 2, { 116, 128, 20, 255, 90, 0 } },
        { 3, 3, { 100, 50, 25, 10, 20, 30, 0, 0, 0 } },
        { 3, 4, { 200, 100, 50, 128, 10, 20, 30, 255, 90, 90, 90, 0 } },
        { 3, 5, { 200, 100, 50, 128, 0, 10, 20, 30, 255, 64, 90, 90, 90, 0, 255 } },
        { 10, 1, le16 ({ 14906, 2570, 11565 }) },
        { 10, 2, le16 ({ 14906, 16448, 2570, 32768, 11565, 0 }) },
        { 11, 3, le16 ({ 25700, 12850, 6425, 1285, 2570, 3855, 11565, 11565, 11565 }) },
        { 11, 4, le16 ({ 25700, 12850, 6425, 16448, 1285, 2570, 3855, 32768, 11565, 11565, 11565, 0 }) },
        { 11, 5,
          le16 ({ 25700, 12850, 6425, 16448, 0, 1285, 2570, 3855, 32768, 8224, 11565, 11565, 11565, 0, 32768 }) },
        { 2, 3, Bytes (9, 0) },
    };
    SxImageRgbaBytes image (3, 2);
    SxImageAlphaByte mask (3, 2);
    for (int y = 0; y < 2; ++y)
    {
        std::memcpy (image.getLinePointer (y), argb.data(), argb.size());
        std::memcpy (mask.getLinePointer (y), hostMask.data(), hostMask.size());
    }
    for (auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "mode " << row.mode << ", " << row.planes << " planes");
        const auto r = recordFor (row.mode, row.planes, 3, 2, 5);
        // The output starts at zero, so padding bytes and whole unsupported modes can be checked
        // as untouched.
        Bytes out ((size_t) r.pixelBlockLength(), 0);
        HostPixelConversion::argbToReply (r, image, &mask, out.data());
        Bytes expected;
        for (int y = 0; y < 2; ++y)
        {
            expected.insert (expected.end(), row.reply.begin(), row.reply.end());
            expected.insert (expected.end(), 5, 0); // the padding stays zero
        }
        EXPECT_EQ (out, expected);
    }
}

// Places a separate mask block on a 3 x 2 picture. Pixels outside the rectangle count as 0 and so
// end as 255 after the inversion. In the last case the block starts at column -2, row -1, so the
// picture's top left pixel takes the block's third column in its second row, the value 10, and
// becomes 245.
TEST (HostPixelConversion, MaskBlockIsPlacedByItsRectangleThenInverted)
{
    struct Case
    {
        const char* what;
        int16_t left, top, right, bottom;
        int32_t rowBytes;
        Bytes block, expected;
    };
    const Case cases[] = {
        // Rows wider than the picture: the extra byte is never read.
        { "over the picture", 0, 0, 3, 2, 4, { 0, 64, 255, 9, 10, 20, 30, 9 }, { 255, 191, 0, 245, 235, 225 } },
        // A selection's bounds inside a larger fetched picture.
        { "inside it", 1, 1, 3, 2, 2, { 0, 100 }, { 255, 255, 255, 255, 255, 155 } },
        // Reaching past the top left corner: only the part over the picture counts.
        { "past its corner", -2, -1, 1, 1, 3, { 0, 64, 128, 192, 255, 10 }, { 245, 255, 255, 255, 255, 255 } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto r = recordFor (3, 3, 3, 2, 0);
        r.hasMask = true;
        r.maskLeft = c.left;
        r.maskTop = c.top;
        r.maskRight = c.right;
        r.maskBottom = c.bottom;
        r.maskRowBytes = c.rowBytes;
        SxImageAlphaByte mask (3, 2);
        HostPixelConversion::copyMaskBlock (r, c.block.data(), mask);
        EXPECT_EQ (Bytes (mask.getValues(), mask.getValues() + 6), c.expected);
    }
}

// Follows the writer through a failed reply, a failed marker, a success and a refused buffer. The
// marker says that the reply is complete, so it must be missing after each failure and be written
// after the reply on success.
TEST (HostReply, WrittenByteForByteWithTheMarkerLast)
{
    const auto folder = sx::test::freshFolder ("host-reply");
    const auto image = folder.getChildFile (".KorvoImg.dat"), marker = folder.getChildFile (".KorvoData.dat");
    HostRequest request;
    ASSERT_TRUE (readRequest (fixture ("request_rgb8.dat"), request));
    auto& record = request.record;
    // Inverting the request's 18 samples gives a reply of the right length, two rows of 9 bytes,
    // whose content can't be mistaken for the request's.
    for (auto b : request.pixels)
        record.replyPixels.push_back ((uint8_t) (255 - b));

    // An old marker never stands for a new reply, even one that fails.
    marker.replaceWithText ("old");
    int writes = 0;
    const HostReplyWriter::FileWriter failing = [&] (const juce::File&, const sx::AtomicWriter&) {
        ++writes;
        return false;
    };
    // The reply's writer fails, so a count of 1 proves that the marker wasn't attempted. The old
    // marker is gone all the same, which means it has to be deleted before the reply is tried.
    EXPECT_FALSE (HostReplyWriter::write (image, marker, "Prismal Rimfold", "x", record, failing));
    EXPECT_EQ (writes, 1);
    EXPECT_FALSE (marker.exists());

    // The marker write failing after the reply: reported as a failure too.
    const HostReplyWriter::FileWriter markerFails = [&] (const juce::File& f, const sx::AtomicWriter& w) {
        return f != marker && sx::writeFileAtomically (f, w);
    };
    EXPECT_FALSE (HostReplyWriter::write (image, marker, "Prismal Rimfold", "x", record, markerFails));
    EXPECT_FALSE (marker.exists());

    const std::string action = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actionData EffectName=\"Canvas\"/>";
    std::vector<juce::File> order;
    const HostReplyWriter::FileWriter recording = [&] (const juce::File& f, const sx::AtomicWriter& w) {
        order.push_back (f);
        return sx::writeFileAtomically (f, w);
    };
    ASSERT_TRUE (HostReplyWriter::write (image, marker, "Prismal Rimfold", action, record, recording));
    EXPECT_EQ (order, (std::vector<juce::File> { image, marker }));
    // MemoryBlock copies what it is given, so the temporary vectors behind data() may go at the
    // end of this declaration.
    juce::MemoryBlock written, expected = { fixture ("reply_rgb8.dat").data(), fixture ("reply_rgb8.dat").size() };
    image.loadFileAsData (written);
    EXPECT_EQ (written, expected);
    juce::MemoryBlock flag;
    marker.loadFileAsData (flag);
    EXPECT_EQ (flag, juce::MemoryBlock (fixture ("flag.dat").data(), 4));

    // A reply buffer that is not rows x row bytes writes nothing.
    image.deleteFile();
    // One byte short, 17 instead of 18. The reply was deleted first, so its absence shows that
    // nothing was written, and the marker left by the successful write above must be cleared by
    // the refusal as well.
    record.replyPixels.pop_back();
    EXPECT_FALSE (HostReplyWriter::write (image, marker, "Prismal Rimfold", action, record));
    EXPECT_FALSE (image.exists());
    EXPECT_FALSE (marker.exists());
}

namespace
{
/** The request table written plainly from the formula, pixel by pixel. */
void plainRequestToArgb (const HostRequestRecord& r, const uint8_t* in, Bytes& argb, Bytes& mask)
{
    // Serves as the yardstick for the production conversion, so it favours plainness over speed.
    // Unsupported modes write nothing, and the mask is written for five planes alone, so the
    // caller must pass both outputs sized for the picture and zeroed.
    const int planes = r.planes(), bps = r.bytesPerSample();
    auto sample = [&] (const uint8_t* p, int i) {
        // Two bytes are joined low byte first. Values above 32768 are possible in the input and
        // would pass 255, so the result is clipped before it is narrowed to a byte: 65535 would
        // give 509.
        const int v = bps == 1 ? p[i] : p[2 * i] | (p[2 * i + 1] << 8);
        return bps == 1 ? v : std::min (255, (int) (v / 32768.0 * 255.0));
    };
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
        {
            // Rows are stepped by the record's row length, padding included, and pixels by planes
            // times sample size. The output has no padding, so its offsets use the width.
            const uint8_t* p = in + (size_t) y * (size_t) r.inRowBytes + (size_t) (x * planes * bps);
            uint8_t* d = argb.data() + ((size_t) y * (size_t) r.width() + (size_t) x) * 4;
            const bool grey = (r.imageMode == 1 || r.imageMode == 10) && planes <= 2;
            const bool rgb = (r.imageMode == 3 || r.imageMode == 11) && planes >= 3;
            if (grey)
            {
                d[0] = (uint8_t) (planes == 2 ? sample (p, 1) : 255);
                d[1] = d[2] = d[3] = (uint8_t) sample (p, 0);
            }
            else if (rgb)
            {
                d[0] = (uint8_t) (planes >= 4 ? sample (p, 3) : 255);
                for (int c = 0; c < 3; ++c)
                    d[1 + c] = (uint8_t) sample (p, c);
                if (planes == 5)
                    mask[(size_t) y * (size_t) r.width() + (size_t) x] = (uint8_t) (255 - sample (p, 4));
            }
        }
}

/** The reply table written plainly from the formula. */
void plainArgbToReply (const HostRequestRecord& r, const Bytes& argb, const Bytes& mask, Bytes& out)
{
    // The counterpart for the reply, also a yardstick. It never writes the padding at the row
    // ends, so the output must be zeroed before the call.
    const int planes = r.planes(), bps = r.bytesPerSample();
    auto put = [&] (uint8_t* p, int i, int v8) {
        if (bps == 1)
            p[i] = (uint8_t) v8;
        else
        {
            // Scales a byte to the host's 0 to 32768 and truncates: 255 gives exactly 32768 and
            // 128 gives 16448. The result is stored low byte first, as in le16.
            const int v = (int) (v8 / 255.0 * 32768.0);
            p[2 * i] = (uint8_t) v;
            p[2 * i + 1] = (uint8_t) (v >> 8);
        }
    };
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
        {
            const size_t i = (size_t) y * (size_t) r.width() + (size_t) x;
            const uint8_t* s = argb.data() + i * 4;
            uint8_t* d = out.data() + (size_t) y * (size_t) r.inRowBytes + (size_t) (x * planes * bps);
            const int a = s[0];
            // Truncating multiplication by alpha. The shortcuts for 0 and 255 give what the
            // division would give as well, so they change no result.
            auto pre = [a] (int c) { return a == 0 ? 0 : a == 255 ? c : c * a / 255; };
            if ((r.imageMode == 1 || r.imageMode == 10) && planes <= 2)
            {
                const bool premultiply = r.imageMode == 1 && planes == 1;
                put (d, 0, premultiply ? (pre (s[1]) + pre (s[2]) + pre (s[3])) / 3 : (s[1] + s[2] + s[3]) / 3);
                if (planes == 2)
                    put (d, 1, a);
            }
            else if ((r.imageMode == 3 || r.imageMode == 11) && planes >= 3)
            {
                const bool premultiply = r.imageMode == 3 && planes == 3;
                for (int c = 0; c < 3; ++c)
                    put (d, c, premultiply ? pre (s[1 + c]) : s[1 + c]);
                if (planes >= 4)
                    put (d, 3, a);
                if (planes == 5)
                    put (d, 4, mask[i]);
            }
        }
}
} // namespace

// Compares the production conversions with the two plain versions above over each supported mode
// and plane count. The seed is fixed, so a failure comes back with the same bytes on the next run.
TEST (HostPixelConversion, BothTablesMatchThePlainFormulaOverRandomPicturesInStrips)
{
    // Large enough for several row strips, odd sides, padded rows.
    juce::Random random (7);
    const int w = 301, h = 517, padding = 3;
    for (auto [mode, planes] : { std::pair { 1, 1 }, { 1, 2 }, { 3, 3 }, { 3, 4 }, { 3, 5 }, { 10, 1 }, { 10, 2 },
                                 { 11, 3 }, { 11, 4 }, { 11, 5 } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << mode << ", " << planes << " planes");
        const auto r = recordFor (mode, planes, w, h, padding);
        Bytes in ((size_t) r.pixelBlockLength());
        for (auto& b : in)
            b = (uint8_t) random.nextInt (256);
        if (r.bytesPerSample() == 2) // mostly on the host's scale, some above it
            for (size_t i = 1; i < in.size(); i += 2)
                in[i] = (uint8_t) (random.nextInt (10) == 0 ? in[i] : in[i] & 0x7F);

        SxImageRgbaBytes image (w, h);
        SxImageAlphaByte mask (w, h);
        // Image and mask are new for each combination, because modes without a mask plane leave
        // the mask alone and must be seen to leave it zero.
        HostPixelConversion::requestToArgb (r, in.data(), image, mask);
        Bytes argb ((size_t) w * h * 4, 0), plainMask ((size_t) w * h, 0);
        plainRequestToArgb (r, in.data(), argb, plainMask);
        EXPECT_EQ (argbBytes (image), argb);
        EXPECT_EQ (Bytes (mask.getValues(), mask.getValues() + (size_t) w * h), plainMask);

        // The reply direction gets fresh random pixels. Those from the request would have alpha
        // 255 throughout in modes without an alpha plane, and the premultiplying branch would
        // hardly be tested.
        for (auto& b : argb)
            b = (uint8_t) random.nextInt (256);
        std::memcpy (image.getPixels(), argb.data(), argb.size());
        std::memcpy (mask.getValues(), plainMask.data(), plainMask.size());
        // Both outputs start zeroed, so comparing the whole blocks also shows that the production
        // code leaves the padding alone.
        Bytes out ((size_t) r.pixelBlockLength(), 0), plainOut ((size_t) r.pixelBlockLength(), 0);
        HostPixelConversion::argbToReply (r, image, &mask, out.data());
        plainArgbToReply (r, argb, plainMask, plainOut);
        EXPECT_EQ (out, plainOut);
    }
}
