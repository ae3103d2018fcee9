/*
 * Manages the storage of a float-per-pixel field, either owned or viewed, and derives a material's
 * render values from its parameters and such a field. Moving a field empties the source, so a
 * block has one owner to free it.
 */
#include "core/SxMaterial.h"

#include <algorithm>
#include <new>
#include <utility>

SxHeightField::SxHeightField (int w, int h, float fill)
{
    if (w <= 0 || h <= 0)
        return;
    const size_t n = (size_t) w * (size_t) h;
    values = new float[n];
    std::fill (values, values + n, fill);
    width = w;
    height = h;
    ownsValues = true;
}

SxHeightField::SxHeightField (float* v, int w, int h) noexcept
    : values (v), width (w), height (h), ownsValues (false)
{
}

SxHeightField::SxHeightField (SxHeightField&& o) noexcept
    : values (std::exchange (o.values, nullptr)), width (std::exchange (o.width, 0)),
      height (std::exchange (o.height, 0)), ownsValues (std::exchange (o.ownsValues, false))
{
}

SxHeightField& SxHeightField::operator= (SxHeightField&& o) noexcept
{
    if (this != &o)
    {
        reset();
        values = std::exchange (o.values, nullptr);
        width = std::exchange (o.width, 0);
        height = std::exchange (o.height, 0);
        ownsValues = std::exchange (o.ownsValues, false);
    }
    return *this;
}

SxHeightField::~SxHeightField() { reset(); }

void SxHeightField::reset() noexcept
{
    if (ownsValues)
        delete[] values;
    values = nullptr;
    width = height = 0;
    ownsValues = false;
}

// Keeps the bare pointer, so the field must outlive its use here. Call again after changing the
// second parameter, or the derived values go stale.
void SxMaterial::prepareForImage (const SxHeightField* field, bool f)
{
    flag = f;
    heightField = field;
    const float p = parameters[1];
    // With p = 0.75 this is 4.125, so derivedOne is about 17.02 and derivedTwo is 1.875.
    const float one = (1.0f - (p * 0.65f + 0.2f) + 0.1f) * 10.0f;
    derivedOne = one * one;
    derivedTwo = (1.0f - 0.75f * p) * 2.0f + 1.0f;
    // The longer side in units of 1024: a 2048 x 1536 field gives 2.
    imageScale = field != nullptr && field->values != nullptr
                     ? (float) std::max (field->width, field->height) / 1024.0f
                     : 1.0f;
}
