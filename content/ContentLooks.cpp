/*
 * Turns one RGB colour into another by reading a row of constants and running fixed arithmetic on
 * it. The colour path and the grey path share an S-curve and a fade step but read different
 * tables. The lookup image and the thumbnail both go through the same per-colour function, so a
 * change to its arithmetic shows in both alike. The sample scene is painted separately from plain
 * formulas and seeded noise, and serves as input for the thumbnails. Nothing here keeps state
 * between calls, so the same arguments give the same pixels.
 */
#include "content/ContentLooks.h"

#include "content/ContentNoise.h"

#include <algorithm>
#include <cmath>

namespace sx::content
{
namespace
{
// Values are applied in the order lift and gain, gamma, saturation, contrast, tints, fade. Rows
// are picked by position, so inserting one in the middle renumbers the looks after it, and the
// neutral row has to stay last because neutralLook is colourLooks - 1.
struct Grade
{
    // Lift is the output for input 0 and gain the output for input 1, before gamma. Gamma is used
    // as 1 / gamma, so a value above 1 brightens the middle tones.
    float lift[3], gamma[3], gain[3];
    // Saturation 1 leaves colours alone and 0 would make them grey. The sign of contrast chooses
    // the formula: positive steepens the curve, negative flattens it towards mid grey.
    float saturation, contrast, fade;
    float shadowTint[3], highlightTint[3];
};

// Colour grades: lift, gamma and gain per channel, then saturation, an
// S-curve, a raised black point and split toning.
const Grade grades[colourLooks] = {
    { { 0.02f, 0.01f, 0.0f }, { 1.05f, 1.0f, 0.95f }, { 1.03f, 1.0f, 0.94f }, 1.05f, 0.15f, 0.0f, { 0, 0, 0 }, { 0.03f, 0.015f, 0 } },     // warm print
    { { 0.0f, 0.01f, 0.03f }, { 0.95f, 1.0f, 1.06f }, { 0.94f, 1.0f, 1.05f }, 0.95f, 0.1f, 0.0f, { 0, 0, 0.02f }, { 0, 0, 0 } },        // cool morning
    { { 0.0f, 0.02f, 0.04f }, { 1.0f, 1.0f, 1.0f }, { 1.06f, 1.0f, 0.9f }, 1.15f, 0.25f, 0.0f, { -0.02f, 0.02f, 0.05f }, { 0.05f, 0.02f, -0.03f } }, // teal and amber
    { { 0.06f, 0.05f, 0.04f }, { 1.1f, 1.08f, 1.05f }, { 0.95f, 0.94f, 0.9f }, 0.75f, -0.05f, 0.08f, { 0, 0, 0 }, { 0.02f, 0.01f, -0.02f } }, // faded film
    { { 0.0f, 0.03f, 0.08f }, { 0.85f, 1.1f, 1.2f }, { 1.1f, 1.05f, 0.8f }, 1.2f, 0.35f, 0.0f, { 0, 0, 0 }, { 0, 0, 0 } },                // cross-processed
    { { 0.03f, 0.02f, 0.0f }, { 1.0f, 1.0f, 1.0f }, { 1.0f, 0.97f, 0.88f }, 0.55f, 0.1f, 0.03f, { 0.02f, 0.0f, -0.02f }, { 0.04f, 0.02f, -0.02f } }, // sepia wash
    { { 0.0f, 0.0f, 0.0f }, { 0.95f, 0.95f, 0.95f }, { 1.0f, 1.0f, 1.0f }, 1.3f, 0.45f, 0.0f, { 0, 0, 0 }, { 0, 0, 0 } },                // punchy
    { { 0.04f, 0.06f, 0.05f }, { 1.0f, 1.05f, 1.0f }, { 0.96f, 1.0f, 0.94f }, 0.85f, 0.05f, 0.05f, { 0, 0.02f, 0.01f }, { 0, 0, 0 } },       // green shade
    { { 0.0f, 0.0f, 0.02f }, { 1.1f, 1.05f, 1.0f }, { 1.05f, 0.98f, 0.95f }, 1.1f, 0.2f, 0.0f, { 0.0f, 0.0f, 0.03f }, { 0.04f, 0.01f, 0.0f } },   // golden hour
    { { 0.05f, 0.03f, 0.06f }, { 1.0f, 0.95f, 1.0f }, { 0.98f, 0.92f, 1.0f }, 0.9f, 0.1f, 0.04f, { 0.02f, 0.0f, 0.04f }, { 0.03f, 0.0f, 0.02f } }, // dusk violet
    { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f }, 0.4f, 0.3f, 0.0f, { 0, 0, 0 }, { 0, 0, 0 } },                    // bleach bypass
    { { 0.08f, 0.07f, 0.06f }, { 1.15f, 1.12f, 1.1f }, { 0.9f, 0.9f, 0.88f }, 0.7f, -0.1f, 0.1f, { 0, 0, 0 }, { 0, 0, 0 } },              // matte
    { { 0.0f, 0.02f, 0.0f }, { 0.9f, 1.0f, 1.1f }, { 1.0f, 1.04f, 0.96f }, 1.1f, 0.2f, 0.0f, { 0, 0.03f, 0.02f }, { 0.02f, 0.03f, 0 } },     // slide film
    { { 0.02f, 0.0f, 0.0f }, { 1.05f, 0.95f, 0.95f }, { 1.05f, 0.95f, 0.98f }, 1.0f, 0.15f, 0.02f, { 0.03f, 0, 0.01f }, { 0.02f, 0, 0 } },    // rose
    { { 0.0f, 0.01f, 0.04f }, { 0.92f, 0.97f, 1.1f }, { 0.9f, 0.98f, 1.08f }, 0.8f, 0.25f, 0.0f, { 0, 0, 0.04f }, { 0, 0.01f, 0.02f } },     // night blue
    { { 0.04f, 0.04f, 0.02f }, { 1.05f, 1.05f, 0.95f }, { 1.02f, 1.0f, 0.85f }, 0.9f, 0.1f, 0.06f, { 0.02f, 0.02f, 0 }, { 0.03f, 0.02f, -0.03f } }, // old print
    { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f }, 1.45f, 0.1f, 0.0f, { 0, 0, 0 }, { 0, 0, 0 } },                  // vivid
    { { 0.03f, 0.0f, 0.03f }, { 1.0f, 1.1f, 0.9f }, { 1.0f, 0.9f, 1.05f }, 1.1f, 0.3f, 0.0f, { 0.04f, 0, 0.04f }, { 0, 0.03f, 0 } },        // split magenta
    { { 0.0f, 0.02f, 0.02f }, { 1.0f, 1.0f, 1.0f }, { 0.95f, 1.02f, 1.02f }, 0.9f, 0.4f, 0.0f, { 0, 0.02f, 0.03f }, { 0.02f, 0.01f, 0 } },   // steel
    { { 0.05f, 0.02f, 0.0f }, { 1.1f, 1.0f, 0.9f }, { 1.05f, 0.95f, 0.85f }, 1.0f, 0.2f, 0.04f, { 0.02f, 0.01f, 0 }, { 0.04f, 0.02f, 0 } },   // tobacco
    { { 0.0f, 0.0f, 0.0f }, { 1.1f, 1.1f, 1.1f }, { 1.05f, 1.05f, 1.05f }, 1.0f, -0.15f, 0.05f, { 0, 0, 0 }, { 0, 0, 0 } },             // soft
    { { 0.02f, 0.04f, 0.0f }, { 1.0f, 0.95f, 1.1f }, { 1.02f, 1.0f, 0.9f }, 1.2f, 0.2f, 0.0f, { 0.0f, 0.03f, -0.01f }, { 0.05f, 0.0f, -0.02f } }, // instant
    { { 0.0f, 0.0f, 0.0f }, { 0.9f, 0.9f, 0.9f }, { 1.08f, 1.08f, 1.08f }, 1.0f, 0.5f, 0.0f, { 0, 0, 0 }, { 0, 0, 0 } },                // hard
    { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, { 1.0f, 1.0f, 1.0f }, 1.0f, 0.0f, 0.0f, { 0, 0, 0 }, { 0, 0, 0 } },                   // neutral
};

struct GreyMix
{
    // The three weights of each row add up to 1, so white stays white and greys keep their level
    // before the curve. A new row needs the same sum, or it changes exposure as well as colour
    // response.
    float weight[3], contrast, gamma, fade, tone;
};

// Black-and-white: a filter's channel weights, then contrast and gamma.
const GreyMix greyMixes[greyLooks] = {
    { { 0.30f, 0.59f, 0.11f }, 0.1f, 1.0f, 0.0f, 0 },  // panchromatic
    { { 0.60f, 0.35f, 0.05f }, 0.25f, 1.0f, 0.0f, 0 }, // red filter: dark skies
    { { 0.90f, 0.10f, 0.00f }, 0.4f, 0.95f, 0.0f, 0 }, // deep red
    { { 0.45f, 0.45f, 0.10f }, 0.15f, 1.05f, 0.0f, 0 }, // yellow filter
    { { 0.20f, 0.70f, 0.10f }, 0.1f, 1.0f, 0.0f, 0 },  // green filter: bright foliage
    { { 0.15f, 0.35f, 0.50f }, 0.1f, 1.1f, 0.0f, 0 },  // blue filter: old emulsion
    { { 0.30f, 0.59f, 0.11f }, 0.5f, 0.9f, 0.0f, 0 },  // high contrast
    { { 0.30f, 0.59f, 0.11f }, -0.1f, 1.15f, 0.08f, 0 }, // faded
    { { 0.33f, 0.34f, 0.33f }, 0.3f, 1.0f, 0.0f, 0 },  // flat mix, firm curve
    { { 0.50f, 0.40f, 0.10f }, 0.2f, 1.2f, 0.04f, 0 }, // bright and soft
    { { 0.25f, 0.65f, 0.10f }, 0.35f, 0.85f, 0.0f, 0 }, // dense
    { { 0.40f, 0.50f, 0.10f }, 0.05f, 1.0f, 0.12f, 0 }, // matte
};

inline float sCurve (float v, float amount)
{
    // The cubic leaves 0, 0.5 and 1 where they are, darkens below the middle and brightens above
    // it. For v = 0.25, s is 0.15625, and an amount of 0.4 gives 0.2125. Input must be in 0..1,
    // since the cubic turns back outside that range.
    const float s = v * v * (3.0f - 2.0f * v);
    return v + (s - v) * amount;
}
} // namespace

// Both tables are indexed with clamping, so a bad index gives the first or last look instead of
// reading past the table. Input is read completely before any output is written, so in and out may
// be the same array.
void applyLook (int index, bool grey, const float in[3], float out[3])
{
    // Grey is tested before the neutral index because the two kinds number their looks separately:
    // a grey request with index 23 must clamp to the last grey row, not return the colour
    // unchanged.
    if (grey)
    {
        const auto& m = greyMixes[std::clamp (index, 0, greyLooks - 1)];
        float v = in[0] * m.weight[0] + in[1] * m.weight[1] + in[2] * m.weight[2];
        // The clamp comes first because pow of a negative number with a fractional exponent is not
        // a number.
        v = std::pow (std::clamp (v, 0.0f, 1.0f), 1.0f / m.gamma);
        // Negative contrast moves the value towards 0.5 by that fraction: with -0.1, white goes
        // from 1 to 0.95 and black from 0 to 0.05.
        v = m.contrast >= 0 ? sCurve (v, m.contrast) : v + (0.5f - v) * -m.contrast;
        // Raises black to fade while white stays at 1; with 0.08, an input of 0.5 becomes 0.54.
        v = m.fade + v * (1.0f - m.fade);
        out[0] = out[1] = out[2] = std::clamp (v, 0.0f, 1.0f);
        return;
    }
    // The neutral look copies its input as it stands, without the clamping and rounding that the
    // arithmetic below would bring.
    if (index == neutralLook)
    {
        for (int c = 0; c < 3; ++c)
            out[c] = in[c];
        return;
    }
    const auto& g = grades[std::clamp (index, 0, colourLooks - 1)];
    // The corrected channels are kept aside because the luma below needs the three of them before
    // saturation can change any one.
    float c[3];
    for (int k = 0; k < 3; ++k)
    {
        // A straight line from lift at 0 to gain at 1. The first grade's red has lift 0.02 and
        // gain 1.03, so 0.5 becomes 0.525, and the brightest inputs pass 1 and are cut by the next
        // step.
        float v = g.lift[k] + in[k] * (g.gain[k] - g.lift[k]);
        v = std::pow (std::clamp (v, 0.0f, 1.0f), 1.0f / g.gamma[k]);
        c[k] = v;
    }
    // Rec. 709 luma weights. This value is the grey that saturation moves around, and it also
    // decides how strongly the tints act, so contrast does not shift the tint balance.
    const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    for (int k = 0; k < 3; ++k)
    {
        float v = luma + (c[k] - luma) * g.saturation;
        // Saturation above 1 can push a channel outside 0..1, where the S-curve would bend the
        // wrong way.
        v = std::clamp (v, 0.0f, 1.0f);
        v = g.contrast >= 0 ? sCurve (v, g.contrast) : v + (0.5f - v) * -g.contrast;
        // Squared weights keep each tint near its own end of the scale. At luma 0.5 both act at a
        // quarter of their strength, at 0 only the shadow tint acts, and at 1 only the highlight
        // tint.
        v += g.shadowTint[k] * (1.0f - luma) * (1.0f - luma) + g.highlightTint[k] * luma * luma;
        v = g.fade + v * (1.0f - g.fade);
        // Tints may be negative or lift a bright channel above 1, so the result is clamped again
        // before callers scale it to a byte.
        out[k] = std::clamp (v, 0.0f, 1.0f);
    }
}

ContentImage makeLookupImage (int index, bool grey)
{
    ContentImage out (512, 512, 3);
    for (int k = 0; k < 64; ++k)
        for (int row = 0; row < 64; ++row)
            for (int column = 0; column < 64; ++column)
            {
                // Dividing by 63 rather than 64 makes the first and last steps hit exactly 0 and
                // 1, so pure black and pure white are in the table.
                const float in[3] = { (float) column / 63.0f, (float) row / 63.0f, (float) k / 63.0f };
                float o[3];
                applyLook (index, grey, in, o);
                // Tiles fill an 8 by 8 grid from left to right, then down. Tile k = 10 is in tile
                // row 1 and tile column 2, so its corner is at x = 128, y = 64.
                uint8_t* p = out.row ((k / 8) * 64 + row) + ((k % 8) * 64 + column) * 3;
                for (int c = 0; c < 3; ++c)
                    p[c] = (uint8_t) std::lround (o[c] * 255.0f);
            }
    return out;
}

ContentImage drawSampleScene (int size)
{
    // Each pixel averages 3 x 3 samples, which smooths the hard borders between the shapes.
    const int ss = 3;
    ContentImage out (size, size, 3);
    const float S = (float) size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            float acc[3] = { 0, 0, 0 };
            for (int j = 0; j < ss; ++j)
                for (int i = 0; i < ss; ++i)
                {
                    // Samples sit at 1/6, 1/2 and 5/6 of the pixel. Dividing by the side gives
                    // coordinates in 0..1 with v growing downwards, so the scene keeps its layout
                    // at any size.
                    const float u = ((float) x + (i + 0.5f) / ss) / S, v = ((float) y + (j + 0.5f) / ss) / S;
                    // Painted from back to front: each later shape overwrites the colour of those
                    // before it, so the order of the blocks decides what hides what.
                    float c[3];
                    // Sky: deep blue to pale at the horizon, a warm sun.
                    const float sky = std::clamp (v / 0.55f, 0.0f, 1.0f);
                    c[0] = 0.25f + 0.6f * sky;
                    c[1] = 0.45f + 0.42f * sky;
                    c[2] = 0.85f + 0.1f * sky;
                    // A round glow that falls to about 37% at a distance of 0.05 from its centre.
                    // It is added to the sky and may exceed 1 until the sample is clamped.
                    const float sun = std::exp (-((u - 0.75f) * (u - 0.75f) + (v - 0.22f) * (v - 0.22f)) * 400.0f);
                    c[0] += sun;
                    c[1] += sun * 0.9f;
                    c[2] += sun * 0.6f;
                    // The height of the far ridge depends on u alone, so it is one outline across
                    // the picture; samples below it take the hill colour.
                    const float far = 0.5f + 0.05f * fractalNoise1 (u * 6.0f, 11u, 4);
                    if (v > far)
                    {
                        c[0] = 0.42f; c[1] = 0.52f; c[2] = 0.65f;
                    }
                    const float near = 0.62f + 0.04f * fractalNoise1 (u * 4.0f, 12u, 4);
                    if (v > near)
                    {
                        const float shade = 0.8f + 0.2f * fractalNoise (u * 40.0f, v * 40.0f, 13u, 3);
                        c[0] = 0.25f * shade; c[1] = 0.5f * shade; c[2] = 0.15f * shade;
                        // Flowers: red and yellow dots.
                        const float f = fractalNoise (u * 90.0f, v * 90.0f, 14u, 1);
                        if (f > 0.55f)
                        {
                            c[0] = 0.9f; c[1] = 0.15f; c[2] = 0.12f;
                        }
                        else if (f < -0.6f)
                        {
                            c[0] = 0.95f; c[1] = 0.85f; c[2] = 0.2f;
                        }
                    }
                    // A white house with a red door.
                    if (u > 0.14f && u < 0.38f && v > 0.5f && v < 0.72f)
                    {
                        c[0] = 0.92f; c[1] = 0.9f; c[2] = 0.86f;
                        if (u > 0.23f && u < 0.29f && v > 0.6f)
                        {
                            c[0] = 0.75f; c[1] = 0.1f; c[2] = 0.1f;
                        }
                    }
                    // The roof widens downwards from its tip at v = 0.38. At v = 0.5 its half
                    // width is 0.132, slightly more than the 0.12 of the walls, which leaves small
                    // eaves.
                    if (v > 0.38f && v <= 0.5f && std::fabs (u - 0.26f) < (v - 0.38f) * 1.1f)
                    {
                        c[0] = 0.45f; c[1] = 0.2f; c[2] = 0.15f;
                    }
                    // A face-like skin-toned disc in the corner.
                    const float fd = std::hypot (u - 0.78f, v - 0.8f);
                    if (fd < 0.13f)
                    {
                        // Darkens from full colour at the centre to 0.74 at the rim, giving the
                        // looks a range of skin tones to act on.
                        const float l = 1.0f - fd * 2.0f;
                        c[0] = 0.93f * l; c[1] = 0.72f * l; c[2] = 0.58f * l;
                    }
                    // Clamped per sample, before averaging, so the overbright sun cannot outweigh
                    // the other samples of its pixel.
                    for (int k = 0; k < 3; ++k)
                        acc[k] += std::clamp (c[k], 0.0f, 1.0f);
                }
            for (int k = 0; k < 3; ++k)
                out.row (y)[x * 3 + k] = (uint8_t) std::lround (acc[k] / (ss * ss) * 255.0f);
        }
    return out;
}

ContentImage applyLookToImage (const ContentImage& scene, int index, bool grey)
{
    ContentImage out (scene.width, scene.height, 3);
    // Walks the bytes in threes, so the scene must be RGB without padding between rows. An empty
    // scene skips the loop.
    for (size_t i = 0; i + 2 < scene.pixels.size(); i += 3)
    {
        const float in[3] = { scene.pixels[i] / 255.0f, scene.pixels[i + 1] / 255.0f, scene.pixels[i + 2] / 255.0f };
        float o[3];
        applyLook (index, grey, in, o);
        for (int c = 0; c < 3; ++c)
            out.pixels[i + (size_t) c] = (uint8_t) std::lround (o[c] * 255.0f);
    }
    return out;
}
} // namespace sx::content
