/*
 * Draws one row per category, with its name at the left and a captioned tile for each of its
 * entries, and writes the picture as PNG. Each preview is decoded from the preset file's own
 * bytes, so a damaged file stops the sheet before anything is written.
 */
#include "content/bake/PresetBakeSheet.h"

#include "core/SxImageLoader.h"

#include <juce_graphics/juce_graphics.h>

namespace sx::content
{
bool writeBakeSheet (const juce::File& target, const juce::StringArray& categories, const std::vector<BakeSheetEntry>& entries)
{
    constexpr int tile = 160, label = 18, gap = 6, head = 150;
    // The fullest category sets the width; starting at 1 leaves room for a tile even with no
    // entries.
    int columns = 1;
    for (const auto& c : categories)
    {
        int n = 0;
        for (const auto& e : entries)
            n += e.category == c ? 1 : 0;
        columns = juce::jmax (columns, n);
    }
    const int rowHeight = tile + label + gap;
    // Three columns and 13 categories give 150 + 3 * 166 + 6 = 654 by 13 * 184 + 6 = 2398 pixels.
    juce::Image sheet (juce::Image::RGB, head + columns * (tile + gap) + gap, categories.size() * rowHeight + gap, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff202020));
    g.setFont (12.0f);
    for (int row = 0; row < categories.size(); ++row)
    {
        const int y = gap + row * rowHeight;
        g.setColour (juce::Colours::white);
        g.drawText (categories[row], 8, y, head - 12, tile, juce::Justification::centredLeft);
        int column = 0;
        for (const auto& e : entries)
        {
            if (e.category != categories[row])
                continue;
            const auto* bytes = static_cast<const juce::uint8*> (e.file.getData());
            // The preview's offset and length are little-endian words at bytes 4 and 8, so 12
            // bytes must be there before either is read.
            if (e.file.getSize() < 12)
                return false;
            const auto offset = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
            const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 8);
            if (offset + length > e.file.getSize())
                return false;
            const auto preview = decodeImageBytes (bytes + offset, length);
            if (! preview.isValid())
                return false;
            const int x = head + column * (tile + gap);
            g.drawImage (preview, x, y, tile, tile, 0, 0, preview.getWidth(), preview.getHeight());
            g.setColour (juce::Colours::lightgrey);
            g.drawText (e.name, x, y + tile, tile, label, juce::Justification::centred, true);
            ++column;
        }
    }
    target.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file appends, so the old sheet has to go first.
    target.deleteFile();
    juce::FileOutputStream out (target);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (sheet, out);
}
} // namespace sx::content
