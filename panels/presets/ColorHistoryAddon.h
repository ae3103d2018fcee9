#pragma once
// The application's colour history: loaded from its own store at start-up,
// written into every saved project and replaced from every opened one (and
// then written back to the store). Nothing else adds colours to it. A plain
// base of the main component (no virtual functions).
#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <memory>
#include <vector>

class ColorHistoryAddon
{
public:
    /** One entry: alpha, red, green, blue. */
    struct ColorRecord
    {
        uint8_t alpha = 0, red = 0, green = 0, blue = 0;
        bool operator== (const ColorRecord& o) const noexcept
        {
            return alpha == o.alpha && red == o.red && green == o.green && blue == o.blue;
        }
    };

    /** A project's count above this is not believed. */
    static constexpr int maxStoredColors = 1024;

    /** Starts with capacity transparent black entries, as a first start
        without a store gives. */
    ColorHistoryAddon (int capacityToUse = 27, const char* storeNameToUse = "Color History");
    ~ColorHistoryAddon();

    int getCapacity() const noexcept { return capacity; }
    const char* getStoreName() const noexcept { return storeName; }
    const std::vector<ColorRecord>& getColorHistory() const noexcept { return colours; }
    void setColorHistory (std::vector<ColorRecord> newColours) { colours = std::move (newColours); }

    /** capacity entries from the store ("red%d", "green%d", "blue%d",
        "alpha%d"); missing values 0, each value cut to its low 8 bits. */
    void loadFromSettings();
    /** Writes every entry to the store and saves it; higher keys stay. */
    void saveToSettings();

    /** Replaces the history by a project's: "totalColors" entries (capacity
        when missing, clamped to maxStoredColors, none when 0 or below),
        missing values 0, each value cut to its low 8 bits; then saveToSettings. */
    void readFromPropertySet (const juce::PropertySet& project);
    void writeToPropertySet (juce::PropertySet& project) const;

    /** The store at its explicit path in the data folder (opened on first use;
        its changes are flushed by the exit path too). */
    juce::PropertiesFile& getStore();

private:
    int capacity;
    const char* storeName;
    std::vector<ColorRecord> colours;
    std::unique_ptr<juce::PropertiesFile> store;
    int exitHook = -1;
};
