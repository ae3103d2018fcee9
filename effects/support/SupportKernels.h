#pragma once
// The pixel steps of the support layers, each on the GPU runner or its CPU
// form as the machine's policy says. The layers reach them through one
// object so that tests can record the order and arguments of the steps.
#include "core/SxImageRgbaBytes.h"
#include "core/SxLookupGrading.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sx::support
{
/** A result laid over the image below as compositeRowOverOnto lays it, into
    a picture of the result's size, in the walk that finishes its rows. */
struct ResultLaying
{
    const SxImageRgbaBytes* below = nullptr;
    SxImageRgbaBytes* into = nullptr;
    float opacity = 1.0f;
};

/** Where a picture changed, in blocks of side x side pixels (the last column
    and row of blocks cut by its edges): one flag per block, row by row. */
struct ChangedBlocks
{
    static constexpr int side = 16;
    int columns = 0, rows = 0;
    std::vector<uint8_t> flags;
};

/** The Lab picture and the lightness blurred across that a sharpening formed
    from its source, kept by the caller between sharpenings where changed. */
struct SharpenedLab
{
    std::unique_ptr<SxImageRgbaBytes> lab;
    std::vector<uint8_t> across;
    double radius = -1.0;
    /** Whether they are those of the source the last sharpening read. */
    bool valid = false;
};

/** kept made equal to source, a picture of its size, copying only the blocks
    that differ, in strips on the worker pool; changed flags those blocks.
    True when any did. A kept picture of another size is left alone, with
    every block flagged. */
bool takeChangedBlocks (SxImageRgbaBytes& kept, const SxImageRgbaBytes& source, ChangedBlocks& changed);

class SupportKernels
{
public:
    virtual ~SupportKernels() = default;

    /** The process-wide default. */
    static SupportKernels& standard();

    /** image = source toned through a 512 x 512 lookup image at strength
        0..1; source may be image itself. Any other lookup size leaves image
        a copy of source. table, when given, is the lookup's laid out for the
        CPU form (the same bytes, sooner). */
    virtual void applyLookup (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, const SxImageRgbaBytes& lookup,
                              const sx::LookupGradingTable* table, float strength);
    /** image = source with an unsharp mask of the Lab lightness only, by
        amount, at radius; source may be image itself. Both have one size. */
    virtual void sharpenLightness (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float radius, float amount);
    /** image = source through the brightness table and the flattening curve
        (flatten <= 0); source may be image itself. Both have one size. */
    virtual void toneCurve (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float brightness, float flatten);
    /** sharpenLightness of source into sharpened, then toneCurve of that into
        toned, the same bytes in one walk: each row is toned while it is still
        in the cache. toned may be sharpened; all three have one size. */
    virtual void sharpenAndTone (const SxImageRgbaBytes& source, SxImageRgbaBytes& sharpened, SxImageRgbaBytes& toned,
                                 float radius, float amount, float brightness, float flatten);
    /** sharpenAndTone of source where sharpened and toned already hold it
        for an earlier source that differed from this one only inside
        changed (see takeChangedBlocks), the same bytes. Where kept holds
        that source's Lab, only the pixels the changed blocks reach are
        formed again; else (or where they are most of the picture) the
        whole walk runs. Either way kept then holds this source's. False,
        with nothing written and kept no longer valid, where the whole walk
        would not be the form sharpenAndTone takes; the caller then runs
        sharpenAndTone. */
    virtual bool sharpenAndToneWhereChanged (const SxImageRgbaBytes& source, const ChangedBlocks& changed,
                                             SxImageRgbaBytes& sharpened, SxImageRgbaBytes& toned, float radius,
                                             float amount, float brightness, float flatten, SharpenedLab& kept);
    /** The same, and then saturate of toned into saturated in the same walk;
        saturated is neither of the others. */
    virtual void sharpenToneAndSaturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& sharpened,
                                         SxImageRgbaBytes& toned, SxImageRgbaBytes& saturated, float radius,
                                         float amount, float brightness, float flatten, float saturation);
    /** Adds (pixel - box-blurred pixel) x amount, as fastBlur; the blur goes
        to scratch where it has image's size. */
    virtual void localContrast (SxImageRgbaBytes& image, SxImageRgbaBytes& scratch, float radius, float amount);
    /** The same from source into image, another picture of its size: each
        run of rows is combined as soon as it is blurred. */
    virtual void localContrastFrom (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float radius,
                                    float amount);
    /** image = source at saturation amount 1 + 0.99 x saturation around the
        luminance; source may be image itself. Both have one size. */
    virtual void saturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float saturation);
    /** localContrastFrom of source into contrasted, then saturate of that
        into saturated, the same bytes with each run of rows saturated as
        soon as it is contrasted. The three have one size; source is neither
        of the others. Where laying is given, saturated is also laid over its
        image below into its picture (see ResultLaying); true when it was. */
    virtual bool localContrastAndSaturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& contrasted,
                                           SxImageRgbaBytes& saturated, float radius, float amount, float saturation,
                                           const ResultLaying* laying = nullptr);
    virtual void invert (SxImageRgbaBytes& image);
    /** Red and green magnified against blue and shifted apart along the
        diagonal by about 2 x offset pixels. */
    virtual void colourFringe (SxImageRgbaBytes& image, double offset);
};

/** The CPU forms, for the tests and the benchmarks. */
void cpuLookup (SxImageRgbaBytes& image, const SxImageRgbaBytes& lookup, float strength);
void cpuSharpenLightness (SxImageRgbaBytes& image, float radius, float amount);
void cpuSharpenLightness (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float radius, float amount);
void cpuSharpenAndTone (const SxImageRgbaBytes& source, SxImageRgbaBytes& sharpened, SxImageRgbaBytes& toned,
                        float radius, float amount, float brightness, float flatten);
bool cpuSharpenAndToneWhereChanged (const SxImageRgbaBytes& source, const ChangedBlocks& changed,
                                    SxImageRgbaBytes& sharpened, SxImageRgbaBytes& toned, float radius, float amount,
                                    float brightness, float flatten, SharpenedLab& kept);
void cpuSharpenToneAndSaturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& sharpened, SxImageRgbaBytes& toned,
                                SxImageRgbaBytes& saturated, float radius, float amount, float brightness,
                                float flatten, float saturation);
void cpuSaturate (SxImageRgbaBytes& image, float saturation);
void cpuSaturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float saturation);
bool cpuLocalContrastAndSaturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& contrasted,
                                  SxImageRgbaBytes& saturated, float radius, float amount, float saturation,
                                  const ResultLaying* laying = nullptr);
void cpuColourFringe (SxImageRgbaBytes& image, double offset);

/** The GPU colour references' RGB/Lab conversions, byte for byte, in strips
    and without their per-pixel powers. Both pictures have the same size. */
void rgbToLab (const SxImageRgbaBytes& rgb, SxImageRgbaBytes& lab);
void labToRgb (const SxImageRgbaBytes& lab, SxImageRgbaBytes& rgb);

/** The luminance weights of the saturation step (first value unused). */
extern const float saturationWeights[4];
} // namespace sx::support
