/*
 * Computes grey height maps for papers, where brighter means higher, and lights one for a
 * thumbnail. Each pixel's height comes from a formula chosen by kind, built from noise, cell bumps
 * or a thread pattern, with drawn fibres added on top. The patterns have whole numbers of periods
 * across the tile, and fibres are repeated over its borders, so the edges join. Seed, kind and
 * size fix the result.
 */
#include "content/ContentPapers.h"

#include "content/ContentNoise.h"

#include <algorithm>
#include <cmath>

namespace sx::content
{
namespace
{
constexpr float pi = 3.14159265f;

struct Tile
{
    int size;
    uint32_t seed;
    // Periodic fractal noise with `cells` lattice cells across the tile.
    float noise (int x, int y, int cells, int octaves, float gain = 0.5f, uint32_t salt = 0) const
    {
        // Scales pixels so that the tile spans exactly `cells` lattice cells, the same number that
        // is passed as the period. At 2048 pixels and 16 cells, one cell is 128 pixels wide.
        const float f = (float) cells / (float) size;
        return fractalNoise ((float) x * f, (float) y * f, seed + salt, octaves, gain, cells, cells);
    }
    // Bumps of cold-pressed sheets: inverted cell distance.
    float cells (int x, int y, int cells, uint32_t salt = 0) const
    {
        float a, b;
        const float f = (float) cells / (float) size;
        cellDistances ((float) x * f, (float) y * f, seed + salt, cells, a, b);
        // Highest at a feature point and zero from a distance of about 0.91 cells; the second
        // distance is not used.
        return std::clamp (1.0f - a * 1.1f, 0.0f, 1.0f);
    }
};

// Over-under weave of threads `count` across the tile; `wobble` bends them.
float weave (const Tile& t, int x, int y, int count, float wobble, float thickness)
{
    // The count must be even, because the over-under phase repeats every two threads; an odd count
    // would put two equal crossings side by side at the seam. The wobble noise is periodic too, so
    // bending keeps the edges joined.
    const float f = (float) count / (float) t.size;
    const float u = (float) x * f + wobble * t.noise (x, y, 8, 3, 0.5f, 71u);
    const float v = (float) y * f + wobble * t.noise (x, y, 8, 3, 0.5f, 72u);
    const float iu = std::floor (u), iv = std::floor (v);
    // A rounded cross-section: 1 in the middle of the thread and 0 past its edge. A thickness of
    // 0.9 leaves a gap of 0.05 of a cell on each side.
    auto profile = [thickness] (float fr) { const float c = (fr - 0.5f) / (0.5f * thickness); return std::max (0.0f, 1.0f - c * c); };
    // At a crossing the two lifts are opposite. If iu + iv is even, warp gets the factor 1.0 and
    // weft 0.24; at the next crossing they swap.
    const float warpLift = std::cos (pi * (v - 0.5f + iu)), weftLift = -std::cos (pi * (u - 0.5f + iv));
    const float warp = std::sqrt (profile (u - iu)) * (0.62f + 0.38f * warpLift);
    const float weft = std::sqrt (profile (v - iv)) * (0.62f + 0.38f * weftLift);
    return std::max (warp, weft);
}

// Fibres drawn with wrap-around so the tile stays seamless.
void addFibres (MarkCanvas& canvas, ContentRandom& r, int count, float length, float width, float strength)
{
    const float S = (float) canvas.width;
    for (int i = 0; i < count; ++i)
    {
        // The random draws are taken in a fixed order, so adding or moving one changes the fibres
        // that follow for the same seed.
        float x = r.next() * S, y = r.next() * S, a = r.next() * 2.0f * pi;
        const float l = length * r.range (0.4f, 1.2f), w = width * r.range (0.6f, 1.4f), s = strength * r.range (0.4f, 1.0f);
        float turn = 0.0f;
        for (float done = 0; done < l; done += 4.0f)
        {
            // The turn keeps 80% of its last value plus a small random push, so fibres curve
            // smoothly instead of zigzagging.
            turn = turn * 0.8f + r.range (-0.06f, 0.06f);
            a += turn;
            const float nx = x + std::cos (a) * 4.0f, ny = y + std::sin (a) * 4.0f;
            // Draws the step nine times, shifted by whole tiles, so a fibre leaving one side comes
            // in at the other. One tile of shift is enough because fibres are much shorter than
            // the tile.
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox)
                    canvas.segment (x + ox * S, y + oy * S, nx + ox * S, ny + oy * S, w, s);
            x = nx;
            y = ny;
        }
        x = std::fmod (x + S, S);
    }
}

// Indexed by the same kind numbers as the switch in drawPaper. Values must stay above zero, as the
// pack check reports a paper whose depth is not.
const int depths[paperKinds] = { 100, 90, 120, 60, 110, 100, 80, 85, 120, 75, 95, 90, 70, 130, 65, 105 };
} // namespace

int paperDepthPercent (int kind) { return depths[std::clamp (kind, 0, paperKinds - 1)]; }

ContentImage drawPaper (int kind, uint32_t seed, int size)
{
    Tile t { size, seed };
    ContentRandom r (seed);
    MarkCanvas fibres (size, size);
    const int fibreCount = kind == 10 ? 900 : kind == 0 || kind == 5 || kind == 9 || kind == 12 ? 2500 : kind == 3 ? 800 : 0;
    // Length follows the tile size but width is in pixels. At 2048, the base length is about 61
    // pixels for kind 10 and 31 for the others.
    if (fibreCount > 0)
        addFibres (fibres, r, fibreCount, size * (kind == 10 ? 0.03f : 0.015f), kind == 10 ? 1.2f : 0.5f, kind == 10 ? 0.45f : 0.25f);

    ContentImage out (size, size, 1);
    for (int y = 0; y < size; ++y)
    {
        uint8_t* row = out.row (y);
        for (int x = 0; x < size; ++x)
        {
            float h = 0.5f;
            // Shared fine grain, 4 pixels per cell at a size of 2048. Its salt keeps it from
            // following the unsalted noise.
            const float fine = t.noise (x, y, 512, 2, 0.5f, 1u);
            switch (kind)
            {
                case 0: // wove writing paper: soft cloud and fibres
                    h = 0.5f + 0.18f * t.noise (x, y, 16, 6, 0.55f) + 0.08f * fine;
                    break;
                case 1: // cold-pressed: rounded bumps of several sizes
                    // The salt gives the small bumps their own points, so they do not line up with
                    // the large ones. The weights here add up to less than 1, which leaves little
                    // to clip.
                    h = 0.2f + 0.45f * t.cells (x, y, 48) + 0.2f * t.cells (x, y, 128, 5u) + 0.08f * t.noise (x, y, 64, 4) + 0.05f * fine;
                    break;
                case 2: // rough: large, irregular bumps
                    h = 0.15f + 0.5f * t.cells (x, y, 20) + 0.2f * t.cells (x, y, 60, 5u) + 0.15f * t.noise (x, y, 32, 5, 0.55f);
                    break;
                case 3: // hot-pressed: nearly smooth
                    h = 0.5f + 0.08f * t.noise (x, y, 32, 5) + 0.05f * fine;
                    break;
                case 4: // artist's canvas
                    h = 0.15f + 0.7f * weave (t, x, y, 128, 0.12f, 0.9f) + 0.1f * t.noise (x, y, 256, 3, 0.5f, 2u);
                    break;
                case 6: // laid: dense laid lines, sparse chain lines
                {
                    // Exactly 256 waves fit the height, so the lines meet at the seam; the noise
                    // bends them slightly.
                    const float laid = 0.5f + 0.5f * std::cos (2.0f * pi * ((float) y * 256.0f / (float) size + 0.3f * t.noise (x, y, 16, 2)));
                    // The sine is zero at 16 evenly spaced columns, where this peaks at 1 and
                    // drops off quickly. It is subtracted below, so the chain lines are grooves.
                    const float chain = std::exp (-std::pow (std::sin (pi * (float) x * 16.0f / (float) size), 2.0f) * 60.0f);
                    h = 0.35f + 0.3f * laid - 0.15f * chain + 0.15f * t.noise (x, y, 24, 5, 0.55f) + 0.05f * fine;
                    break;
                }
                case 5: // mould-made drawing paper: the canvas default
                    h = 0.25f + 0.35f * t.cells (x, y, 96) + 0.2f * t.noise (x, y, 24, 6, 0.55f) + 0.08f * fine;
                    break;
                case 7: // linen: fine, irregular weave
                    h = 0.2f + 0.55f * weave (t, x, y, 256, 0.3f, 0.8f) + 0.15f * t.noise (x, y, 64, 4, 0.5f, 3u);
                    break;
                case 8: // crumpled: ridged creases
                {
                    // Highest where the noise crosses zero, which happens along thin winding
                    // lines. Squaring narrows them into creases.
                    const float ridge = 1.0f - std::fabs (t.noise (x, y, 6, 5, 0.55f));
                    h = 0.1f + 0.75f * ridge * ridge + 0.1f * t.noise (x, y, 64, 3);
                    break;
                }
                case 9: // felt: matted fibres
                    h = 0.45f + 0.25f * t.noise (x, y, 96, 4, 0.6f) + 0.05f * fine;
                    break;
                case 10: // handmade: lumpy with inclusions
                    h = 0.4f + 0.25f * t.noise (x, y, 10, 6, 0.6f) + 0.15f * t.cells (x, y, 40);
                    break;
                case 11: // sand grain
                    h = 0.5f + 0.25f * t.noise (x, y, 384, 2, 0.6f) + 0.12f * t.noise (x, y, 24, 3);
                    break;
                case 12: // cotton rag: soft and deep
                    h = 0.45f + 0.3f * t.noise (x, y, 12, 7, 0.6f);
                    break;
                case 13: // burlap: coarse, uneven threads
                    // The noise multiplies the threads instead of being added, so their height
                    // varies while the gaps stay at 0.1.
                    h = 0.1f + 0.75f * weave (t, x, y, 48, 0.45f, 0.75f) * (0.8f + 0.2f * t.noise (x, y, 96, 2, 0.5f, 4u));
                    break;
                case 14: // parchment: slow mottling
                    h = 0.5f + 0.3f * t.noise (x, y, 4, 7, 0.6f);
                    break;
                default: // pebbled board
                    // The square root lifts low values more, 0.25 to 0.5, which makes the bumps
                    // fuller.
                    h = 0.15f + 0.65f * std::sqrt (t.cells (x, y, 64)) + 0.1f * t.noise (x, y, 128, 3);
                    break;
            }
            h += 0.25f * fibres.at (x, y);
            // Clamped after rounding and before the cast, since a height outside 0..1 would
            // otherwise wrap around in the byte.
            row[x] = (uint8_t) std::clamp ((int) std::lround (h * 255.0f), 0, 255);
        }
    }
    return out;
}

ContentImage lightPaper (const ContentImage& height, int w)
{
    // A quarter of the tile: the canvas shows papers at half scale or more.
    ContentImage crop (height.width / 2, height.height / 2, 1);
    // Copies one byte per pixel, so the height map must have a single channel.
    for (int y = 0; y < crop.height; ++y)
        std::copy (height.row (y), height.row (y) + crop.width, crop.row (y));
    const auto small = resizeImage (crop, w, w);
    ContentImage out (w, w, 3);
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Neighbours outside the picture repeat the border pixel, so slopes at the edge span
            // one pixel instead of two.
            auto at = [&] (int px, int py) { return (float) small.row (std::clamp (py, 0, w - 1))[std::clamp (px, 0, w - 1)] / 255.0f; };
            const float dx = at (x + 1, y) - at (x - 1, y), dy = at (x, y + 1) - at (x, y - 1);
            // Flat paper gets 0.82. Slopes rising to the right or downwards get darker and falling
            // ones lighter, as if lit from the lower right: a combined slope of 0.1 gives 0.6.
            const float shade = std::clamp (0.82f - 2.2f * (dx + dy), 0.0f, 1.2f);
            const float base[3] = { 238, 232, 218 };
            // The constant keeps the deepest shadow at 18 instead of black. Flat paper gives red
            // 213, while the brightest slopes pass 255 and are clamped.
            for (int c = 0; c < 3; ++c)
                out.row (y)[x * 3 + c] = (uint8_t) std::clamp ((int) std::lround (base[c] * shade + 18.0f), 0, 255);
        }
    return out;
}
} // namespace sx::content
