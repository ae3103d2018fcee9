#pragma once
// The colour history the main component carries for the colour pickers: a
// plain base (no virtual functions) with its capacity and store name. Its
// settings store and panel arrive with the colour-history panel; projects
// carry it under "totalColors" and "ColorRed" ... "ColorAlpha" + index.
#include <juce_core/juce_core.h>

#include <cstdint>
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

    ColorHistoryAddon (int capacityToUse = 27, const char* storeNameToUse = "Color History")
        : capacity (capacityToUse), storeName (storeNameToUse), colours ((size_t) capacityToUse)
    {}

    int getCapacity() const noexcept { return capacity; }
    const char* getStoreName() const noexcept { return storeName; }
    const std::vector<ColorRecord>& getColorHistory() const noexcept { return colours; }
    void setColorHistory (std::vector<ColorRecord> newColours) { colours = std::move (newColours); }

    /** Replaces the history by a project's: "totalColors" entries (capacity
        when missing, clamped to maxStoredColors), missing values 0, each value
        cut to its low 8 bits. */
    void readFromPropertySet (const juce::PropertySet& project)
    {
        const int n = juce::jlimit (0, maxStoredColors, project.getIntValue ("totalColors", capacity));
        std::vector<ColorRecord> read ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            const juce::String index (i);
            auto& c = read[(size_t) i];
            c.red = (uint8_t) project.getIntValue ("ColorRed" + index, 0);
            c.green = (uint8_t) project.getIntValue ("ColorGreen" + index, 0);
            c.blue = (uint8_t) project.getIntValue ("ColorBlue" + index, 0);
            c.alpha = (uint8_t) project.getIntValue ("ColorAlpha" + index, 0);
        }
        colours = std::move (read);
    }

    void writeToPropertySet (juce::PropertySet& project) const
    {
        project.setValue ("totalColors", (int) colours.size());
        for (size_t i = 0; i < colours.size(); ++i)
        {
            const juce::String index ((int) i);
            project.setValue ("ColorRed" + index, (int) colours[i].red);
            project.setValue ("ColorGreen" + index, (int) colours[i].green);
            project.setValue ("ColorBlue" + index, (int) colours[i].blue);
            project.setValue ("ColorAlpha" + index, (int) colours[i].alpha);
        }
    }

private:
    int capacity;
    const char* storeName;
    std::vector<ColorRecord> colours;
};
