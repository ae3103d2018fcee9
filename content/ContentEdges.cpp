/*
 * Draws a square one-channel edge mask in which 255 leaves the picture as it is and 0 cuts it
 * away. drawEdge lets makeProfile choose a rim depth for the positions along each side, tabulates
 * what varies only along a side, then shades the pixels near the border by their signed distance
 * to the rim. The stages share one numbering of sides: 0 left, 1 right, 2 top, 3 bottom, with
 * positions counted from the top or the left. A torn edge gets a last pass, addTornFibres, which
 * reads the finished mask and so has to come after it. The random draws follow from the seed, so
 * adding or reordering one changes the picture for existing seeds.
 */
#include "content/ContentEdges.h"

#include "content/ContentNoise.h"

#include <algorithm>
#include <cmath>

namespace sx::content
{
namespace
{
// Minimum with a rounded crossover: once a and b differ by k or more it is the plain minimum, and
// where they are equal it lies k / 4 below. With k = 20, (10, 10) gives 5 and (10, 40) gives 10. k
// must be above zero, as it is a divisor.
inline float smoothMin (float a, float b, float k) noexcept
{
    const float h = std::max (k - std::fabs (a - b), 0.0f) / k;
    return std::min (a, b) - h * h * k * 0.25f;
}

// One side's rim, measured in pixels inwards from the image border.
struct SideProfile
{
    std::vector<float> boundary; // rim depth at each position along the side
    // Differs from side to side and also seeds the noise drawEdge lays along this side.
    uint32_t seed;
};

// Rim depth along one side: a slow wander, a middle scale and fine teeth.
SideProfile makeProfile (EdgeKind kind, int variant, uint32_t seed, int side, float S, float base)
{
    SideProfile p;
    // Sides are seeded 7919 apart, so the four rims don't repeat one another.
    p.seed = seed + (uint32_t) side * 7919u;
    p.boundary.resize ((size_t) S);
    ContentRandom r (p.seed);
    // One draw per side lets the rims differ in mean depth: a base of 50 px becomes 40 to 60.
    const float sideBase = base * r.range (0.8f, 1.2f);
    // A 0 or 1 multiplier for the filing term below. Both parts of that term are zero or more and
    // are subtracted, so filing can only move the rim outwards.
    const float filed = kind == EdgeKind::filmFrame && (variant == 2 || variant == 3) ? 1.0f : 0.0f;
    for (int t = 0; t < (int) S; ++t)
    {
        const float u = (float) t;
        float e = sideBase;
        switch (kind)
        {
            case EdgeKind::torn:
                e += S * 0.020f * fractalNoise1 (u / (S * 0.30f), p.seed, 5, 0.55f);
                e += S * 0.0035f * fractalNoise1 (u / (S * 0.015f), p.seed + 11u, 4, 0.6f);
                // The teeth have a period of 6 pixels whatever the size, while the two coarser
                // terms stretch with S.
                e += S * 0.0012f * fractalNoise1 (u / 6.0f, p.seed + 12u, 2, 0.5f);
                break;
            case EdgeKind::burnt:
                e += S * 0.028f * fractalNoise1 (u / (S * 0.22f), p.seed, 4, 0.55f);
                e += S * 0.012f * std::fabs (fractalNoise1 (u / (S * 0.05f), p.seed + 21u, 3, 0.5f));
                e += S * 0.002f * fractalNoise1 (u / (S * 0.006f), p.seed + 22u, 3, 0.5f);
                break;
            case EdgeKind::brushed:
                e += S * 0.010f * fractalNoise1 (u / (S * 0.35f), p.seed, 3, 0.5f);
                e += S * 0.004f * fractalNoise1 (u / (S * 0.04f), p.seed + 31u, 3, 0.5f);
                break;
            case EdgeKind::filmFrame:
                e += 0.6f * fractalNoise1 (u / (S * 0.1f), p.seed, 2, 0.5f);
                // A filed-out carrier leaves outward notches and a ragged line.
                e -= filed * (S * 0.0045f * std::max (0.0f, fractalNoise1 (u / (S * 0.03f), p.seed + 41u, 4, 0.6f))
                              + 3.0f * std::fabs (fractalNoise1 (u / 9.0f, p.seed + 42u, 3, 0.6f)));
                break;
        }
        // The clamp keeps the rim inside the image and holds back its depth: at size 1000 it stays
        // within 20 to 120 px. drawEdge relies on the upper bound, since with its band of 0.06 S
        // added the rims of opposite sides still don't meet.
        p.boundary[(size_t) t] = std::clamp (e, S * 0.02f, S * 0.12f);
    }
    return p;
}
// Loose fibres pulled out of the tear: curved, pale, of many lengths, leaving
// the rim at any angle.
void addTornFibres (ContentImage& out, const SideProfile* sides, uint32_t seed)
{
    const int size = out.width;
    const float S = (float) size;
    MarkCanvas fibres (size, size);
    ContentRandom r (seed + 77u);
    for (int side = 0; side < 4; ++side)
    {
        // Attempts, not fibres: size 1000 makes 1600 per side, and those that start on cut paper
        // are dropped below.
        const int count = (int) (S * 1.6f);
        for (int i = 0; i < count; ++i)
        {
            const int t = r.below (size);
            const float e = sides[side].boundary[(size_t) t];
            float depth = e + r.range (-1.0f, S * 0.003f);
            // Depth grows inwards and a step adds cos (heading) to it, so pi points straight out
            // of the picture.
            float heading = 3.14159f + r.range (-0.9f, 0.9f); // outwards, in (along, depth) terms
            // The exponent spreads lengths evenly by ratio, which favours short fibres: at size
            // 1000 they run from about 1.4 to 14 px.
            const float length = S * 0.004f * std::pow (2.0f, r.range (-1.5f, 1.8f));
            const float width = r.range (0.35f, 0.9f), strength = r.range (0.45f, 0.95f);
            float along = (float) t, turn = 0.0f;
            {
                // Only from paper that is there: not from a corner's cut-away.
                const float d0 = depth + 2.0f;
                // Turns (along, depth) into pixel coordinates, two pixels further in than the
                // root, where the paper should be nearly untouched. The test reads the mask before
                // any fibre is merged, so fibres can't take root on one another.
                const int px = (int) (side == 0 ? d0 : side == 1 ? S - 1 - d0 : along);
                const int py = (int) (side == 0 || side == 1 ? along : side == 2 ? d0 : S - 1 - d0);
                if (px < 0 || py < 0 || px >= size || py >= size || out.row (py)[px] < 200)
                    continue;
            }
            // Walks in steps of 2 px. The turn carries over from step to step with a decay of
            // 0.85, which bends the fibre smoothly instead of jittering it, and the width shrinks
            // towards half at the tip.
            for (float done = 0; done < length; done += 2.0f)
            {
                turn = turn * 0.85f + r.range (-0.12f, 0.12f);
                heading += turn;
                const float na = along + std::sin (heading) * 2.0f, nd = depth + std::cos (heading) * 2.0f;
                auto point = [&] (float a, float d, float& px, float& py) {
                    px = side == 0 ? d : side == 1 ? S - 1 - d : a;
                    py = side == 0 || side == 1 ? a : side == 2 ? d : S - 1 - d;
                };
                float ax, ay, bx, by;
                point (along, depth, ax, ay);
                point (na, nd, bx, by);
                fibres.segment (ax, ay, bx, by, width * (1.0f - 0.5f * done / length), strength);
                along = na;
                depth = nd;
            }
        }
    }
    // Fibres are merged by maximum, so they can lighten cut or veiled pixels but never darken the
    // picture.
    for (int y = 0; y < size; ++y)
    {
        uint8_t* row = out.row (y);
        for (int x = 0; x < size; ++x)
        {
            const float f = fibres.at (x, y);
            if (f > 0.0f)
                row[x] = (uint8_t) std::max ((int) row[x], (int) std::lround (f * 235.0f));
        }
    }
}
} // namespace

// size must be positive: the profiles need at least one entry for max_element, and the corner
// radius is used as a divisor.
ContentImage drawEdge (EdgeKind kind, int variant, uint32_t seed, int size)
{
    const float S = (float) size;
    ContentRandom r (seed);
    // This draw is spent for film frames too, although they replace its result; skipping it would
    // shift their later draws.
    float base = S * r.range (0.035f, 0.07f);
    if (kind == EdgeKind::filmFrame)
        base = S * r.range (0.04f, 0.065f);
    SideProfile sides[4];
    float deepest = 0;
    for (int s = 0; s < 4; ++s)
    {
        sides[s] = makeProfile (kind, variant, seed, s, S, base);
        deepest = std::max (deepest, *std::max_element (sides[s].boundary.begin(), sides[s].boundary.end()));
    }
    // Passed to smoothMin as k, so it sets how far from a corner the two rims begin to blend.
    const float corner = kind == EdgeKind::filmFrame ? S * r.range (0.004f, 0.014f) : S * r.range (0.01f, 0.03f);
    // Burnt edges reach furthest, to twice the char width, which is 0.06 S when its noise is at 1.
    // Widening an effect beyond that means widening this too, or the skipped middle will cut it
    // off.
    const float band = S * 0.06f; // beyond the boundary plus this, nothing changes
    // Only the low ten bits are kept, so the offset stays small enough for a float to hold the
    // fractions added to it.
    const float shearSeed = (float) (seed & 1023u);
    const bool perforated = kind == EdgeKind::filmFrame && (variant == 4 || variant == 5);
    const bool lightStruck = kind == EdgeKind::filmFrame && (variant == 6 || variant == 7);
    const float holePitch = S * 0.05f, holeW = S * 0.022f, holeH = S * 0.014f;
    const int limit = (int) std::ceil (deepest + band);

    // What varies only along a side is worked out once per position.
    const float zone = S * 0.022f, strokeLength = S * 0.22f;
    // The meaning of these tables depends on the kind. Torn: A is the width of the pale core, B
    // the width of the fringe outside the rim, C the lean of the fibres. Burnt: A is the char
    // width. Film: A is the width of the light-struck halo. Only brushed sizes the stroke tables,
    // so the other kinds must not index them.
    std::vector<float> alongA[4], alongB[4], alongC[4], strokeShift[4][2];
    std::vector<uint32_t> strokeSeed[4][2];
    for (int side = 0; side < 4; ++side)
    {
        const uint32_t ns = sides[side].seed;
        for (auto* v : { &alongA[side], &alongB[side], &alongC[side] })
            v->resize ((size_t) size);
        for (int i = 0; i < size; ++i)
        {
            // Must stay the same as t in the pixel loop, because the brushed case rebuilds its
            // stroke position from it there.
            const float t = (float) i + (float) side * 1000.0f;
            switch (kind)
            {
                case EdgeKind::torn:
                    alongA[side][(size_t) i] = S * 0.006f * (0.6f + 0.8f * (0.5f + 0.5f * fractalNoise1 (t / (S * 0.05f), ns + 5u, 2)));
                    alongB[side][(size_t) i] = S * 0.003f * (0.4f + (0.5f + 0.5f * fractalNoise1 (t / (S * 0.03f), ns + 6u, 2)));
                    alongC[side][(size_t) i] = 0.8f * fractalNoise1 (t / (S * 0.08f) + shearSeed, ns + 7u, 2);
                    break;
                case EdgeKind::burnt:
                    alongA[side][(size_t) i] = S * (0.012f + 0.018f * (0.5f + 0.5f * fractalNoise1 (t / (S * 0.15f), ns + 5u, 2)));
                    break;
                case EdgeKind::filmFrame:
                    alongA[side][(size_t) i] = S * 0.012f * (0.6f + 0.4f * fractalNoise1 (t / (S * 0.1f), ns + 71u, 3));
                    break;
                case EdgeKind::brushed:
                    for (int layer = 0; layer < 2; ++layer)
                    {
                        strokeShift[side][layer].resize ((size_t) size);
                        strokeSeed[side][layer].resize ((size_t) size);
                        // The second layer is shifted by half a stroke, so the middles of its
                        // strokes lie over the gaps where the first layer's strokes end.
                        const float a = t + (float) layer * strokeLength * 0.5f + (float) (ns & 255u);
                        const float k = std::floor (a / strokeLength), f = a / strokeLength - k;
                        const uint32_t ks = hash2 ((int) k, layer, ns);
                        // Shared by the whole stroke, up to 0.45 zone either way, since ks depends
                        // only on the stroke's number, layer and side.
                        const float reach = zone * (unitFromBits (ks) - 0.5f) * 0.9f;
                        const float taper = smoothStep (0.0f, 0.2f, f) * smoothStep (1.0f, 0.8f, f);
                        const float load = fractalNoise1 (a / (S * 0.02f), ks + 1u, 3, 0.5f);
                        // A positive shift keeps more picture, a negative one cuts deeper. At a
                        // stroke's ends taper is 0 and the full 1.4 zone is taken off; over its
                        // middle nothing is.
                        strokeShift[side][layer][(size_t) i] = reach + zone * 0.3f * load - zone * 1.4f * (1.0f - taper);
                        strokeSeed[side][layer][(size_t) i] = ks;
                    }
                    break;
            }
        }
    }

    // Starts at 255 because the middle skipped below is never written.
    ContentImage out (size, size, 1, 255);
    for (int y = 0; y < size; ++y)
    {
        uint8_t* row = out.row (y);
        const bool rowInside = y > limit && y < size - 1 - limit;
        for (int x = 0; x < size; ++x)
        {
            if (rowInside && x > limit && x < size - 1 - limit)
            {
                // The loop's own increment follows, so the next x is the first column of the right
                // rim: with size 1000 and limit 130, x becomes 868 and then 869.
                x = size - 2 - limit; // jump to the right rim
                continue;
            }
            const float depth[4] = { (float) x, S - 1 - (float) x, (float) y, S - 1 - (float) y };
            const int along[4] = { y, y, x, x };
            // Signed distance to each rim, positive on the picture's side. n becomes the nearest
            // side and m the second nearest, which matters only near corners.
            float D[4];
            int n = 0;
            for (int s = 0; s < 4; ++s)
            {
                D[s] = depth[s] - sides[s].boundary[(size_t) along[s]];
                if (D[s] < D[n])
                    n = s;
            }
            // Has to start on a side other than n, or the search could never replace it.
            int m = n == 0 ? 1 : 0;
            for (int s = 0; s < 4; ++s)
                if (s != n && D[s] < D[m])
                    m = s;
            // Blending the two distances lowers d where rims meet, which rounds the corner by
            // cutting more away.
            const float d = smoothMin (D[n], D[m], corner);
            const float t = (float) along[n] + (float) n * 1000.0f;
            const uint32_t ns = sides[n].seed;
            float v = 255.0f;
            switch (kind)
            {
                case EdgeKind::torn:
                {
                    const float core = alongA[n][(size_t) along[n]], fringe = alongB[n][(size_t) along[n]];
                    if (d >= core)
                        break;
                    // Fibres lean as the tear wandered: shear the noise frame.
                    const float lean = alongC[n][(size_t) along[n]];
                    const float ft = t + d * lean;
                    const float f1 = fractalNoise (ft / 1.7f, d / 9.0f, ns + 8u, 3, 0.5f);
                    const float f2 = fractalNoise (ft / 2.6f, d / 30.0f, ns + 9u, 2, 0.5f);
                    const float fibre = std::max (std::fabs (f1), 0.7f * std::fabs (f2));
                    if (d >= 0.0f)
                    {
                        // The split paper's light fibrous core veils the picture.
                        const float q = 1.0f - d / core;
                        const float veil = 0.55f + 0.45f * smoothStep (0.1f, 0.6f, fibre);
                        v = 255.0f - 150.0f * q * q * veil;
                        v *= std::clamp (d + 0.5f, 0.0f, 1.0f) * 0.35f + 0.65f;
                    }
                    else if (d > -fringe)
                    {
                        const float q = -d / fringe;
                        // Strong fibre noise keeps a strand, weak noise cuts it, and both
                        // thresholds drop with q so strands thin out outwards. For fibre 0.2 the
                        // tested value is 0.64: partly kept at the rim, where the range is 0.55 to
                        // 0.75, but gone halfway out, where it ends at 0.6.
                        const float density = smoothStep (0.55f - 0.35f * q, 0.75f - 0.3f * q, 1.0f - fibre * 1.8f);
                        v = 170.0f * (1.0f - density) * (1.0f - q * q);
                        v = std::max (0.0f, v);
                    }
                    else
                        v = 0.0f;
                    break;
                }
                case EdgeKind::burnt:
                {
                    const float charWidth = alongA[n][(size_t) along[n]];
                    if (d >= charWidth * 2.0f)
                        break;
                    // Far enough out that the line noise of about 0.004 S can't bring the pixel
                    // back, so the costlier noise is skipped.
                    if (d < -S * 0.006f)
                    {
                        v = 0.0f;
                        break;
                    }
                    // The burnt line is flaky in two dimensions, not just along the rim.
                    const float line = d + S * 0.004f * fractalNoise ((float) x / (S * 0.005f), (float) y / (S * 0.005f), seed + 53u, 3, 0.55f);
                    if (line < 0.0f)
                    {
                        v = 0.0f;
                        break;
                    }
                    const float mottle = fractalNoise ((float) x / (S * 0.012f), (float) y / (S * 0.012f), seed + 51u, 5, 0.55f);
                    // Depth in char widths, displaced by the mottle so that the char's inner
                    // border wanders.
                    const float q = line / charWidth + 0.3f * mottle;
                    const float charEdge = 0.28f + 0.12f * mottle;
                    if (q < charEdge)
                        v = 28.0f + 36.0f * (0.5f + 0.5f * mottle); // the charred band, nearly cut
                    else
                    {
                        const float rise = 1.0f - smoothStep (charEdge, 2.0f, q);
                        // Runs from 80 beside the char to 255 at q = 2.
                        v = 255.0f - 175.0f * std::pow (rise, 1.8f); // scorched, paling inwards
                    }
                    // Burnt-through holes close to the rim.
                    const float holes = fractalNoise ((float) x / (S * 0.007f), (float) y / (S * 0.007f), seed + 52u, 3, 0.5f);
                    // Holes open where the noise passes 0.30 to 0.36, and are faded out between
                    // 0.3 and 0.9 char widths so that none appear in the scorched paper further
                    // in.
                    const float holeEdge = smoothStep (0.30f, 0.36f, holes) * (1.0f - smoothStep (0.3f, 0.9f, line / charWidth));
                    v *= 1.0f - holeEdge;
                    v *= std::clamp (line + 0.5f, 0.0f, 1.0f);
                    break;
                }
                case EdgeKind::brushed:
                {
                    if (d >= zone * 1.2f)
                        break;
                    if (d < -zone * 1.2f)
                    {
                        v = 0.0f;
                        break;
                    }
                    // Two overlapping runs of strokes along the rim; each stroke
                    // has its own reach, bristle tracks parallel to the rim and
                    // ends where the paint runs out.
                    const float fleck = fractalNoise ((float) x / 2.5f, (float) y / 2.5f, seed + 63u, 2, 0.5f);
                    float cover = 0.0f;
                    for (int layer = 0; layer < 2; ++layer)
                    {
                        // The same formula as in the table above; if they differ, the bristle
                        // tracks no longer line up with their strokes.
                        const float a = t + (float) layer * strokeLength * 0.5f + (float) (ns & 255u);
                        const float streak = fractalNoise (a / (S * 0.05f), d / 2.2f, strokeSeed[n][layer][(size_t) along[n]], 3, 0.55f);
                        const float c = (d + strokeShift[n][layer][(size_t) along[n]] + zone * 0.85f * streak + zone * 0.12f * fleck) / zone;
                        // The maximum keeps a pixel that either layer keeps, so paint is cut only
                        // where both fall short. The soft step spans 0.2 zone, about 4 px at size
                        // 1000.
                        cover = std::max (cover, smoothStep (-0.1f, 0.1f, c));
                    }
                    v = 255.0f * cover;
                    break;
                }
                case EdgeKind::filmFrame:
                {
                    if (d >= S * 0.02f)
                        break;
                    // A nearly hard edge, 1.25 px wide and centred on the rim.
                    v = 255.0f * std::clamp (d * 0.8f + 0.5f, 0.0f, 1.0f);
                    if (lightStruck)
                    {
                        // At most 0.012 S for noise up to 1, so the darkening has ended before the
                        // early exit at 0.02 S.
                        const float halo = alongA[n][(size_t) along[n]];
                        v *= 0.55f + 0.45f * smoothStep (0.0f, halo, d);
                    }
                    // Only the top and bottom borders have holes, and only outside the rim.
                    if (perforated && d < 0.0f && (n == 2 || n == 3))
                    {
                        // Perforations in the rebate, halfway out.
                        const float centre = sides[n].boundary[(size_t) along[n]] * 0.5f;
                        const float py = depth[n] - centre;
                        // Distance to the nearest hole's centre along the row. At size 1000 the
                        // pitch is 50, which puts centres at x = 12.5, 62.5 and so on.
                        const float px = std::fmod ((float) x + holePitch * 0.25f, holePitch) - holePitch * 0.5f;
                        // Distance past a box inset by 3 px, which gives the hole corners of
                        // radius 3; the 3.5 below places a one-pixel soft edge around that radius.
                        const float qx = std::max (std::fabs (px) - holeW * 0.5f + 3.0f, 0.0f), qy = std::max (std::fabs (py) - holeH * 0.5f + 3.0f, 0.0f);
                        const float hole = std::clamp (3.5f - std::sqrt (qx * qx + qy * qy), 0.0f, 1.0f);
                        // The maximum opens the hole to 255 in the dark border without dimming
                        // what is already lighter.
                        v = std::max (v, 255.0f * hole);
                    }
                    break;
                }
            }
            row[x] = (uint8_t) std::clamp ((int) std::lround (v), 0, 255);
        }
    }
    if (kind == EdgeKind::torn)
        addTornFibres (out, sides, seed);
    return out;
}
} // namespace sx::content
