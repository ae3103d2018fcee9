/*
 * Keeps string pairs together with reference-counted images, masks and named child sets, and
 * converts them to and from XML and a binary stream. The XML form turns images and masks into
 * numbered pairs on a copy, and restoring builds them again from those pairs. The binary form
 * holds the pairs alone, as a count and 0-terminated strings compressed behind a tag. Named
 * children go into neither form; a set that must be stored inside another is written as XML text
 * under a key by setNestedSetProperty.
 */
#include "core/SxPropertySet.h"

#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"
#include "platform/Utf8Text.h"
#include "core/SxXmlReader.h"
#include "core/SxZlib.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace
{
// Stands where a plain stream has its pair count. Read as a count it would be about 1.35 billion,
// so real counts do not meet it.
constexpr int cprpTag = 0x50525043; // "CPRP"
constexpr size_t readBlockSize = 231072;
// A tagged stream may wrap one more tagged stream, no deeper.
constexpr int maxNesting = 1;
// No set is anywhere near this; it bounds what a hostile stream can inflate to.
constexpr size_t maxInflatedBytes = (size_t) 1 << 31;

// Reads 0-terminated strings from a stream in large blocks; at the end the
// source is put back to just after the last byte used (when it can seek).
class TerminatedStringReader
{
public:
    explicit TerminatedStringReader (juce::InputStream& s) : source (s)
    {
        // A stream of unknown length reports a negative number and gets the full block. Otherwise
        // the block fits what is left, but is at least 32 bytes: 10 left gives 32, 1000 left gives
        // 1000.
        const auto remaining = s.getNumBytesRemaining();
        blockSize = remaining >= 0 ? (size_t) std::clamp<juce::int64> (remaining, 32, (juce::int64) readBlockSize) : readBlockSize;
        buffer.malloc (blockSize);
    }

    ~TerminatedStringReader()
    {
        // Blocks read ahead of need: with 100 bytes fetched and 60 used, the source goes back 40,
        // so whatever follows the strings can be read from it next.
        if (length > position)
            source.setPosition (source.getPosition() - (juce::int64) (length - position));
    }

    bool atEnd()
    {
        // May fetch the next block, but not before the current one is used up, so no unread byte
        // is lost.
        return position >= length && ! refill();
    }

    /** The next string up to its 0 byte; false when the data ends first. */
    bool readString (juce::String& out)
    {
        std::string pending; // a string that runs across blocks (grows geometrically)
        for (;;)
        {
            // Bytes already in pending are dropped when the data ends without a 0, and out keeps
            // its old value.
            if (position >= length && ! refill())
                return false;
            const auto* start = buffer.get() + position;
            const auto* zero = static_cast<const uint8_t*> (std::memchr (start, 0, length - position));
            if (zero == nullptr)
            {
                // The raw bytes are joined first and decoded at the end, because a block may stop
                // in the middle of a multi-byte character.
                pending.append (reinterpret_cast<const char*> (start), length - position);
                position = length;
                continue;
            }
            const size_t n = (size_t) (zero - start);
            if (pending.empty())
                out = sx::stringFromUtf8 (reinterpret_cast<const char*> (start), n);
            else
            {
                pending.append (reinterpret_cast<const char*> (start), n);
                out = sx::stringFromUtf8 (pending.data(), pending.size());
            }
            // The extra 1 steps over the 0 byte, so an empty string still moves the reader on.
            position += n + 1;
            return true;
        }
    }

private:
    bool refill()
    {
        // Overwrites the buffer, so it may run only once position has reached length. An error and
        // the end of the data look the same here.
        const int got = source.read (buffer.get(), (int) blockSize);
        position = 0;
        length = got > 0 ? (size_t) got : 0;
        return length > 0;
    }

    juce::InputStream& source;
    juce::HeapBlock<uint8_t> buffer;
    // The bytes from position up to length are fetched but not yet used; position stays at or
    // below length.
    size_t blockSize = readBlockSize, position = 0, length = 0;
};

using PairList = std::vector<std::pair<juce::String, juce::String>>;

// Declared ahead because readPairs and readTagged call each other.
bool readPairs (juce::InputStream& input, PairList& pairs, int depth);

bool readTagged (juce::InputStream& input, PairList& pairs, int depth)
{
    // The outermost stream has depth 0 and one wrapped in it depth 1; a third level is refused.
    if (depth > maxNesting)
        return false;
    sx::ZlibReader z (input);
    juce::MemoryBlock inflated;
    size_t got = 0;
    // The inflated size is not known beforehand, so the buffer doubles from 65536 and reading goes
    // on behind the bytes already there. Getting less than asked for means the data has ended.
    for (size_t capacity = 1 << 16;; capacity = std::min (capacity * 2, maxInflatedBytes))
    {
        inflated.setSize (capacity);
        got += z.read (static_cast<uint8_t*> (inflated.getData()) + got, capacity - got);
        if (got < capacity || capacity == maxInflatedBytes)
            break;
    }
    // A stream that exactly fills the largest buffer is refused too, since it cannot be told from
    // a longer one.
    if (got >= maxInflatedBytes)
        return false;
    // Unused input is given back before the verdict is acted on, so this happens for a damaged
    // stream as well.
    const bool clean = z.endsCleanly();
    z.returnUnusedInput();
    if (! clean)
        return false;
    // Reads from inflated without copying it, so that block must outlive inner.
    juce::MemoryInputStream inner (inflated.getData(), got, false);
    return readPairs (inner, pairs, depth + 1);
}

bool readPairs (juce::InputStream& input, PairList& pairs, int depth)
{
    uint8_t word[4];
    if (input.read (word, 4) != 4)
        return true; // fewer than 4 bytes read as an empty set
    const int value = (int) juce::ByteOrder::littleEndianInt (word);
    if (value == cprpTag)
        return readTagged (input, pairs, depth);

    TerminatedStringReader reader (input);
    // A count of zero or less gives no pairs and still succeeds.
    for (int i = 0; i < value; ++i)
    {
        juce::String key, text;
        // A count beyond the pairs present, or a pair cut short, is damage.
        if (reader.atEnd() || ! reader.readString (key) || ! reader.readString (text))
            return false;
        // A pair with an empty key counts toward the total but is dropped.
        if (key.isNotEmpty())
            pairs.emplace_back (std::move (key), std::move (text));
    }
    return true;
}

bool writeString (juce::OutputStream& out, const juce::String& s)
{
    const auto utf8 = s.toRawUTF8();
    // The added 1 writes the terminating 0 as well, which is what readString looks for.
    return out.write (utf8, std::strlen (utf8) + 1);
}
} // namespace

//==============================================================================
SxPropertySet::SxPropertySet() : juce::PropertySet (false) {}

// The base copies the pairs alone; the images, masks and children have to be added here.
SxPropertySet::SxPropertySet (const SxPropertySet& other) : juce::PropertySet (other) { copyListsFrom (other); }

SxPropertySet& SxPropertySet::operator= (const SxPropertySet& other)
{
    if (this != &other)
    {
        // Built aside first: other may be one of our own children, or share images with us.
        SxPropertySet lists;
        lists.copyListsFrom (other);
        releaseLists();
        std::swap (images, lists.images);
        std::swap (alphaImages, lists.alphaImages);
        std::swap (children, lists.children);
        juce::PropertySet::operator= (other); // notifies
    }
    return *this;
}

SxPropertySet::~SxPropertySet() { releaseLists(); }

// Appends to the lists. Images are shared, with one more reference for this set, while children
// are copied in depth through the copy constructor.
void SxPropertySet::copyListsFrom (const SxPropertySet& other)
{
    for (auto& e : other.images)
    {
        e.image->incRef();
        images.push_back (e);
    }
    for (auto& e : other.alphaImages)
    {
        e.image->incRef();
        alphaImages.push_back (e);
    }
    for (auto& c : other.children)
        children.push_back ({ c.name, std::make_unique<SxPropertySet> (*c.set) });
}

// Gives back the one reference held for each entry. Emptying the lists afterwards keeps a later
// call from releasing the same images again.
void SxPropertySet::releaseLists() noexcept
{
    for (auto& e : images)
        e.image->decRef();
    for (auto& e : alphaImages)
        e.image->decRef();
    images.clear();
    alphaImages.clear();
    children.clear();
}

//==============================================================================
void SxPropertySet::addImage (SxImageRgbaBytes* image, const juce::String& path)
{
    if (image == nullptr)
        return;
    // The first image under a path stays. A later one is ignored without taking a reference, so
    // the caller's own reference is unaffected either way.
    for (auto& e : images)
        if (e.path == path)
            return;
    image->incRef();
    images.push_back ({ image, path });
}

void SxPropertySet::addAlphaImage (SxImageAlphaByte* image, const juce::String& path)
{
    if (image == nullptr)
        return;
    // Masks have a list of their own, so a path may occur once here and once among the images.
    for (auto& e : alphaImages)
        if (e.path == path)
            return;
    image->incRef();
    alphaImages.push_back ({ image, path });
}

SxImageRgbaBytes* SxPropertySet::getImage (int index) const noexcept
{
    // No reference is added for the caller, who must take one to keep the image longer than this
    // set does.
    return index >= 0 && index < (int) images.size() ? images[(size_t) index].image : nullptr;
}

juce::String SxPropertySet::getImagePath (int index) const
{
    return index >= 0 && index < (int) images.size() ? images[(size_t) index].path : juce::String();
}

SxImageAlphaByte* SxPropertySet::getAlphaImage (int index) const noexcept
{
    return index >= 0 && index < (int) alphaImages.size() ? alphaImages[(size_t) index].image : nullptr;
}

juce::String SxPropertySet::getAlphaImagePath (int index) const
{
    return index >= 0 && index < (int) alphaImages.size() ? alphaImages[(size_t) index].path : juce::String();
}

void SxPropertySet::addNamedSet (const SxPropertySet& child, const juce::String& name)
{
    // Stores a copy, so later changes to child do not show here. A name already present keeps its
    // first set.
    if (! hasNamedSet (name))
        children.push_back ({ name, std::make_unique<SxPropertySet> (child) });
}

SxPropertySet SxPropertySet::getNamedSet (const juce::String& name) const
{
    for (auto& c : children)
        if (c.name == name)
            return *c.set;
    // An unknown name gives an empty set; hasNamedSet tells that apart from a stored empty one.
    return {};
}

bool SxPropertySet::hasNamedSet (const juce::String& name) const
{
    return std::any_of (children.begin(), children.end(), [&] (const NamedChild& c) { return c.name == name; });
}

juce::String SxPropertySet::getNamedSetName (int index) const
{
    return index >= 0 && index < (int) children.size() ? children[(size_t) index].name : juce::String();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> SxPropertySet::createXml() const
{
    // The numbered pairs go into a copy, so writing leaves this set's own pairs unchanged.
    SxPropertySet copy (*this);
    if (! images.empty())
    {
        setIntProperty (copy, "propertyImageCount", (int) images.size());
        // Image 0 becomes propertyImage0 with its path in propertyPath0, and so on. restoreFromXml
        // builds the same names, so both must change together.
        for (size_t i = 0; i < images.size(); ++i)
        {
            images[i].image->saveToPropertySet (copy, "propertyImage" + juce::String ((int) i));
            setStringProperty (copy, "propertyPath" + juce::String ((int) i), images[i].path);
        }
    }
    if (! alphaImages.empty())
    {
        setIntProperty (copy, "propertyAlphaImageCount", (int) alphaImages.size());
        for (size_t i = 0; i < alphaImages.size(); ++i)
        {
            alphaImages[i].image->saveToPropertySet (copy, "propertyAlphaImage" + juce::String ((int) i));
            setStringProperty (copy, "propertyAlphaPath" + juce::String ((int) i), alphaImages[i].path);
        }
    }

    const juce::ScopedLock lock (getLock());
    auto root = std::make_unique<juce::XmlElement> ("plist");
    auto* dict = root->createNewChildElement ("dict");
    const auto& pairs = copy.getAllProperties();
    for (int i = 0; i < pairs.size(); ++i)
    {
        // Keys and values are siblings in turn, paired by position alone, so each key must be
        // followed directly by its value.
        dict->createNewChildElement ("key")->addTextElement (pairs.getAllKeys()[i]);
        dict->createNewChildElement ("string")->addTextElement (pairs.getAllValues()[i]);
    }
    return root;
}

void SxPropertySet::restoreFromXml (const juce::XmlElement& xml)
{
    const juce::ScopedLock lock (getLock());
    clear();
    auto& pairs = getAllProperties();

    if (auto* dict = xml.getFirstChildElement())
    {
        // Text between the tags is left out first; otherwise it would shift the pairing of keys
        // with values.
        juce::Array<const juce::XmlElement*> elements;
        for (auto* e : dict->getChildIterator())
            if (! e->isTextElement())
                elements.add (e);
        // A last key without a value element gets an empty string.
        for (int i = 0; i < elements.size(); i += 2)
            pairs.set (elements[i]->getAllSubText(), i + 1 < elements.size() ? elements[i + 1]->getAllSubText() : juce::String());
    }

    // Every image needs a pair of its own, which bounds a count read from a file.
    const int imageCount = std::min (getIntValue ("propertyImageCount"), pairs.size());
    for (int i = 0; i < imageCount; ++i)
    {
        const auto pathKey = "propertyPath" + juce::String (i);
        if (auto* image = SxImageRgbaBytes::loadFromPropertySet (*this, "propertyImage" + juce::String (i)))
        {
            // addImage takes a reference of its own, so the one from loading is given up next. If
            // the path is already present nothing is added, and decRef still drops the loaded
            // image's reference.
            addImage (image, pairs[pathKey]);
            image->decRef();
        }
        // Path pairs are helpers of the stored form and go away even if their image failed to
        // load.
        pairs.remove (juce::StringRef (pathKey));
    }
    const int alphaCount = std::min (getIntValue ("propertyAlphaImageCount"), pairs.size());
    for (int i = 0; i < alphaCount; ++i)
    {
        const auto pathKey = "propertyAlphaPath" + juce::String (i);
        if (auto* mask = SxImageAlphaByte::loadFromPropertySet (*this, "propertyAlphaImage" + juce::String (i)))
        {
            addAlphaImage (mask, pairs[pathKey]);
            mask->decRef();
        }
        pairs.remove (juce::StringRef (pathKey));
    }

    // The pairs were set directly on the array, past setValue, so the change is announced here.
    if (pairs.size() > 0)
        propertyChanged();
}

//==============================================================================
bool SxPropertySet::writeUncompressedStream (juce::OutputStream& output) const
{
    // The base offers its pairs only to a non-const caller; writing leaves them as they are.
    const auto& pairs = const_cast<SxPropertySet*> (this)->getAllProperties();
    // The count comes first, as readPairs expects. readBinaryStream accepts this plain form as
    // well, since the tag is optional there.
    if (! output.writeInt (pairs.size()))
        return false;
    for (int i = 0; i < pairs.size(); ++i)
        if (! writeString (output, pairs.getAllKeys()[i]) || ! writeString (output, pairs.getAllValues()[i]))
            return false;
    return true;
}

bool SxPropertySet::writeBinaryStream (juce::OutputStream& output) const
{
    juce::MemoryOutputStream plain;
    juce::MemoryBlock compressed;
    // Packing is finished in memory before output is touched, so a failure there writes nothing. A
    // failing write can still leave a partial record.
    return writeUncompressedStream (plain)
           && sx::zlibCompress (plain.getData(), plain.getDataSize(), 6, compressed)
           && output.writeInt (cprpTag)
           && output.write (compressed.getData(), compressed.getSize());
}

bool SxPropertySet::readBinaryStream (juce::InputStream& input)
{
    // Collected aside first, so a damaged stream leaves this set as it was.
    PairList pairs;
    if (! readPairs (input, pairs, 0))
        return false;
    auto& own = getAllProperties();
    // The pairs are merged in: an existing key gets the new text, other keys stay, and of
    // duplicates in the stream the last one wins.
    for (auto& p : pairs)
        own.set (p.first, p.second);
    return true;
}

//==============================================================================
void setIntProperty (juce::PropertySet& set, const juce::String& key, int value) { set.setValue (key, juce::String (value)); }

juce::String formatFloatProperty (float value)
{
    // "%g" of the widened value, independent of the C locale.
    char text[64];
    // Six significant digits are kept: 0.1f is written as 0.1 and 1234567 as 1.23457e+06, so a
    // stored float may not come back exactly. The text is far shorter than the buffer.
    const auto result = std::to_chars (text, text + sizeof (text), (double) value, std::chars_format::general, 6);
    // to_chars writes no terminating 0, so the length must be passed.
    return juce::String (text, (size_t) (result.ptr - text));
}

void setFloatProperty (juce::PropertySet& set, const juce::String& key, float value)
{
    set.setValue (key, formatFloatProperty (value));
}

void setBoolProperty (juce::PropertySet& set, const juce::String& key, bool value) { set.setValue (key, value ? "1" : "0"); }

void setStringProperty (juce::PropertySet& set, const juce::String& key, const juce::String& value) { set.setValue (key, value); }

float getFloatProperty (const juce::PropertySet& set, const juce::String& key, float defaultValue)
{
    return (float) set.getDoubleValue (key, defaultValue);
}

void setNestedSetProperty (juce::PropertySet& parent, const juce::String& key, const SxPropertySet& child)
{
    // The stored record is a whole one-line document, declaration included;
    // the base's XML setter would drop the declaration.
    auto xml = child.createXml();
    if (xml == nullptr)
    {
        // Removes the old record so that it is not taken for the new one.
        parent.removeValue (key);
        return;
    }
    parent.setValue (key, xml->toString (juce::XmlElement::TextFormat().singleLine()));
}

bool getNestedSetProperty (const juce::PropertySet& parent, const juce::String& key, SxPropertySet& child)
{
    // Text that does not parse returns false before child is touched; on success restoreFromXml
    // clears its pairs first.
    auto xml = sx::parseXmlText (parent.getValue (key));
    if (xml == nullptr)
        return false;
    child.restoreFromXml (*xml);
    return true;
}
