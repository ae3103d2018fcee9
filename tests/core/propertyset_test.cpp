// Property sets: typed values, image lists and child sets, the byte streams
// (untagged and "CPRP") and the "plist" XML form.
#include <gtest/gtest.h>

#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "core/SxPropertySet.h"
#include "core/SxZlib.h"

#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes bytesOf (const juce::MemoryOutputStream& out)
{
    auto* p = static_cast<const uint8_t*> (out.getData());
    return Bytes (p, p + out.getDataSize());
}

// Returns the plain stream form. The write is checked with EXPECT because ASSERT can't be used in
// a function that returns a value, so a failed write is reported and the bytes are still returned.
Bytes untagged (const SxPropertySet& set)
{
    juce::MemoryOutputStream out;
    EXPECT_TRUE (set.writeUncompressedStream (out));
    return bytesOf (out);
}

// Lists the pairs as "key=value" in stored order. Comparing two pair arrays directly would ignore
// order, so tests that care about it go through this text form.
juce::StringArray pairsOf (SxPropertySet& set)
{
    juce::StringArray out;
    auto& p = set.getAllProperties();
    for (int i = 0; i < p.size(); ++i)
        out.add (p.getAllKeys()[i] + "=" + p.getAllValues()[i]);
    return out;
}

// Reads from the first byte into the given set, which keeps the pairs it already has. The stream
// borrows the bytes, which is fine because it ends with this call.
bool readInto (SxPropertySet& set, const Bytes& bytes)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    return set.readBinaryStream (in);
}

// zlib framing around one stored deflate block, built by hand (see RFC 1950/1951).
Bytes storedZlib (const Bytes& content, bool breakCheck = false)
{
    // 78 01 is the zlib header, and the third byte marks one final block that is stored without
    // compression. The content then appears unchanged in the stream, so tests can damage or cut it
    // at known places.
    Bytes z { 0x78, 0x01, 0x01 };
    const auto n = (uint16_t) content.size();
    // A stored block gives its length as a little-endian 16-bit word and then the word's
    // complement. The 11 bytes of twoPairs give 0B 00 F4 FF. The length field limits content to
    // 65535 bytes.
    z.insert (z.end(), { (uint8_t) n, (uint8_t) (n >> 8), (uint8_t) ~n, (uint8_t) (~n >> 8) });
    z.insert (z.end(), content.begin(), content.end());
    // This is the Adler-32 sum: a starts at 1 and adds the bytes, b adds up the values of a, both
    // modulo 65521. Four zero bytes leave a at 1 and take b to 4, which gives the 00 04 00 01 at
    // the end of the empty set's stream below.
    uint32_t a = 1, b = 0;
    for (auto c : content)
    {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // Breaking the check flips one bit of the sum and leaves the content intact, so a reader can
    // notice the damage only if it compares the check value after the last byte.
    const uint32_t adler = ((b << 16) | a) ^ (breakCheck ? 1u : 0u);
    // The check value is stored with its high byte first, the opposite of the block length above.
    z.insert (z.end(), { (uint8_t) (adler >> 24), (uint8_t) (adler >> 16), (uint8_t) (adler >> 8), (uint8_t) adler });
    return z;
}

Bytes tagged (const Bytes& zlib)
{
    // The tag stands outside the compressed data. Wrapping the result in storedZlib and tagging it
    // again gives the nested forms used below.
    Bytes out { 'C', 'P', 'R', 'P' };
    out.insert (out.end(), zlib.begin(), zlib.end());
    return out;
}

// a = 1, then b with an empty value.
const Bytes twoPairs { 0x02, 0, 0, 0, 'a', 0, '1', 0, 'b', 0, 0 };
} // namespace

//==============================================================================
TEST (PropertySetValues, TypedTextForms)
{
    SxPropertySet set;
    struct FloatCase { float value; const char* text; };
    // Floats are written with six significant digits, switching to an exponent for very small or
    // large values. So 1234.5678 becomes 1234.57, and 0.00001 becomes 1e-05.
    const FloatCase floats[] = {
        { 0.25f, "0.25" }, { 1.0f, "1" }, { 1234.5678f, "1234.57" }, { 0.00001f, "1e-05" },
        { 100.0f, "100" }, { 0.1f, "0.1" }, { -2.5f, "-2.5" }, { 1.0e7f, "1e+07" },
    };
    for (const auto& c : floats)
    {
        setFloatProperty (set, "f", c.value);
        EXPECT_EQ (set.getValue ("f"), c.text) << c.value;
    }
    setFloatProperty (set, "f", 1234.5678f);
    // The rounding happens when the value is stored, so reading gives 1234.57 and not the float
    // that was set. Code that compares a restored value with the original must allow for this.
    EXPECT_FLOAT_EQ (getFloatProperty (set, "f", 0.0f), 1234.57f);
    EXPECT_EQ (getFloatProperty (set, "missing", 3.5f), 3.5f);

    setIntProperty (set, "i", -42);
    EXPECT_EQ (set.getValue ("i"), "-42");
    EXPECT_EQ (set.getIntValue ("i"), -42);
    setBoolProperty (set, "b", true);
    EXPECT_EQ (set.getValue ("b"), "1");
    setBoolProperty (set, "b", false);
    EXPECT_EQ (set.getValue ("b"), "0");
    EXPECT_FALSE (set.getBoolValue ("b"));
    setStringProperty (set, "s", "  text  ");
    EXPECT_EQ (set.getValue ("s"), "  text  ");

    // Keys are case-sensitive; an empty key is ignored; setting again replaces in place.
    setStringProperty (set, "S", "upper");
    EXPECT_EQ (set.getValue ("s"), "  text  ");
    setStringProperty (set, "", "x");
    EXPECT_FALSE (set.containsKey (""));
    setIntProperty (set, "i", 7);
    // The order is that of first insertion. Setting "i" again changes its value but keeps it
    // second, and neither the ignored empty key nor the lookup of "missing" has added a pair.
    EXPECT_EQ (pairsOf (set), juce::StringArray ({ "f=1234.57", "i=7", "b=0", "s=  text  ", "S=upper" }));
}

//==============================================================================
TEST (PropertySetStream, UntaggedAndTaggedBytes)
{
    // An empty set is still written as its pair count, four zero bytes, and not as nothing.
    SxPropertySet empty;
    EXPECT_EQ (untagged (empty), Bytes ({ 0, 0, 0, 0 }));

    juce::MemoryOutputStream out;
    ASSERT_TRUE (empty.writeBinaryStream (out));
    // "CPRP", then zlib at level 6 of the four zero bytes.
    EXPECT_EQ (bytesOf (out), Bytes ({ 'C', 'P', 'R', 'P', 0x78, 0x9C, 0x63, 0x60, 0x60, 0x60, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01 }));

    SxPropertySet set;
    setStringProperty (set, "a", "1");
    // Puts the empty value straight into the pair array. On the stream it becomes the key, its
    // zero, and one more zero for the value, so the pair is kept and not mistaken for an end mark.
    set.getAllProperties().set ("b", "");
    EXPECT_EQ (untagged (set), twoPairs);

    juce::MemoryOutputStream compressed;
    ASSERT_TRUE (set.writeBinaryStream (compressed));
    const auto c = bytesOf (compressed);
    ASSERT_GT (c.size(), 6u);
    EXPECT_EQ (Bytes (c.begin(), c.begin() + 6), Bytes ({ 'C', 'P', 'R', 'P', 0x78, 0x9C }));
    // Skips the four tag bytes, since the zlib data starts right behind them.
    sx::ZlibReader z (c.data() + 4, c.size() - 4);
    Bytes content (64);
    // The 64-byte buffer is larger than the 11 bytes expected, so surplus content would show up in
    // the comparison. Resizing to the number of bytes read removes the unused rest, and hasEnded
    // confirms that the stream stops there.
    content.resize (z.read (content.data(), content.size()));
    EXPECT_TRUE (z.hasEnded());
    EXPECT_EQ (content, twoPairs);

    SxPropertySet back;
    ASSERT_TRUE (readInto (back, c));
    EXPECT_EQ (pairsOf (back), juce::StringArray ({ "a=1", "b=" }));

    // UTF-8 keys and values, and a value far longer than the read block.
    SxPropertySet wide;
    // The value has 600000 characters, so it has to be put together from several reads.
    const auto longValue = juce::String::repeatedString ("0123456789", 60000);
    setStringProperty (wide, juce::CharPointer_UTF8 ("sch\xc3\xb6n"), juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f"));
    setStringProperty (wide, "long", longValue);
    juce::MemoryOutputStream wideOut;
    ASSERT_TRUE (wide.writeBinaryStream (wideOut));
    SxPropertySet wideBack;
    juce::MemoryInputStream wideIn (wideOut.getData(), wideOut.getDataSize(), false);
    ASSERT_TRUE (wideBack.readBinaryStream (wideIn));
    EXPECT_EQ (wideBack.getValue (juce::CharPointer_UTF8 ("sch\xc3\xb6n")), juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f")));
    EXPECT_EQ (wideBack.getValue ("long"), longValue);
}

TEST (PropertySetStream, ReadingMergesAndReadsHandBuiltStreams)
{
    SxPropertySet set;
    setStringProperty (set, "a", "x");
    setStringProperty (set, "c", "y");
    // Reading merges: "a" takes the new value at its old place, and "c", which the stream doesn't
    // mention, stays. A caller that wants only the stream's pairs must start with an empty set.
    ASSERT_TRUE (readInto (set, { 1, 0, 0, 0, 'a', 0, '1', 0 }));
    EXPECT_EQ (pairsOf (set), juce::StringArray ({ "a=1", "c=y" }));

    // A pair with an empty key is dropped; the pairs after it are read.
    SxPropertySet dropped;
    // The count of 3 includes the pair with the empty key. Its value "v" must still be read past,
    // or "v" would be taken as the next key and the later pairs would shift.
    ASSERT_TRUE (readInto (dropped, { 3, 0, 0, 0, 0, 'v', 0, 'k', 0, 'w', 0, 'z', 0, 0 }));
    EXPECT_EQ (pairsOf (dropped), juce::StringArray ({ "k=w", "z=" }));

    // Tagged forms built by hand: one level of wrapping inside the first is allowed.
    SxPropertySet fromTagged;
    ASSERT_TRUE (readInto (fromTagged, tagged (storedZlib (twoPairs))));
    EXPECT_EQ (pairsOf (fromTagged), juce::StringArray ({ "a=1", "b=" }));
    SxPropertySet fromNested;
    ASSERT_TRUE (readInto (fromNested, tagged (storedZlib (tagged (storedZlib (twoPairs))))));
    EXPECT_EQ (pairsOf (fromNested), juce::StringArray ({ "a=1", "b=" }));

    // Fewer than four bytes, or a count of 0 or less, read nothing and succeed.
    for (const Bytes& nothing : { Bytes {}, Bytes { 1, 0 }, Bytes { 0, 0, 0, 0 }, Bytes { 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0, 'b', 0 } })
    {
        SxPropertySet s;
        // FF FF FF FF is -1 as a signed count, so the pair behind it is not read. Success here
        // means that nothing was wrong with the input, not that pairs were found; callers must
        // look at the set for that.
        EXPECT_TRUE (readInto (s, nothing));
        EXPECT_EQ (s.getAllProperties().size(), 0);
    }

    // The reader leaves the input just after the set, so what follows can be read.
    Bytes withTail = tagged (storedZlib (twoPairs));
    withTail.insert (withTail.end(), { 0xEE, 0xDD });
    juce::MemoryInputStream in (withTail.data(), withTail.size(), false);
    SxPropertySet s;
    ASSERT_TRUE (s.readBinaryStream (in));
    // A decompressor usually takes its input in blocks and may fetch bytes beyond the end of the
    // zlib data. The reader has to put the stream back to the exact end, or EE would be lost to
    // whoever reads next.
    EXPECT_EQ ((uint8_t) in.readByte(), 0xEE);
    // The plain form has no end mark, so the reader must stop by counting pairs. It is read into
    // the same set again, where the merge leaves the same two pairs.
    Bytes plainTail = twoPairs;
    plainTail.push_back (0x77);
    juce::MemoryInputStream in2 (plainTail.data(), plainTail.size(), false);
    ASSERT_TRUE (s.readBinaryStream (in2));
    EXPECT_EQ (in2.readByte(), 0x77);
}

TEST (PropertySetStream, DamagedStreamsFailAndChangeNothing)
{
    // This has three tagged layers, one more than the nested form that reads successfully in the
    // test before. The limit keeps a small file from making the reader recurse without bound.
    const Bytes deepest = tagged (storedZlib (tagged (storedZlib (tagged (storedZlib (twoPairs))))));
    Bytes cutZlib = tagged (storedZlib (twoPairs));
    // The stream loses its four check bytes and the last two bytes of content, the zero after "b"
    // and the zero of its empty value. The first pair is still whole, but it must not reach the
    // set.
    cutZlib.resize (cutZlib.size() - 6);
    struct Case { const char* what; Bytes bytes; };
    // Several cases hold valid pairs before the fault: the first has two, and the one with the
    // damaged check value has all of them. They pass only if the reader gathers pairs aside and
    // merges them after the whole stream has proved sound. The huge count, 2147483647 with one
    // pair present, must end with the input.
    const Case cases[] = {
        { "count 5, two pairs", { 5, 0, 0, 0, 'a', 0, '1', 0, 'b', 0, 0 } },
        { "cut inside a key", { 1, 0, 0, 0, 'a', 'b' } },
        { "cut inside a value", { 1, 0, 0, 0, 'a', 0, '1' } },
        { "key without value", { 1, 0, 0, 0, 'a', 0 } },
        { "huge count", { 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0, '1', 0 } },
        { "damaged check value", tagged (storedZlib (twoPairs, true)) },
        { "cut zlib stream", cutZlib },
        { "tag then noise", { 'C', 'P', 'R', 'P', 1, 2, 3, 4, 5, 6 } },
        { "tag only", { 'C', 'P', 'R', 'P' } },
        { "nested twice", deepest },
        { "inner stream damaged", tagged (storedZlib ({ 5, 0, 0, 0, 'q', 0 })) },
    };
    for (const auto& c : cases)
    {
        SxPropertySet set;
        setStringProperty (set, "keep", "me");
        EXPECT_FALSE (readInto (set, c.bytes)) << c.what;
        EXPECT_EQ (pairsOf (set), juce::StringArray ({ "keep=me" })) << c.what;
    }
}

//==============================================================================
namespace
{
// The image is returned with one reference that belongs to the caller, who has to adopt it. Adding
// it to a set without adopting would leave that first reference unreleased.
SxImageRgbaBytes* makeImage (int w, int h, uint32_t fill)
{
    auto* image = new SxImageRgbaBytes (w, h);
    image->fill (fill);
    return image;
}
} // namespace

TEST (PropertySetLists, ImagesChildrenCopiesAndAssignment)
{
    auto image = SxRef<SxImageRgbaBytes>::adopt (makeImage (2, 2, 0x11u));
    auto other = SxRef<SxImageRgbaBytes>::adopt (makeImage (1, 1, 0x22u));
    auto mask = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (2, 1));
    {
        // The inner scope destroys the sets while the three outer references live on, so the final
        // counts of 1 show that nothing was released too often or too seldom.
        SxPropertySet set;
        set.addImage (image.get(), "/photos/a.jpg");
        // One reference is the test's own and one is the set's. Sets share images by reference and
        // don't copy pixels.
        EXPECT_EQ (image->getReferenceCount(), 2);
        set.addImage (other.get(), "/photos/a.jpg"); // same path: not added
        EXPECT_EQ (set.getNumImages(), 1);
        EXPECT_EQ (other->getReferenceCount(), 1);
        set.addImage (nullptr, "x");
        // An empty path doesn't keep a mask from being added.
        set.addAlphaImage (mask.get(), "");
        EXPECT_EQ (set.getNumAlphaImages(), 1);
        EXPECT_EQ (set.getImage (0), image.get());
        EXPECT_EQ (set.getImagePath (0), "/photos/a.jpg");
        // An index beyond the end gives null, so callers can ask without checking the count first
        // but must test the result.
        EXPECT_EQ (set.getImage (5), nullptr);

        {
            // Copying a set takes a further reference on each image and mask, making 3 with the
            // test's own and the first set's. The pixels are shared, so a change made through one
            // set is visible in the other.
            SxPropertySet copy (set);
            EXPECT_EQ (image->getReferenceCount(), 3);
            EXPECT_EQ (mask->getReferenceCount(), 3);
        }
        EXPECT_EQ (image->getReferenceCount(), 2);

        SxPropertySet assigned;
        assigned.addImage (other.get(), "o");
        // Assignment releases the images held before, so other drops back to 1, and then shares
        // those of the source.
        assigned = set;
        EXPECT_EQ (other->getReferenceCount(), 1);
        EXPECT_EQ (image->getReferenceCount(), 3);
        // Assigning a set to itself must not release its images before taking them again. The
        // unchanged count of 3 shows that references are neither lost nor doubled.
        assigned = assigned;
        EXPECT_EQ (image->getReferenceCount(), 3);

        // Children: first name wins; a copy comes back; unknown names give an empty set.
        SxPropertySet first, second;
        setStringProperty (first, "k", "first");
        setStringProperty (second, "k", "second");
        set.addNamedSet (first, "layer");
        set.addNamedSet (second, "layer");
        EXPECT_EQ (set.getNumNamedSets(), 1);
        EXPECT_EQ (set.getNamedSet ("layer").getValue ("k"), "first");
        // Child names are case-sensitive like keys. An unknown name gives an empty set and no
        // error, so hasNamedSet is needed to tell a missing child from an empty one.
        EXPECT_EQ (set.getNamedSet ("Layer").getAllProperties().size(), 0);
        EXPECT_TRUE (set.hasNamedSet ("layer"));

        // Assigning one of our own children to ourselves is safe.
        set.addNamedSet (set, "self");
        SxPropertySet holder;
        holder.addNamedSet (set, "inner");
        holder = holder.getNamedSet ("inner");
        // Before the assignment holder had only the child "inner". Finding "self" shows that it
        // now has the contents of that child, although the assignment replaced the list in which
        // the child was stored.
        EXPECT_TRUE (holder.hasNamedSet ("self"));

        // Child sets are never written by the streams.
        juce::MemoryOutputStream out;
        set.writeUncompressedStream (out);
        // The four bytes are a pair count of zero. The set has an image, a mask and children at
        // this point but no pairs, so the plain stream leaves the images out too; the XML form is
        // the one that stores them.
        EXPECT_EQ (out.getDataSize(), 4u);
    }
    EXPECT_EQ (image->getReferenceCount(), 1);
    EXPECT_EQ (mask->getReferenceCount(), 1);
}

//==============================================================================
TEST (PropertySetXml, ShapeOfTheTree)
{
    SxPropertySet set;
    setStringProperty (set, "effect", "grain");
    auto image = SxRef<SxImageRgbaBytes>::adopt (makeImage (2, 1, 0xFF0000FFu));
    set.addImage (image.get(), "/p/a.png");

    auto xml = set.createXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "plist");
    ASSERT_EQ (xml->getNumChildElements(), 1);
    auto* dict = xml->getFirstChildElement();
    EXPECT_EQ (dict->getTagName(), "dict");
    // Long strings are replaced by "data", so the test fixes the order and names of the elements
    // without depending on the encoded image text.
    juce::StringArray shape;
    for (auto* e : dict->getChildIterator())
        shape.add (e->getTagName() + ":" + (e->getTagName() == "string" && e->getAllSubText().length() > 20 ? "data" : e->getAllSubText()));
    // The set's own pairs come first, then the image count, then data and path for each index. The
    // value must directly follow its key, because restoring pairs the elements by position.
    EXPECT_EQ (shape, juce::StringArray ({ "key:effect", "string:grain", "key:propertyImageCount", "string:1", "key:propertyImage0_data",
                                           "string:data", "key:propertyPath0", "string:/p/a.png" }));
    // The set itself is unchanged.
    EXPECT_EQ (set.getAllProperties().size(), 1);

    // Without images the count key is left out entirely, so a plain set gains no extra keys in its
    // XML.
    SxPropertySet plain;
    setStringProperty (plain, "a", "1");
    EXPECT_FALSE (plain.createXml()->toString().contains ("propertyImageCount"));
}

TEST (PropertySetXml, RoundTripAndRestoreRules)
{
    SxPropertySet set;
    // The value contains characters that XML must escape, so it comes back intact only if writing
    // and parsing agree on the escapes.
    setStringProperty (set, "name", "<&\"quoted\">");
    setFloatProperty (set, "amount", 0.75f);
    auto a = SxRef<SxImageRgbaBytes>::adopt (makeImage (3, 2, 0x80402010u));
    auto m = SxRef<SxImageAlphaByte>::adopt (new SxImageAlphaByte (2, 2));
    // Index 3 is the last of the 2 x 2 values, so a mask that was cut short on the way would be
    // noticed.
    m->values[3] = 99;
    set.addImage (a.get(), "a.png");
    set.addAlphaImage (m.get(), "m.png");
    set.addNamedSet (SxPropertySet(), "notWritten");

    // Through the text form, as presets and projects store it.
    const auto text = set.createXml()->toString();
    auto parsed = juce::parseXML (text);
    ASSERT_NE (parsed, nullptr);
    SxPropertySet back;
    // Restoring replaces the whole set, unlike reading a stream, which merges. This pair must
    // therefore be gone afterwards.
    setStringProperty (back, "old", "gone");
    back.restoreFromXml (*parsed);
    EXPECT_EQ (back.getValue ("name"), "<&\"quoted\">");
    EXPECT_EQ (back.getValue ("amount"), "0.75");
    EXPECT_FALSE (back.containsKey ("old"));
    // The path keys exist only in the XML. Restoring moves them into the image lists and removes
    // them from the pairs, or the next write would find stale copies.
    EXPECT_FALSE (back.containsKey ("propertyPath0"));
    EXPECT_FALSE (back.containsKey ("propertyAlphaPath0"));
    ASSERT_EQ (back.getNumImages(), 1);
    EXPECT_EQ (back.getImagePath (0), "a.png");
    // The restored image has one reference, held by the set. A count of 2 would mean that the
    // loader's own reference was never released.
    EXPECT_EQ (back.getImage (0)->getReferenceCount(), 1);
    // Position (2, 1) is the last pixel of 3 x 2, and its four bytes all differ, so a wrong size,
    // byte order or loss of alpha would show.
    EXPECT_EQ (back.getImage (0)->getPixel (2, 1), 0x80402010u);
    ASSERT_EQ (back.getNumAlphaImages(), 1);
    EXPECT_EQ (back.getAlphaImage (0)->values[3], 99);
    EXPECT_EQ (back.getNumNamedSets(), 0);

    // Root and element names are not checked; an odd element is a key with "".
    auto odd = juce::parseXML ("<Effect><anything><k>one</k><v>1</v><k>two</k></anything></Effect>");
    SxPropertySet oddSet;
    oddSet.restoreFromXml (*odd);
    // The root's first child is taken as the dictionary, and its elements are read in turn as key,
    // value, key, value. The last key has no partner and gets an empty value.
    EXPECT_EQ (pairsOf (oddSet), juce::StringArray ({ "one=1", "two=" }));

    SxPropertySet none;
    setStringProperty (none, "x", "1");
    // A root without a dictionary still clears the set, so "x" doesn't survive.
    none.restoreFromXml (juce::XmlElement ("plist"));
    EXPECT_EQ (none.getAllProperties().size(), 0);

    // Two images with the same path: only the first is added. A count naming
    // more images than are stored skips the missing ones and still drops their paths.
    SxPropertySet twice;
    a->saveToPropertySet (twice, "propertyImage0");
    a->saveToPropertySet (twice, "propertyImage1");
    // The count says three but only images 0 and 1 are stored. Index 2 has a path and no data,
    // which must neither add an image nor leave its path behind as an ordinary pair.
    setIntProperty (twice, "propertyImageCount", 3);
    setStringProperty (twice, "propertyPath0", "same");
    setStringProperty (twice, "propertyPath1", "same");
    setStringProperty (twice, "propertyPath2", "missing");
    auto twiceXml = juce::XmlElement ("plist");
    {
        // The tree is built by hand in the same key and string order that createXml uses, so the
        // image keys can be given contents that don't match each other.
        auto* dict = twiceXml.createNewChildElement ("dict");
        auto& p = twice.getAllProperties();
        for (int i = 0; i < p.size(); ++i)
        {
            dict->createNewChildElement ("key")->addTextElement (p.getAllKeys()[i]);
            dict->createNewChildElement ("string")->addTextElement (p.getAllValues()[i]);
        }
    }
    SxPropertySet twiceBack;
    twiceBack.restoreFromXml (twiceXml);
    EXPECT_EQ (twiceBack.getNumImages(), 1);
    EXPECT_FALSE (twiceBack.containsKey ("propertyPath2"));
    EXPECT_EQ (a->getReferenceCount(), 2); // ours and set's, none leaked

    // A huge count from a file costs no more than the pairs present.
    SxPropertySet huge;
    // The loop over images must be bounded by what is stored and not by the count of two billion,
    // or opening such a file would seem to hang.
    huge.restoreFromXml (*juce::parseXML ("<plist><dict><key>propertyImageCount</key><string>2000000000</string></dict></plist>"));
    EXPECT_EQ (huge.getNumImages(), 0);
}

TEST (PropertySetXml, NestedRecordUnderAKey)
{
    SxPropertySet child;
    setFloatProperty (child, "x", 0.5f);
    setStringProperty (child, "label", "a b");
    SxPropertySet parent;
    setNestedSetProperty (parent, "light", child);
    // A nested record is a whole XML document kept as one value. Line breaks are left out so that
    // it stays on a single line.
    EXPECT_FALSE (parent.getValue ("light").containsChar ('\n'));
    EXPECT_TRUE (parent.getValue ("light").startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <plist>"))
        << parent.getValue ("light");

    SxPropertySet read;
    ASSERT_TRUE (getNestedSetProperty (parent, "light", read));
    EXPECT_EQ (pairsOf (read), juce::StringArray ({ "x=0.5", "label=a b" }));

    // Records stored without the declaration still read.
    SxPropertySet older;
    // Cuts everything up to and including the "?> " that closes the declaration, which leaves the
    // value starting with "<plist>".
    setStringProperty (parent, "older", parent.getValue ("light").fromFirstOccurrenceOf ("?> ", false, false));
    ASSERT_TRUE (parent.getValue ("older").startsWith ("<plist>"));
    ASSERT_TRUE (getNestedSetProperty (parent, "older", older));
    EXPECT_EQ (pairsOf (older), juce::StringArray ({ "x=0.5", "label=a b" }));

    SxPropertySet untouched;
    setStringProperty (untouched, "keep", "1");
    setStringProperty (parent, "broken", "<plist><dict>");
    // A missing key and unparsable XML both return false before the target is touched. Restoring
    // clears the set first, so the text has to be parsed successfully before the restore begins,
    // or "keep" would be lost.
    EXPECT_FALSE (getNestedSetProperty (parent, "missing", untouched));
    EXPECT_FALSE (getNestedSetProperty (parent, "broken", untouched));
    EXPECT_EQ (pairsOf (untouched), juce::StringArray ({ "keep=1" }));
}

TEST (PropertySetXml, LockIsReentrant)
{
    SxPropertySet set;
    setStringProperty (set, "a", "1");
    auto xml = set.createXml();
    // The test holds the set's lock while calling methods that take it again on the same thread.
    // With a lock that can't be re-entered the test would deadlock here instead of failing.
    // Callers may rely on this to group several calls into one step.
    const juce::ScopedLock held (set.getLock());
    set.restoreFromXml (*xml);
    setStringProperty (set, "b", "2");
    // Two pairs give four elements, a key and a string for each.
    EXPECT_EQ (set.createXml()->getFirstChildElement()->getNumChildElements(), 4);
}
