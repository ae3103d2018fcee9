#pragma once
// The universal parameter and document container: ordered key/value text
// pairs (juce::PropertySet, case-sensitive keys) plus named colour images,
// alpha images and in-memory child sets.
#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

class SxImageRgbaBytes;
class SxImageAlphaByte;

/** A property set with images and child sets. Copies share the images by
    reference and duplicate everything else. The base's re-entrant lock guards
    the typed reads and writes and the XML form; the stream forms, the lists,
    copy and assignment take no lock. */
class SxPropertySet : public juce::PropertySet
{
public:
    SxPropertySet();
    SxPropertySet (const SxPropertySet& other);
    SxPropertySet& operator= (const SxPropertySet& other);
    ~SxPropertySet() override;

    //==============================================================================
    /** Appends image with its path and takes a reference on it, unless an entry
        with an equal path is already listed. Null is ignored. */
    void addImage (SxImageRgbaBytes* image, const juce::String& path);
    void addAlphaImage (SxImageAlphaByte* image, const juce::String& path);

    int getNumImages() const noexcept { return (int) images.size(); }
    /** The image of entry i (the set keeps its reference), or null. */
    SxImageRgbaBytes* getImage (int index) const noexcept;
    juce::String getImagePath (int index) const;
    int getNumAlphaImages() const noexcept { return (int) alphaImages.size(); }
    SxImageAlphaByte* getAlphaImage (int index) const noexcept;
    juce::String getAlphaImagePath (int index) const;

    /** Appends a copy of child under name; nothing when the name is in use. */
    void addNamedSet (const SxPropertySet& child, const juce::String& name);
    /** A copy of the child stored under name, or an empty set. */
    SxPropertySet getNamedSet (const juce::String& name) const;
    bool hasNamedSet (const juce::String& name) const;
    int getNumNamedSets() const noexcept { return (int) children.size(); }
    juce::String getNamedSetName (int index) const;

    //==============================================================================
    /** The pairs and images as a "plist" element tree (the set is unchanged). */
    std::unique_ptr<juce::XmlElement> createXml() const;
    /** Replaces the pairs by those of a tree made by createXml (whatever the
        root's name) and adds its images. */
    void restoreFromXml (const juce::XmlElement& xml);

    /** "CPRP" tag, then a zlib stream (level 6) of the untagged form. */
    bool writeBinaryStream (juce::OutputStream& output) const;
    /** int32 pair count, then each key and value as 0-terminated UTF-8. */
    bool writeUncompressedStream (juce::OutputStream& output) const;
    /** Reads either form and merges its pairs into the set. A truncated or
        damaged stream, or a count larger than the pairs present, returns false
        and leaves the set unchanged. Fewer than 4 bytes read as an empty set.
        Invalid UTF-8 in a key or value is replaced by U+FFFD. */
    bool readBinaryStream (juce::InputStream& input);

private:
    template <class T>
    struct ImageEntry
    {
        T* image;
        juce::String path;
    };
    struct NamedChild
    {
        juce::String name;
        std::unique_ptr<SxPropertySet> set;
    };

    void copyListsFrom (const SxPropertySet& other);
    void releaseLists() noexcept;

    std::vector<ImageEntry<SxImageRgbaBytes>> images;
    std::vector<ImageEntry<SxImageAlphaByte>> alphaImages;
    std::vector<NamedChild> children;
};

//==============================================================================
// Typed values, stored as text in any property set.
void setIntProperty (juce::PropertySet& set, const juce::String& key, int value);
/** Stored with 6 significant digits ("%g"): 1234.5678 becomes "1234.57". */
void setFloatProperty (juce::PropertySet& set, const juce::String& key, float value);
/** Stored as "1" or "0". */
void setBoolProperty (juce::PropertySet& set, const juce::String& key, bool value);
void setStringProperty (juce::PropertySet& set, const juce::String& key, const juce::String& value);
float getFloatProperty (const juce::PropertySet& set, const juce::String& key, float defaultValue);

/** The float text form used by setFloatProperty. */
juce::String formatFloatProperty (float value);

//==============================================================================
// A child record kept inside a parent's pairs as the one-line XML text of the
// child set under one key.
void setNestedSetProperty (juce::PropertySet& parent, const juce::String& key, const SxPropertySet& child);
/** Restores child from the XML under key; false (child unchanged) when the
    key is missing or its text does not parse. */
bool getNestedSetProperty (const juce::PropertySet& parent, const juce::String& key, SxPropertySet& child);
