#include "core/SxPropertySet.h"

#include "core/SxImageAlphaByte.h"
#include "core/SxImageRgbaBytes.h"

SxPropertySet::SxPropertySet() : juce::PropertySet (false) {}

SxPropertySet::SxPropertySet (const SxPropertySet& other) : juce::PropertySet (other) { copyListsFrom (other); }

SxPropertySet& SxPropertySet::operator= (const SxPropertySet& other)
{
    if (this != &other)
    {
        releaseLists();
        copyListsFrom (other);
        juce::PropertySet::operator= (other);
        propertyChanged();
    }
    return *this;
}

SxPropertySet::~SxPropertySet() { releaseLists(); }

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

void SxPropertySet::addImage (SxImageRgbaBytes*, const juce::String&) {}
void SxPropertySet::addAlphaImage (SxImageAlphaByte*, const juce::String&) {}
SxImageRgbaBytes* SxPropertySet::getImage (int index) const noexcept
{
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

void SxPropertySet::addNamedSet (const SxPropertySet&, const juce::String&) {}
SxPropertySet SxPropertySet::getNamedSet (const juce::String&) const { return {}; }
bool SxPropertySet::hasNamedSet (const juce::String&) const { return false; }
juce::String SxPropertySet::getNamedSetName (int index) const
{
    return index >= 0 && index < (int) children.size() ? children[(size_t) index].name : juce::String();
}

std::unique_ptr<juce::XmlElement> SxPropertySet::createXml() const { return std::make_unique<juce::XmlElement> ("plist"); }
void SxPropertySet::restoreFromXml (const juce::XmlElement&) {}
bool SxPropertySet::writeBinaryStream (juce::OutputStream&) const { return false; }
bool SxPropertySet::writeUncompressedStream (juce::OutputStream&) const { return false; }
bool SxPropertySet::readBinaryStream (juce::InputStream&) { return false; }

void setIntProperty (juce::PropertySet& set, const juce::String& key, int value) { set.setValue (key, juce::String (value)); }
juce::String formatFloatProperty (float value) { return juce::String (value); }
void setFloatProperty (juce::PropertySet& set, const juce::String& key, float value) { set.setValue (key, formatFloatProperty (value)); }
void setBoolProperty (juce::PropertySet& set, const juce::String& key, bool value) { set.setValue (key, value ? "1" : "0"); }
void setStringProperty (juce::PropertySet& set, const juce::String& key, const juce::String& value) { set.setValue (key, value); }
float getFloatProperty (const juce::PropertySet& set, const juce::String& key, float defaultValue)
{
    return (float) set.getDoubleValue (key, defaultValue);
}

void setNestedSetProperty (juce::PropertySet& parent, const juce::String& key, const SxPropertySet& child)
{
    auto xml = child.createXml();
    parent.setValue (key, xml.get());
}

bool getNestedSetProperty (const juce::PropertySet& parent, const juce::String& key, SxPropertySet& child)
{
    auto xml = parent.getXmlValue (key);
    if (xml == nullptr)
        return false;
    child.restoreFromXml (*xml);
    return true;
}
