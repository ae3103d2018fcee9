/*
 * Works out one point of an easing curve: for the named curves easeValue turns elapsed time t into
 * a value that is b at t = 0 and b + c at t = d, and bounce supplies the shape behind the three
 * bounce cases. Nothing is kept between calls, so the result depends on the arguments alone.
 * Neither t nor d is checked: the caller must pass a non-zero d and keep t within 0 to d.
 */
#include "ui/kit/animation/Easing.h"
#include <cmath>

namespace
{
constexpr float pi = 3.14159265358979323846f;

// Four parabolas of equal steepness, each shifted so that its lowest point lies mid-hop, at
// heights 0, 0.75, 0.9375 and 0.984375. Neighbours meet at 1, so the curve has no jumps. For x =
// 0.5 the second applies: x becomes about -0.045 and the result is 0.765625.
float bounce (float x)
{
    if (x < 1.0f / 2.75f)
        return 7.5625f * x * x;

    if (x < 2.0f / 2.75f)
    {
        x -= 1.5f / 2.75f;
        return 7.5625f * x * x + 0.75f;
    }

    if ((double) x < 2.5 / 2.75)
    {
        x -= 2.25f / 2.75f;
        return 7.5625f * x * x + 0.9375f;
    }

    x -= 2.625f / 2.75f;
    return 7.5625f * x * x + 0.984375f;
}
} // namespace

float easeValue (int easingType, float t, float b, float c, float d)
{
    // p runs from 0 to 1 over the whole duration and q from 0 to 2, so the InOut curves change
    // halves at q = 1.
    const float p = t / d;
    const float q = t / (d / 2.0f);

    switch (easingType)
    {
        case sineIn:    return b + c - c * std::cos (p * pi / 2.0f);
        case sineOut:   return b + c * std::sin (p * pi / 2.0f);
        case sineInOut: return b - (c / 2.0f) * (std::cos (pi * t / d) - 1.0f);

        case quadIn:    return b + c * p * p;
        case quadOut:   return b - c * p * (p - 2.0f);
        case quadInOut:
            if (q < 1.0f)
                return b + (c / 2.0f) * q * q;
            return b - (c / 2.0f) * ((q - 1.0f) * (q - 3.0f) - 1.0f);

        // Beyond t = d the value under the root turns negative and the result is NaN.
        case circIn:    return b - c * (std::sqrt (1.0f - p * p) - 1.0f);
        case circOut:   return b + c * std::sqrt (1.0f - (p - 1.0f) * (p - 1.0f));
        case circInOut:
            if (q < 1.0f)
                return b - (c / 2.0f) * (std::sqrt (1.0f - q * q) - 1.0f);
            return b + (c / 2.0f) * (std::sqrt (1.0f - (q - 2.0f) * (q - 2.0f)) + 1.0f);

        // Falls below b before it rises: at p = 0.5 the factor is about -0.088. backOut mirrors
        // this and passes b + c by as much.
        case backIn:    return b + c * p * p * (2.70158f * p - 1.70158f);
        case backOut:
        {
            const float u = p - 1.0f;
            return b + c * (u * u * (2.70158f * u + 1.70158f) + 1.0f);
        }
        case backInOut:
            if (q < 1.0f)
                return b + (c / 2.0f) * q * q * (3.5949095f * q - 2.5949095f);
            else
            {
                const float u = q - 2.0f;
                return b + (c / 2.0f) * (u * u * (3.5949095f * u + 2.5949095f) + 2.0f);
            }

        case elasticIn:
        {
            // The formula alone would start slightly off, at b - c / 2048.
            if (t == 0.0f) return b;
            if (p == 1.0f) return b + c;
            const float period = 0.3f * d;
            const float s = period / 4.0f;
            const float u = p - 1.0f;
            return b - c * (float) std::pow (2.0, 10.0 * (double) u) * std::sin ((u * d - s) * 2.0f * pi / period);
        }
        case elasticOut:
        {
            if (t == 0.0f) return b;
            if (p == 1.0f) return b + c;
            const float period = 0.3f * d;
            const float s = period / 4.0f;
            // This curve adds its terms in double precision.
            return (float) ((double) b + (double) c
                            + (double) c * std::pow (2.0, -10.0 * (double) p)
                                  * (double) std::sin ((p * d - s) * 2.0f * pi / period));
        }
        case elasticInOut:
        {
            if (t == 0.0f) return b;
            if (q == 2.0f) return b + c;
            const float period = 0.45f * d;
            const float s = period / 4.0f;
            // At q = 1 wave is -1, so both halves give b + c / 2 there.
            const float u = q - 1.0f;
            const float wave = std::sin ((u * d - s) * 2.0f * pi / period);
            if (q < 1.0f)
                return b - 0.5f * c * (float) std::pow (2.0, 10.0 * (double) u) * wave;
            return b + c + 0.5f * c * (float) std::pow (2.0, -10.0 * (double) u) * wave;
        }

        // bounceOut run backwards and upside down, so the small hops come first.
        case bounceIn:  return b + c - c * bounce ((d - t) / d);
        case bounceOut: return b + c * bounce (p);
        case bounceInOut:
            if (t < d / 2.0f)
                return b + 0.5f * (c - c * bounce ((d - 2.0f * t) / d));
            return b + 0.5f * c * bounce ((2.0f * t - d) / d) + 0.5f * c;

        default:
            return 0.0f;
    }
}
