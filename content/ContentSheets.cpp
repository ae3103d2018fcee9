/*
 * Renders the built content pack into PNG sheets for checking by eye. Entries are decoded from
 * their encoded bytes, so the sheets show what the pack really holds. Each group gets a numbered
 * overview, some also get full-size crops, and a last picture stacks chosen items over a sample
 * scene. Group positions in the pack are hard-coded here, so reordering the groups changes what
 * these sheets show.
 */
#include "content/ContentSheets.h"

#include "content/ContentLooks.h"
#include "content/ContentPack.h"
#include "core/SxImageLoader.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace sx::content
{
namespace
{
// Converting to RGB gives grey and colour entries the same layout for the drawing and sampling
// below.
juce::Image decode (const juce::MemoryBlock& bytes)
{
    return decodeImageBytes (bytes.getData(), bytes.getSize()).convertedToFormat (juce::Image::RGB);
}

bool save (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so the old one has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

bool writeSheet (const SxResourcePackGroup& group, const juce::File& file)
{
    const int n = (int) group.entries.size(), columns = n > 16 ? 8 : 4, cell = 300, label = 22;
    // Rounds up so that a partly filled last row still gets space: 18 entries in 8 columns need 3
    // rows.
    const int rows = (n + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * cell, rows * (cell + label), true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff6e7f8a));
    for (int i = 0; i < n; ++i)
    {
        const auto image = decode (group.entries[(size_t) i].bytes);
        const int x = (i % columns) * cell, y = (i / columns) * (cell + label);
        g.drawImage (image, x + 6, y + 6, cell - 12, cell - 12, 0, 0, image.getWidth(), image.getHeight());
        g.setColour (juce::Colours::white);
        g.setFont (15.0f);
        // The number is the index within the group, the same kind of index the picks in
        // writeContentSheets use.
        g.drawText (juce::String (i) + "  " + group.entries[(size_t) i].name, x, y + cell - 4, cell, label, juce::Justification::centred);
    }
    return save (sheet, file.getChildFile (group.name + ".png"));
}

// Pixels at full size: a crop of each item across its left rim (edges) or
// from its middle.
bool writeDetailSheet (const SxResourcePackGroup& group, bool rim, const juce::File& file)
{
    const int n = (int) group.entries.size(), columns = 8, cell = 320;
    const int rows = (n + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * cell, rows * cell, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff6e7f8a));
    for (int i = 0; i < n; ++i)
    {
        const auto image = decode (group.entries[(size_t) i].bytes);
        // Source and target are both 300 pixels square, so nothing is scaled. An image 1024 wide
        // is cropped from column 362, or from column 0 for the rim.
        const int sx = rim ? 0 : image.getWidth() / 2 - 150, sy = image.getHeight() / 2 - 150;
        g.drawImage (image, (i % columns) * cell + 10, (i / columns) * cell + 10, 300, 300, sx, sy, 300, 300);
    }
    return save (sheet, file.getChildFile (group.name + "_Detail.png"));
}

// value at (u, v) of a decoded grey entry, stretched over the scene.
float sample (const juce::Image& image, float u, float v)
{
    // Nearest pixel lookup; the limit catches u or v of 1, which would land one past the end.
    const auto c = image.getPixelAt (juce::jlimit (0, image.getWidth() - 1, (int) (u * image.getWidth())),
                                     juce::jlimit (0, image.getHeight() - 1, (int) (v * image.getHeight())));
    return (c.getRed() + c.getGreen() + c.getBlue()) / 3 / 255.0f;
}

// The scene through a look, a texture and scratches (multiplied), cut by an
// edge mask onto a relief-lit paper: the order the layers stack them.
juce::Image inContext (const ContentPack& pack, int edge, int texture, int scratch, int paper, int look)
{
    const int size = 640;
    const auto scene = applyLookToImage (drawSampleScene (size), look, false);
    const auto edgeImage = decode (pack.groups[1].entries[(size_t) edge].bytes);
    const auto textureImage = decode (pack.groups[3].entries[(size_t) texture].bytes);
    const auto scratchImage = decode (pack.groups[5].entries[(size_t) scratch].bytes);
    const auto paperImage = decode (pack.groups[6].entries[(size_t) paper].bytes);
    const int margin = 60;
    juce::Image out (juce::Image::RGB, size + 2 * margin, size + 2 * margin, true);
    for (int y = 0; y < out.getHeight(); ++y)
        for (int x = 0; x < out.getWidth(); ++x)
        {
            // The paper repeats every 512 output pixels. The wrap also serves the x + 1 and y + 1
            // neighbours, so the slope is taken across the tile's joint as well.
            auto height = [&] (int px, int py) { return sample (paperImage, (float) (px % 512) / 512.0f, (float) (py % 512) / 512.0f); };
            // Shade follows the height difference to the right and lower neighbours. Level paper
            // gives 0.93, so its red is 240 * 0.93 = 223.2.
            const float shade = juce::jlimit (0.6f, 1.15f, 0.93f - 2.0f * (height (x + 1, y) - height (x, y) + height (x, y + 1) - height (x, y)));
            float r = 240 * shade, gr = 235 * shade, b = 222 * shade;
            const int sx = x - margin, sy = y - margin;
            if (sx >= 0 && sy >= 0 && sx < size && sy < size)
            {
                const float u = (sx + 0.5f) / size, v = (sy + 0.5f) / size;
                const float keep = sample (edgeImage, u, v);
                const float marks = sample (textureImage, u, v) * sample (scratchImage, u, v);
                const uint8_t* p = scene.row (sy) + sx * 3;
                // Blends from paper to print by the mask: with paper 223.2, scene 200 and marks
                // 0.5, keep 1 gives 100 and keep 0.5 gives 161.6.
                r += (p[0] * marks - r) * keep;
                gr += (p[1] * marks - gr) * keep;
                b += (p[2] * marks - b) * keep;
            }
            out.setPixelAt (x, y, juce::Colour ((uint8_t) juce::jlimit (0.0f, 255.0f, r), (uint8_t) juce::jlimit (0.0f, 255.0f, gr),
                                                (uint8_t) juce::jlimit (0.0f, 255.0f, b)));
        }
    return out;
}
} // namespace

bool writeContentSheets (const juce::File& folder)
{
    if (! folder.createDirectory())
        return false;
    const auto pack = buildContent();
    bool ok = true;
    // The write stands before && ok, so one failed sheet doesn't stop the others from being
    // written.
    for (const auto& group : pack.groups)
        ok = writeSheet (group, folder) && ok;
    for (int g : { 0, 2, 4, 6 })
        ok = writeDetailSheet (pack.groups[(size_t) g], g == 0, folder) && ok;
    juce::Image context (juce::Image::RGB, 4 * 760, 760, true);
    {
        juce::Graphics g (context);
        // Each row lists edge, texture, scratch, paper and look. The highest values are 27, 15, 8,
        // 12 and 8, so the groups must stay at least that long, plus one. The 760 pixel pitch
        // equals inContext's 640 scene plus two margins of 60.
        const int picks[4][5] = { { 2, 3, 1, 5, 0 }, { 10, 15, 4, 0, 2 }, { 17, 7, 8, 4, 3 }, { 27, 9, 0, 12, 8 } };
        for (int i = 0; i < 4; ++i)
            g.drawImageAt (inContext (pack, picks[i][0], picks[i][1], picks[i][2], picks[i][3], picks[i][4]), i * 760, 0);
    }
    return save (context, folder.getChildFile ("InContext.png")) && ok;
}
} // namespace sx::content
