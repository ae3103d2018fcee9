#pragma once
// The colour history the main component carries for the colour pickers: a
// plain base (no virtual functions) with its capacity and store name. The
// history itself arrives with the colour-history panel.

class ColorHistoryAddon
{
public:
    ColorHistoryAddon (int capacityToUse = 27, const char* storeNameToUse = "Color History") noexcept
        : capacity (capacityToUse), storeName (storeNameToUse)
    {}

    int getCapacity() const noexcept { return capacity; }
    const char* getStoreName() const noexcept { return storeName; }

private:
    int capacity;
    const char* storeName;
};
