#pragma once
// The parameter record a relief render prepares beside its shading, and the
// per-pixel height field it reads.
#include <cstddef>
#include <cstdint>

/** A float per pixel of an image, rows top to bottom. When ownsValues is set
    the record frees the values when it is destroyed or reset. */
struct SxHeightField
{
    float* values = nullptr;
    int width = 0;
    int height = 0;
    bool ownsValues = false;

    SxHeightField() = default;
    /** A new owned field of width x height, every value set to fill. */
    SxHeightField (int width, int height, float fill);
    /** A view of foreign values (not owned). */
    SxHeightField (float* values, int width, int height) noexcept;
    SxHeightField (SxHeightField&& other) noexcept;
    SxHeightField& operator= (SxHeightField&& other) noexcept;
    SxHeightField (const SxHeightField&) = delete;
    SxHeightField& operator= (const SxHeightField&) = delete;
    ~SxHeightField();

    void reset() noexcept;
    float at (int x, int y) const noexcept { return values[(size_t) y * (size_t) width + (size_t) x]; }
};

/** Relief-material parameters. Callers may change any of them before
    prepareForImage; the relief renders of the effect layers give them their
    meaning. */
class SxMaterial
{
public:
    SxMaterial() = default;
    virtual ~SxMaterial() = default;

    /** Stores the field (not owned) and flag and derives the values below. */
    void prepareForImage (const SxHeightField* field, bool flag);

    bool flag = false;
    float parameters[6] { 0.15f, 0.75f, 0.2f, 0.0f, 0.3f, 0.5f };
    float extra[2] {};
    float unitFactor = 1.0f;
    float reserved[2] {};
    bool secondFlag = false;
    int32_t iterations = 5;
    const SxHeightField* heightField = nullptr;
    float imageScale = 1.0f;
    float secondUnitFactor = 1.0f;
    /** ((1 - (p x 0.65 + 0.2) + 0.1) x 10)^2 and (1 - 0.75 p) x 2 + 1, p the
        second parameter. */
    float derivedOne = 0.0f;
    float derivedTwo = 0.0f;
};
