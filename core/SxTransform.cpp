/*
 * Derives a rotated rectangle's corners and the coefficients that map document positions into its
 * unit square, and runs that mapping for one position or a row. updateCorners has to run after a
 * change of centre, size or orientation, because the mapping functions read only derived fields.
 * placementRowToLocal starts with the widest vector form the processor has and finishes with
 * placementToLocal; the stages have to agree to the byte, so a change to the arithmetic belongs in
 * each of them. placementFromLocal goes the other way, from the corners alone.
 */
#include "core/SxTransform.h"

#include "core/SxCpu.h"
#include "core/SxTransformAvx2.h"
#include "core/SxTransformAvx512.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
inline bool finite (float v) noexcept { return std::isfinite (v); }
// With y growing downwards, this is positive for b below a rightward a, so a point below the top
// edge of an unturned rectangle gets a positive t.
inline float cross (SxPoint a, SxPoint b) noexcept { return a.x * b.y - a.y * b.x; }
inline float dot (SxPoint a, SxPoint b) noexcept { return a.x * b.x + a.y * b.y; }
inline SxPoint sub (SxPoint a, SxPoint b) noexcept { return { a.x - b.x, a.y - b.y }; }
} // namespace

void SxTransform::updateCorners()
{
    const float w = size.width, h = size.height;
    const bool inputsFinite = finite (center.x) && finite (center.y) && finite (w) && finite (h)
                              && std::isfinite (orientation);

    if (inputsFinite)
    {
        const double s = std::sin (orientation), c = std::cos (orientation);
        // (ex, ey) runs from the centre to the middle of the top edge, and (hx, hy) is half that
        // edge. Centre (50, 50), size 100 by 40 and no rotation give corners (0, 30), (0, 70),
        // (100, 30) and (100, 70).
        const float ex = (float) (-(h / 2.0) * s), ey = (float) (-(h / 2.0) * c);
        const float hx = (float) ((w / 2.0) * c), hy = (float) (-(w / 2.0) * s);
        corners[0] = { center.x + ex - hx, center.y + ey - hy };
        corners[1] = { center.x - ex - hx, center.y - ey - hy };
        corners[2] = { center.x + ex + hx, center.y + ey + hy };
        corners[3] = { center.x - ex + hx, center.y - ey + hy };
    }
    else
    {
        // Garbage from a stored file: collapse onto a finite centre.
        const SxPoint p { finite (center.x) ? center.x : 0.0f, finite (center.y) ? center.y : 0.0f };
        for (auto& corner : corners)
            corner = p;
    }

    origin = corners[0];
    const SxPoint D = sub (corners[2], corners[0]);
    const double len = std::sqrt ((double) D.x * D.x + (double) D.y * D.y);
    invW = (float) (1.0 / len);
    axisU = { D.x * invW, D.y * invW };
    const SxPoint V1 = sub (corners[1], corners[0]);
    const SxPoint V3 = sub (corners[3], corners[0]);
    // For corners 1 and 3, a is the distance along the top edge and b the distance across it, in
    // units of that edge's length. The 100 by 40 case has a1 = 0, b1 = 0.4, a3 = 1 and b3 = 0.4.
    const float a1 = dot (V1, axisU) * invW, b1 = cross (axisU, V1) * invW;
    const float a3 = dot (V3, axisU) * invW, b3 = cross (axisU, V3) * invW;
    // k0 takes out the slant of the left edge so that corner 1 lands on s = 0, and invB scales t
    // to 1 there. G is t at corner 3. For a rectangle k1 and k2 come to 0, up to rounding, and the
    // divisors of the mapping to 1.
    k0 = -a1;
    const float G = b3 / b1;
    k1 = ((a3 - a1 * G) - 1.0f) / G;
    k2 = G - 1.0f;
    invB = (1.0f / b1) * invW;

    // The divisions above may have run on zeros and left infinities or NaN, which are caught here.
    // The negated test of len also holds for NaN.
    degenerate = ! inputsFinite || ! (len > 0.0) || ! finite (invW) || b1 == 0.0f || G == 0.0f
                 || ! finite (k0) || ! finite (k1) || ! finite (k2) || ! finite (invB)
                 || ! finite (axisU.x) || ! finite (axisU.y);
    if (degenerate)
    {
        // Zero size: keep the derived fields finite; placementToLocal reports
        // every position as outside.
        k0 = k1 = k2 = 0.0f;
        invW = invB = 0.0f;
        axisU = { 1.0f, 0.0f };
    }
}

void SxTransform::rescale (SxSize to, SxSize from, int kind)
{
    float fx, fy;
    // A refused kind or a false from scaleFactorsBetweenSizes returns before fx and fy are read,
    // leaving centre and size alone.
    if (kind < 1 || kind > 4 || ! scaleFactorsBetweenSizes (to, from, kind, fx, fy))
        return;
    scalePointBetweenSizes (center, to, from, kind);
    size.width *= fx;
    size.height *= fy;
}

void placementToLocal (const SxTransform& t, float& x, float& y) noexcept
{
    if (t.degenerate)
    {
        x = y = -1.0f;
        return;
    }
    const SxPoint d { x - t.origin.x, y - t.origin.y };
    // In the 100 by 40 case (75, 60) lies (75, 30) from the origin, so s = 75 * 0.01 = 0.75 and t
    // = 30 * 0.025 = 0.75. Both quotients below need s after its k0 correction.
    float s = dot (d, t.axisU) * t.invW;
    const float tt = cross (t.axisU, d) * t.invB;
    s = s + t.k0 * tt;
    const double u = (double) s / ((double) tt * t.k1 + 1.0);
    const double v = (double) tt / ((double) s * t.k2 + 1.0);
    x = std::isfinite (u) ? (float) u : -1.0f;
    y = std::isfinite (v) ? (float) v : -1.0f;
}

void placementRowToLocal (const SxTransform& t, int x0, int y, int count, float* u, float* v) noexcept
{
    // i carries the count of finished pixels from stage to stage. With AVX2 a row of 15 goes as 8
    // there, 4 in the SSE2 loop and 3 singly; the AVX-512 form leaves nothing over. A degenerate
    // transform goes straight to the last loop, which writes -1.
    int i = 0;
    if (! t.degenerate && sx::cpuHasAvx512Vbmi())
        i = sx::detail::placementRowToLocalAvx512 (t, x0, y, count, u, v);
    else if (! t.degenerate && sx::cpuHasAvx2())
        i = sx::detail::placementRowToLocalAvx2 (t, x0, y, count, u, v);
#if defined(__SSE2__)
    if (! t.degenerate)
    {
        // The steps of placementToLocal lane by lane: single-precision dot and
        // cross, the quotients in double, a non-finite quotient as -1.
        const __m128 ox = _mm_set1_ps (t.origin.x), ax = _mm_set1_ps (t.axisU.x), ay = _mm_set1_ps (t.axisU.y);
        const __m128 dy = _mm_set1_ps ((float) y - t.origin.y);
        const __m128 invW = _mm_set1_ps (t.invW), invB = _mm_set1_ps (t.invB), k0 = _mm_set1_ps (t.k0);
        const __m128d k1 = _mm_set1_pd ((double) t.k1), k2 = _mm_set1_pd ((double) t.k2), one = _mm_set1_pd (1.0);
        const __m128d outside = _mm_set1_pd (-1.0), zero = _mm_setzero_pd();
        auto finiteOr = [&] (__m128d q) {
            // q - q is 0 for a finite q and NaN otherwise, so the mask is set in finite lanes
            // only.
            const __m128d finite = _mm_cmpeq_pd (_mm_sub_pd (q, q), zero);
            return _mm_or_pd (_mm_and_pd (finite, q), _mm_andnot_pd (finite, outside));
        };
        auto halves = [&] (__m128d s, __m128d tt, float* uOut, float* vOut) {
            const __m128d uq = finiteOr (_mm_div_pd (s, _mm_add_pd (_mm_mul_pd (tt, k1), one)));
            const __m128d vq = finiteOr (_mm_div_pd (tt, _mm_add_pd (_mm_mul_pd (s, k2), one)));
            _mm_storel_pi (reinterpret_cast<__m64*> (uOut), _mm_cvtpd_ps (uq));
            _mm_storel_pi (reinterpret_cast<__m64*> (vOut), _mm_cvtpd_ps (vq));
        };
        // With k1 = k2 = 0 both quotients divide by exactly 1: they are s and t
        // themselves, or -1 for both where either is not finite.
        const bool affine = t.k1 == 0.0f && t.k2 == 0.0f;
        const __m128 outsideFloat = _mm_set1_ps (-1.0f), zeroFloat = _mm_setzero_ps();
        for (; i + 4 <= count; i += 4)
        {
            const float x = (float) (x0 + i);
            // Each column is converted from its own integer, as for a single pixel; adding 1, 2
            // and 3 to a float could round differently at large x.
            const __m128 dx =
                _mm_sub_ps (_mm_setr_ps (x, (float) (x0 + i + 1), (float) (x0 + i + 2), (float) (x0 + i + 3)), ox);
            __m128 s = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (dx, ax), _mm_mul_ps (dy, ay)), invW);
            const __m128 tt = _mm_mul_ps (_mm_sub_ps (_mm_mul_ps (ax, dy), _mm_mul_ps (ay, dx)), invB);
            s = _mm_add_ps (s, _mm_mul_ps (k0, tt));
            if (affine)
            {
                const __m128 finite = _mm_and_ps (_mm_cmpeq_ps (_mm_sub_ps (s, s), zeroFloat),
                                                  _mm_cmpeq_ps (_mm_sub_ps (tt, tt), zeroFloat));
                _mm_storeu_ps (u + i, _mm_or_ps (_mm_and_ps (finite, s), _mm_andnot_ps (finite, outsideFloat)));
                _mm_storeu_ps (v + i, _mm_or_ps (_mm_and_ps (finite, tt), _mm_andnot_ps (finite, outsideFloat)));
                continue;
            }
            halves (_mm_cvtps_pd (s), _mm_cvtps_pd (tt), u + i, v + i);
            // Widening reads only the lower two lanes, so movehl first brings lanes 2 and 3 down.
            halves (_mm_cvtps_pd (_mm_movehl_ps (s, s)), _mm_cvtps_pd (_mm_movehl_ps (tt, tt)), u + i + 2, v + i + 2);
        }
    }
#endif
    for (; i < count; ++i)
    {
        u[i] = (float) (x0 + i);
        v[i] = (float) y;
        placementToLocal (t, u[i], v[i]);
    }
}

void placementFromLocal (const SxTransform& t, float& u, float& v) noexcept
{
    const auto* c = t.corners;
    const SxPoint a { c[0].x + (c[1].x - c[0].x) * v, c[0].y + (c[1].y - c[0].y) * v };
    const SxPoint b { c[2].x + (c[3].x - c[2].x) * v, c[2].y + (c[3].y - c[2].y) * v };
    // u is overwritten before the second coordinate needs it, while a and b already hold all that
    // v contributes.
    const float uu = u;
    u = a.x + (b.x - a.x) * uu;
    v = a.y + (b.y - a.y) * uu;
}

SxKernelRect getPlacementBounds (const SxTransform& t) noexcept
{
    return boundsOfCorners (t.corners);
}

SxPoint getPlacementHandlePoint (const SxTransform& t, int kind) noexcept
{
    const auto* c = t.corners;
    auto mid = [] (SxPoint a, SxPoint b) { return SxPoint { (a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f }; };
    switch (kind)
    {
        case 0: case 1: case 2: case 3: return c[kind];
        case 4: return mid (c[0], c[2]);
        case 5: return mid (c[1], c[3]);
        case 6: return mid (c[0], c[1]);
        case 7: return mid (c[2], c[3]);
        // Other kinds must not reach the index into the four corners.
        default: return {};
    }
}
