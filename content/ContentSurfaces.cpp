/*
 * Draws two kinds of worn surface as grey images, white where untouched: stained or light-leaked
 * textures, and sheets of scratches, hairs and dust. Both gather darkness first, in a plain float
 * map or a MarkCanvas, then multiply a slowly varying near-white ground by what is left. One
 * generator seeded by the caller feeds the random choices in sequence, so adding, removing or
 * moving a draw changes everything drawn after it. Noise fields take fixed offsets from the same
 * seed instead and don't disturb that sequence.
 */
#include "content/ContentSurfaces.h"

#include "content/ContentNoise.h"

#include <algorithm>
#include <cmath>

namespace sx::content
{
namespace
{
constexpr float twoPi = 6.2831853f;

// A stain: a warped blob with a darker tide line, its inside faintly tinted.
void addStain (std::vector<float>& dark, int S, float cx, float cy, float radius, float strength, bool ring, uint32_t seed)
{
    // The box reaches 1.6 radii because the warp can pull the outline outwards: with noise within
    // -1 to 1, the 1.25 cut-off lies at most 1.55 radii from the centre.
    const int x0 = std::max (0, (int) (cx - radius * 1.6f)), x1 = std::min (S - 1, (int) (cx + radius * 1.6f));
    const int y0 = std::max (0, (int) (cy - radius * 1.6f)), y1 = std::min (S - 1, (int) (cy + radius * 1.6f));
    const float tide = ring ? 0.018f : 0.035f;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
        {
            const float dx = (float) x - cx, dy = (float) y - cy;
            // Noise coordinates are divided by the radius, so large and small stains get equally
            // ragged outlines.
            const float warp = 0.3f * fractalNoise ((float) x / (radius * 0.7f), (float) y / (radius * 0.7f), seed, 5, 0.55f);
            const float rho = std::sqrt (dx * dx + dy * dy) / radius + warp;
            if (rho > 1.25f)
                continue;
            // The angle runs from -pi to pi; scaled by 1.3 and shifted by 7 it stays positive,
            // about 2.9 to 11.1.
            const float angle = std::atan2 (dy, dx);
            // Rings dry unevenly: the line comes and goes around the circle.
            const float presence = ring ? smoothStep (-0.25f, 0.2f, fractalNoise1 (angle * 1.3f + 7.0f, seed + 3u, 3)) : 1.0f;
            // The line peaks at rho = 1 and drops to about 0.37 of that one tide away, which is
            // 0.018 for a ring and 0.035 for a filled stain.
            const float line = std::exp (-((rho - 1.0f) * (rho - 1.0f)) / (tide * tide)) * presence;
            const float inside = rho < 1.0f ? (ring ? 0.12f : 0.35f) * (0.7f + 0.3f * fractalNoise ((float) x / 40.0f, (float) y / 40.0f, seed + 5u, 3)) : 0.0f;
            const float a = strength * std::clamp (line * 0.8f + inside * smoothStep (1.02f, 0.85f, rho), 0.0f, 1.0f);
            float& d = dark[(size_t) y * (size_t) S + (size_t) x];
            // Overlapping stains multiply the light they let through, so 0.5 over 0.5 gives 0.75.
            // The result can't pass 1 and doesn't depend on their order.
            d = 1.0f - (1.0f - d) * (1.0f - a);
        }
}

// The ground's slow unevenness: its finest octave spans dozens of pixels, so
// it is worked out every eighth pixel and interpolated.
class Ground
{
public:
    // Two extra cells give at its right and lower neighbours for the last pixels: with size 100
    // there are 14 cells, and x = 99 reads cells 12 and 13.
    Ground (int size, uint32_t seed, float depth) : cells (size / step + 2), values ((size_t) cells * (size_t) cells)
    {
        const float S = (float) size;
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i)
            {
                const float slow = fractalNoise ((float) (i * step) / (S * 0.25f), (float) (j * step) / (S * 0.25f), seed + 101u, 4, 0.5f);
                // With noise within -1 to 1 the values span 255 - depth to 255, so a depth of 14
                // gives 241 to 255.
                values[(size_t) j * (size_t) cells + (size_t) i] = 255.0f - depth * (0.5f + 0.5f * slow);
            }
    }
    // Bilinear lookup for x and y from 0 to size - 1, without a bounds check. For x = 13 the left
    // cell is 1 and fx is 5 / 8 = 0.625.
    float at (int x, int y) const noexcept
    {
        const int i = x / step, j = y / step;
        const float fx = (float) (x - i * step) / step, fy = (float) (y - j * step) / step;
        const float* r0 = &values[(size_t) j * (size_t) cells + (size_t) i];
        const float* r1 = r0 + cells;
        const float top = r0[0] + (r0[1] - r0[0]) * fx, bottom = r1[0] + (r1[1] - r1[0]) * fx;
        return top + (bottom - top) * fy;
    }

private:
    static constexpr int step = 8;
    // Must stay declared before values, whose size is computed from it during construction.
    int cells;
    std::vector<float> values;
};

// A wandering path: direction drifts by curl each step.
template <typename Segment>
void walkPath (ContentRandom& r, float x, float y, float heading, float length, float step, float curl, Segment&& segment)
{
    // Turn keeps 90 per cent of itself each step, which makes bends smooth rather than jittery and
    // holds it below ten times curl. The callback gets the fraction of the path done, from 0 to
    // below 1. Whole steps are taken, so length 10 with step 4 walks 12.
    float turn = 0.0f;
    for (float done = 0; done < length; done += step)
    {
        turn = turn * 0.9f + r.range (-curl, curl);
        heading += turn;
        const float nx = x + std::cos (heading) * step, ny = y + std::sin (heading) * step;
        segment (x, y, nx, ny, done / length);
        x = nx;
        y = ny;
    }
}
} // namespace

// Variants below 14 are aged paper in seven families, so 3 and 10 share a recipe with different
// random draws if their seeds differ. From 14 on, only light leaks are drawn. Both branches fill
// the same darkness map, which the ground and grain at the end turn into pixels.
ContentImage drawTexture (int variant, uint32_t seed, int size)
{
    const float S = (float) size;
    ContentRandom r (seed);
    std::vector<float> dark ((size_t) size * (size_t) size, 0.0f);
    const bool leak = variant >= 14;
    if (! leak)
    {
        const int family = variant % 7;
        // Stains and rings.
        const int stains = family == 0 ? 3 : family == 1 ? 6 : family == 5 ? 1 : 2 + r.below (3);
        // Positions and radii are shares of S, so the layout scales with the image. Family 5 has a
        // single stain that may grow to 0.3 of the side instead of 0.16.
        for (int i = 0; i < stains; ++i)
            addStain (dark, size, r.range (0.1f, 0.9f) * S, r.range (0.1f, 0.9f) * S, S * r.range (0.05f, family == 5 ? 0.3f : 0.16f),
                      r.range (0.25f, 0.6f), r.next() < 0.55f, seed + 200u + (uint32_t) i);
        // Foxing: clusters of small rust spots.
        MarkCanvas spots (size, size);
        const int clusters = family == 2 || family == 6 ? 10 + r.below (10) : 2 + r.below (4);
        for (int c = 0; c < clusters; ++c)
        {
            const float cx = r.next() * S, cy = r.next() * S, spread = S * r.range (0.01f, 0.06f);
            const int count = 5 + r.below (40);
            for (int k = 0; k < count; ++k)
            {
                // The square root spreads the spots evenly over the cluster's area; a plain random
                // distance would crowd them at the centre.
                const float a = r.next() * twoPi, d = spread * std::sqrt (r.next());
                spots.disc (cx + std::cos (a) * d, cy + std::sin (a) * d, S * r.range (0.0005f, 0.004f), S * r.range (0.0005f, 0.003f), r.range (0.15f, 0.55f));
            }
        }
        // Creases: a fold leaves a dark crack line with a lighter shoulder.
        const int creases = family == 3 || family == 4 ? 1 + r.below (3) : 0;
        for (int c = 0; c < creases; ++c)
        {
            // A fold starts at the top edge heading down, since y grows downwards, or else at the
            // left edge heading right, up to 0.5 radians off straight.
            float x = r.next() * S, y = 0, heading = twoPi * 0.25f + r.range (-0.5f, 0.5f);
            if (r.next() < 0.5f)
            {
                x = 0;
                y = r.next() * S;
                heading = r.range (-0.5f, 0.5f);
            }
            const float width = r.range (0.5f, 1.1f), strength = r.range (0.3f, 0.55f);
            const uint32_t s = seed + 400u + (uint32_t) c;
            // The walk is longer than the side so that a slanted fold still crosses the sheet: at
            // 0.5 radians a straight one needs about 1.14 S. MarkCanvas clips what runs outside.
            walkPath (r, x, y, heading, S * 1.5f, 6.0f, 0.01f, [&] (float ax, float ay, float bx, float by, float t) {
                // The crack comes and goes along the fold; its shoulder stays.
                const float along = 0.6f + 0.4f * fractalNoise1 (t * 40.0f, s, 3);
                spots.segment (ax, ay, bx, by, width, strength * along);
                // Marks keep the darker value, so this faint band shows only where the crack
                // itself is weaker than 0.06.
                spots.segment (ax + 3, ay + 3, bx + 3, by + 3, 3.0f, 0.06f);
            });
        }
        // Grime gathers along some sides only, each with its own reach.
        float grime[4];
        // A zero marks a side without grime, and the loops below skip it.
        for (auto& g : grime)
            g = r.next() < 0.45f ? 0.0f : (family == 4 || family == 6 ? 0.3f : 0.18f) * r.range (0.4f, 1.0f);
        const float edgeReach = S * r.range (0.08f, 0.22f);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const float border[4] = { (float) x, (float) (size - 1 - x), (float) y, (float) (size - 1 - y) };
                // With no grimy side this stays at S, well above the largest possible limit of
                // 0.22 * 1.6 = 0.352 S, so the costly noise is skipped.
                float nearest = S;
                for (int side = 0; side < 4; ++side)
                    if (grime[side] > 0.0f)
                        nearest = std::min (nearest, border[side]);
                float keep = 1.0f;
                if (nearest < edgeReach * 1.6f) // the farthest the reach wanders
                {
                    const float n = fractalNoise ((float) x / (S * 0.06f), (float) y / (S * 0.06f), seed + 7u, 6, 0.55f);
                    const float reach = edgeReach * (1.0f + 0.6f * n);
                    // Sides multiply, so corners get darker: with two sides of 0.2, keep is 0.8 at
                    // one rim and 0.64 where they meet.
                    for (int side = 0; side < 4; ++side)
                        if (grime[side] > 0.0f && border[side] < reach)
                            keep *= 1.0f - grime[side] * (1.0f - smoothStep (0.0f, reach, border[side]));
                }
                // Cutting off the negative half of the noise leaves patches of mottle with
                // untouched paper between them.
                const float mottle = 0.06f * std::max (0.0f, fractalNoise ((float) x / (S * 0.02f), (float) y / (S * 0.02f), seed + 8u, 5, 0.6f));
                float& d = dark[(size_t) y * (size_t) size + (size_t) x];
                // Every layer is combined as light let through. With d = 0.5, keep = 0.8, no
                // mottle and a spot of 0.25, 0.5 * 0.8 * 0.75 = 0.3 remains, so d becomes 0.7. The
                // spots canvas must be finished before this pass.
                d = 1.0f - (1.0f - d) * keep * (1.0f - mottle) * (1.0f - spots.at (x, y));
            }
    }
    else
    {
        // A leak spills from a point beyond a side or corner, in streaky fans.
        const int blooms = 1 + r.below (2);
        for (int b = 0; b < blooms; ++b)
        {
            const float angle = r.next() * twoPi;
            // The source sits 0.75 S from the centre. Straight to the right that is 1.25 S; on a
            // diagonal it is about 1.03 S on both axes, just past the corner.
            const float ox = S * (0.5f + 0.75f * std::cos (angle)), oy = S * (0.5f + 0.75f * std::sin (angle));
            const float reach = S * r.range (0.4f, 0.75f), strength = r.range (0.45f, 0.8f);
            const uint32_t s = seed + 300u + (uint32_t) b;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                {
                    const float dx = (float) x - ox, dy = (float) y - oy;
                    const float dist = std::sqrt (dx * dx + dy * dy);
                    const float a = std::atan2 (dy, dx);
                    // Noise over angle and distance, changing quickly around the source and slowly
                    // away from it, forms streaks that point back to the source.
                    const float fan = 0.5f + 0.5f * fractalNoise (a * 3.0f, dist / (S * 0.6f), s, 4, 0.45f);
                    const float warp = 0.18f * fractalNoise ((float) x / (S * 0.15f), (float) y / (S * 0.15f), s + 1u, 4, 0.5f);
                    // A strong fan value lowers q, which lets its streak reach farther; the warp
                    // breaks up the round outline.
                    const float q = dist / reach + warp - 0.25f * fan;
                    // The falloff is Gaussian: at q = 1 about 0.11 of the peak is left.
                    const float v = strength * std::exp (-q * q * 2.2f) * (0.85f + 0.15f * fan);
                    float& d = dark[(size_t) y * (size_t) size + (size_t) x];
                    d = 1.0f - (1.0f - d) * (1.0f - v);
                }
        }
    }
    ContentImage out (size, size, 1);
    const Ground ground (size, seed, 14.0f);
    for (int y = 0; y < size; ++y)
    {
        uint8_t* row = out.row (y);
        for (int x = 0; x < size; ++x)
        {
            const float grain = 2.5f * gradientNoise ((float) x * 0.7f, (float) y * 0.7f, seed + 9u);
            // Grain is added after the darkening, so it is as strong in stains as on bare paper.
            // It can lift the white ground above 255, hence the clamp below.
            const float v = ground.at (x, y) * (1.0f - dark[(size_t) y * (size_t) size + (size_t) x]) + grain;
            row[x] = (uint8_t) std::clamp ((int) std::lround (v), 0, 255);
        }
    }
    return out;
}

ContentImage drawScratches (int variant, uint32_t seed, int size)
{
    // Widths are in pixels of a 3072 image and shrink with k. At size 1024 a width of 0.6 becomes
    // a radius of 0.2, which MarkCanvas draws as 0.5 at 0.4 of the strength.
    const float S = (float) size, k = S / 3072.0f;
    ContentRandom r (seed);
    // All marks share this canvas and the darkest wins, so crossings don't build up.
    MarkCanvas marks (size, size);
    const int family = variant % 4; // 0 film run, 1 dust and hair, 2 scuffed, 3 mixed
    // Film scratches: near-vertical, long, coming and going along their length.
    const int filmLines = family == 0 ? 8 + r.below (10) : family == 3 ? 3 + r.below (4) : r.below (2);
    for (int i = 0; i < filmLines; ++i)
    {
        float x = r.next() * S;
        const float width = k * r.range (0.4f, 2.2f), strength = r.range (0.35f, 0.95f);
        // About half the lines enter from the top edge; the rest begin somewhere in the upper 60
        // per cent. The loop below stops at the lower edge.
        const float start = r.next() < 0.5f ? 0.0f : r.next() * S * 0.6f, end = start + S * r.range (0.3f, 1.0f);
        const uint32_t s = seed + 500u + (uint32_t) i;
        float drift = 0.0f;
        for (float y = start; y < std::min (end, S); y += 4.0f)
        {
            // Noise moves the line sideways by a pixel or two at full size, in 4 pixel pieces that
            // are each exactly vertical.
            drift = 1.5f * k * fractalNoise1 (y / (S * 0.2f), s, 3);
            const float fade = smoothStep (-0.3f, 0.3f, fractalNoise1 (y / (S * 0.05f), s + 1u, 3));
            marks.segment (x + drift, y, x + drift, y + 4.0f, width, strength * fade);
        }
        x += 0;
    }
    // Long random scratches with a slight bend.
    const int scratches = family == 2 ? 30 + r.below (30) : family == 3 ? 12 + r.below (10) : 4 + r.below (6);
    for (int i = 0; i < scratches; ++i)
    {
        const float width = k * r.range (0.3f, 1.4f), strength = r.range (0.25f, 0.85f);
        walkPath (r, r.next() * S, r.next() * S, r.next() * twoPi, S * r.range (0.05f, 0.6f), 5.0f * k + 1.0f, 0.0015f,
                  [&] (float ax, float ay, float bx, float by, float t) {
                      // The stroke thins towards 40 per cent of its width while the sine fades
                      // both ends: it starts at about 0.06 of the strength, peaks near t = 0.46
                      // and is practically gone from t = 0.93.
                      marks.segment (ax, ay, bx, by, width * (1.0f - 0.6f * t), strength * std::sin (3.14159f * std::min (1.0f, t * 1.05f + 0.02f)));
                  });
    }
    // Scuffs: bundles of short parallel hairlines.
    const int scuffs = family == 2 ? 8 + r.below (6) : 1 + r.below (3);
    for (int i = 0; i < scuffs; ++i)
    {
        const float cx = r.next() * S, cy = r.next() * S, a = r.next() * twoPi, len = S * r.range (0.02f, 0.08f);
        const int lines = 8 + r.below (25);
        for (int j = 0; j < lines; ++j)
        {
            const float off = r.range (-1.0f, 1.0f) * len * 0.4f, along = r.range (-0.5f, 0.5f) * len, l = len * r.range (0.3f, 1.0f);
            // Off shifts a line across the bundle and along shifts it lengthwise. With a = 0 the
            // lines are horizontal, off moves them in y and along in x.
            const float px = cx - std::sin (a) * off + std::cos (a) * along, py = cy + std::cos (a) * off + std::sin (a) * along;
            marks.segment (px, py, px + std::cos (a) * l, py + std::sin (a) * l, k * r.range (0.25f, 0.6f), r.range (0.15f, 0.5f));
        }
    }
    // Fine hairlines everywhere, the faintest scale of wear.
    const int hairlines = 60 + r.below (80);
    for (int i = 0; i < hairlines; ++i)
    {
        const float x = r.next() * S, y = r.next() * S, a = r.next() * twoPi, l = S * r.range (0.01f, 0.12f);
        // Even at full size these radii lie below half a pixel, so they show as fainter lines
        // rather than thinner ones.
        marks.segment (x, y, x + std::cos (a) * l, y + std::sin (a) * l, k * r.range (0.2f, 0.45f), r.range (0.12f, 0.35f));
    }
    // Hairs: short, curly, dark.
    const int hairs = family == 1 ? 25 + r.below (25) : 4 + r.below (8);
    for (int i = 0; i < hairs; ++i)
    {
        const float width = k * r.range (0.6f, 1.6f), strength = r.range (0.6f, 0.95f);
        // The curl is over ten times that of the scratches and the steps are shorter, which bends
        // the path into a hair. Width and strength stay constant to its end.
        walkPath (r, r.next() * S, r.next() * S, r.next() * twoPi, S * r.range (0.01f, 0.07f), 2.0f * k + 0.5f, 0.02f,
                  [&] (float ax, float ay, float bx, float by, float) { marks.segment (ax, ay, bx, by, width, strength); });
    }
    // Dust: irregular specks in several sizes, many small, few large.
    const int dust = (family == 1 ? 1400 : family == 0 ? 500 : 700) + r.below (300);
    for (int i = 0; i < dust; ++i)
    {
        const float cx = r.next() * S, cy = r.next() * S;
        // Multiplying two random numbers favours small specks. The radius runs from 0.5 k towards
        // 8 k; two draws of 0.5 give an exponent of 1 and a radius of k.
        const float radius = k * 0.5f * std::pow (2.0f, r.next() * r.next() * 4.0f);
        const float strength = r.range (0.4f, 1.0f);
        // A speck is a few lobes strung along a random direction: grit, not dots.
        const int lobes = 2 + r.below (4);
        const float a = r.next() * twoPi, stretch = radius * r.range (0.3f, 1.6f);
        for (int j = 0; j < lobes; ++j)
        {
            // Lobes scatter along the speck's direction and less across it, and the next line
            // turns both offsets by a.
            const float along = stretch * r.range (-1.0f, 1.0f), aside = radius * r.range (-0.5f, 0.5f);
            marks.disc (cx + std::cos (a) * along - std::sin (a) * aside, cy + std::sin (a) * along + std::cos (a) * aside,
                        radius * r.range (0.35f, 0.8f), k * 0.5f, strength * r.range (0.8f, 1.0f));
        }
    }
    ContentImage out (size, size, 1);
    // A shallower ground than the textures get, 251 to 255 with noise within -1 to 1, leaves the
    // space between marks almost white.
    const Ground ground (size, seed, 4.0f);
    for (int y = 0; y < size; ++y)
    {
        uint8_t* row = out.row (y);
        for (int x = 0; x < size; ++x)
        {
            const float v = ground.at (x, y) * (1.0f - marks.at (x, y));
            row[x] = (uint8_t) std::clamp ((int) std::lround (v), 0, 255);
        }
    }
    return out;
}
} // namespace sx::content
