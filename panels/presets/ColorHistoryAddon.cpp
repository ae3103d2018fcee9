/*
 * Keeps a list of colours and copies it to and from two places: a settings file opened on first
 * use, and the property set of a project. Both use one integer per channel and entry, under
 * different key names, such as "red0" in the store and "ColorRed0" in a project. Reading a project
 * replaces the list and saves it to the store at once.
 */
#include "panels/presets/ColorHistoryAddon.h"

#include "core/SxSettingsFile.h"
#include "platform/AppPaths.h"
#include "platform/ImmediateExit.h"

namespace
{
juce::String key (const char* component, int index) { return juce::String (component) + juce::String (index); }
} // namespace

// A negative capacity gives an empty list; without the limit, the cast to size_t would make it a
// huge count.
ColorHistoryAddon::ColorHistoryAddon (int capacityToUse, const char* storeNameToUse)
    : capacity (capacityToUse), storeName (storeNameToUse), colours ((size_t) juce::jmax (0, capacityToUse))
{}

ColorHistoryAddon::~ColorHistoryAddon()
{
    // The hook holds a raw pointer to the store, so it has to be removed before the store is
    // destroyed. The id stays -1 if the store was never opened.
    if (exitHook >= 0)
        sx::removeExitFlushHook (exitHook);
    if (store != nullptr)
        store->saveIfNeeded();
}

juce::PropertiesFile& ColorHistoryAddon::getStore()
{
    if (store == nullptr)
    {
        const auto file = sx::AppPaths::colorHistoryFile();
        sx::AppPaths::createFolder (file.getParentDirectory());
        store = sx::openSettingsFile (file, 3000);
        auto* raw = store.get();
        exitHook = sx::addExitFlushHook ([raw] { raw->saveIfNeeded(); });
    }
    return *store;
}

void ColorHistoryAddon::loadFromSettings()
{
    auto& s = getStore();
    colours.clear();
    // Reads exactly capacity entries, so the list may come back shorter than it was saved: of 40
    // saved entries, a capacity of 27 gives the first 27.
    for (int i = 0; i < capacity; ++i)
    {
        ColorRecord c;
        c.red = (uint8_t) s.getIntValue (key ("red", i), 0);
        c.green = (uint8_t) s.getIntValue (key ("green", i), 0);
        c.blue = (uint8_t) s.getIntValue (key ("blue", i), 0);
        c.alpha = (uint8_t) s.getIntValue (key ("alpha", i), 0);
        colours.push_back (c);
    }
}

void ColorHistoryAddon::saveToSettings()
{
    auto& s = getStore();
    for (size_t i = 0; i < colours.size(); ++i)
    {
        const int index = (int) i;
        s.setValue (key ("red", index), (int) colours[i].red);
        s.setValue (key ("green", index), (int) colours[i].green);
        s.setValue (key ("blue", index), (int) colours[i].blue);
        s.setValue (key ("alpha", index), (int) colours[i].alpha);
    }
    s.saveIfNeeded();
}

void ColorHistoryAddon::readFromPropertySet (const juce::PropertySet& project)
{
    const int n = juce::jlimit (0, maxStoredColors, project.getIntValue ("totalColors", capacity));
    std::vector<ColorRecord> read ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        auto& c = read[(size_t) i];
        c.red = (uint8_t) project.getIntValue (key ("ColorRed", i), 0);
        c.green = (uint8_t) project.getIntValue (key ("ColorGreen", i), 0);
        c.blue = (uint8_t) project.getIntValue (key ("ColorBlue", i), 0);
        c.alpha = (uint8_t) project.getIntValue (key ("ColorAlpha", i), 0);
    }
    colours = std::move (read);
    saveToSettings();
}

void ColorHistoryAddon::writeToPropertySet (juce::PropertySet& project) const
{
    // The count is what ends the list on reading, so entries left in the set from a longer list
    // are ignored.
    project.setValue ("totalColors", (int) colours.size());
    for (size_t i = 0; i < colours.size(); ++i)
    {
        const int index = (int) i;
        project.setValue (key ("ColorRed", index), (int) colours[i].red);
        project.setValue (key ("ColorGreen", index), (int) colours[i].green);
        project.setValue (key ("ColorBlue", index), (int) colours[i].blue);
        project.setValue (key ("ColorAlpha", index), (int) colours[i].alpha);
    }
}
