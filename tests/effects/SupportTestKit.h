/*
 * Produces repeatable photos, runs one layer over an image and records which pixel steps were
 * carried out. renderOver() hands back a copy of the result's bytes, which maxByteDifference() can
 * compare with another render. RecordingKernels stands in for the real kernels: its overrides note
 * a step's name and numbers and pass the work on, so the pixels stay real. Combined kernels are
 * noted as their single steps, which lets a test check the order of work without knowing which
 * combination was chosen.
 */
#pragma once
// Shared pieces of the support-layer tests: a test photo, one-pass renders
// and a recorder of the layers' pixel steps.
#include "core/SxImageRgbaBytes.h"
#include "core/SxPixelWord.h"
#include "effects/support/SupportKernels.h"
#include "layers/Layer.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <vector>

namespace sx::test
{
/** An opaque photo of varied colours, the same for the same size. */
inline SxImageRgbaBytes makeTestPhoto (int w, int h, int salt = 0)
{
    SxImageRgbaBytes image (w, h);
    // The seed is fixed, so size and salt alone decide the noise in blue. The noise is drawn row
    // by row, so another width also changes the pixels the two photos have in common. Red rises
    // across and green rises down from 0 to 255; the max() below keeps a width or height of 1 from
    // dividing by zero.
    juce::Random random (1234 + salt);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel (sx::makePixelWord (255, (uint8_t) ((x * 255) / std::max (1, w - 1)),
                                               (uint8_t) ((y * 255) / std::max (1, h - 1)),
                                               (uint8_t) random.nextInt (256)),
                            x, y);
    return image;
}

inline std::vector<uint8_t> bytesOf (const SxImageRgbaBytes& image)
{
    return std::vector<uint8_t> (image.getPixels(), image.getPixels() + image.getByteCount());
}

/** The largest difference of any byte. */
inline int maxByteDifference (const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // A mismatch in size returns more than the largest possible byte difference, 255, so a check
    // against a tolerance fails instead of reading past the shorter vector.
    if (a.size() != b.size())
        return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max (worst, std::abs ((int) a[i] - (int) b[i]));
    return worst;
}

/** One whole-image pass of layer over below; the bytes it hands on. */
inline std::vector<uint8_t> renderOver (Layer& layer, SxImageRgbaBytes& below, float scale = 1.0f,
                                        bool returnOwnOutput = false)
{
    LayerRenderContext context;
    context.current = &below;
    context.base = &below;
    context.scale = scale;
    context.returnOwnOutput = returnOwnOutput;
    context.rectangle = SxKernelRect::ofSize (below.getWidth(), below.getHeight());
    // Marks the layer as changed, so that a result kept from an earlier call is not simply handed
    // out again.
    layer.setDirty (true);
    auto* result = layer.getRenderedImage (context);
    // A layer that returns no image gives an empty vector, which maxByteDifference() reports as
    // 1000 against a real render.
    return result != nullptr ? bytesOf (*result) : std::vector<uint8_t>();
}

/** Records every step with its numbers, then runs the real one. */
struct RecordingKernels : sx::support::SupportKernels
{
    void applyLookup (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, const SxImageRgbaBytes& lookup,
                      const sx::LookupGradingTable* table, float strength) override
    {
        note ("lookup", strength);
        SupportKernels::applyLookup (source, image, lookup, table, strength);
    }
    void sharpenLightness (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float radius, float amount) override
    {
        note ("sharpen", radius, amount);
        SupportKernels::sharpenLightness (source, image, radius, amount);
    }
    void toneCurve (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float brightness, float flatten) override
    {
        note ("tone", brightness, flatten);
        SupportKernels::toneCurve (source, image, brightness, flatten);
    }
    void sharpenAndTone (const SxImageRgbaBytes& source, SxImageRgbaBytes& sharpened, SxImageRgbaBytes& toned,
                         float radius, float amount, float brightness, float flatten) override
    {
        // One call leaves two notes, the same as sharpenLightness() followed by toneCurve() would.
        note ("sharpen", radius, amount);
        note ("tone", brightness, flatten);
        SupportKernels::sharpenAndTone (source, sharpened, toned, radius, amount, brightness, flatten);
    }
    bool sharpenAndToneWhereChanged (const SxImageRgbaBytes& source, const sx::support::ChangedBlocks& changed,
                                     SxImageRgbaBytes& sharpened, SxImageRgbaBytes& toned, float radius, float amount,
                                     float brightness, float flatten, sx::support::SharpenedLab& kept) override
    {
        // A refusal leaves the whole walk to sharpenAndTone, which notes itself.
        if (! SupportKernels::sharpenAndToneWhereChanged (source, changed, sharpened, toned, radius, amount, brightness,
                                                          flatten, kept))
            return false;
        // Noted after the work, unlike in the other overrides, because only a true result means
        // that the steps were done here. changedOnly tells this path from sharpenAndTone(), whose
        // notes look the same.
        note ("sharpen", radius, amount);
        note ("tone", brightness, flatten);
        ++changedOnly;
        return true;
    }
    void localContrast (SxImageRgbaBytes& image, SxImageRgbaBytes& scratch, float radius, float amount) override
    {
        note ("blur", radius, amount);
        SupportKernels::localContrast (image, scratch, radius, amount);
    }
    void sharpenToneAndSaturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& sharpened, SxImageRgbaBytes& toned,
                                 SxImageRgbaBytes& saturated, float radius, float amount, float brightness,
                                 float flatten, float saturation) override
    {
        note ("sharpen", radius, amount);
        note ("tone", brightness, flatten);
        note ("saturate", saturation);
        SupportKernels::sharpenToneAndSaturate (source, sharpened, toned, saturated, radius, amount, brightness,
                                                flatten, saturation);
    }
    void localContrastFrom (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float radius,
                            float amount) override
    {
        note ("blur", radius, amount);
        SupportKernels::localContrastFrom (source, image, radius, amount);
    }
    bool localContrastAndSaturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& contrasted,
                                   SxImageRgbaBytes& saturated, float radius, float amount, float saturation,
                                   const sx::support::ResultLaying* laying) override
    {
        // Both steps are noted before the call, so they stand in the list whatever it returns.
        note ("blur", radius, amount);
        note ("saturate", saturation);
        return SupportKernels::localContrastAndSaturate (source, contrasted, saturated, radius, amount, saturation,
                                                         laying);
    }
    void saturate (const SxImageRgbaBytes& source, SxImageRgbaBytes& image, float saturation) override
    {
        note ("saturate", saturation);
        SupportKernels::saturate (source, image, saturation);
    }
    void invert (SxImageRgbaBytes& image) override
    {
        note ("invert");
        SupportKernels::invert (image);
    }
    void colourFringe (SxImageRgbaBytes& image, double offset) override
    {
        // A Step holds floats, so the offset is narrowed for the note while the kernel still gets
        // the full double.
        note ("fringe", (float) offset);
        SupportKernels::colourFringe (image, offset);
    }

    struct Step
    {
        std::string name;
        float a = 0.0f, b = 0.0f;
    };
    // Numbers left out are stored as 0, so a step without numbers looks the same as one that was
    // given zeros.
    void note (const char* name, float a = 0.0f, float b = 0.0f) { steps.push_back ({ name, a, b }); }
    /** Sharpenings of a changed image below through sharpenAndToneWhereChanged. */
    int changedOnly = 0;
    // Joins the names in call order with single spaces, for example "sharpen tone saturate" after
    // one sharpenToneAndSaturate(). With no steps the result is empty.
    std::string names() const
    {
        std::string s;
        for (auto& step : steps)
            s += (s.empty() ? "" : " ") + step.name;
        return s;
    }
    // Returns the first step of that name, or null if there is none. The pointer leads into the
    // steps vector, so a later note() may leave it dangling; read the numbers before rendering
    // again.
    const Step* find (const std::string& name) const
    {
        for (auto& step : steps)
            if (step.name == name)
                return &step;
        return nullptr;
    }
    // Grows with every note and is not cleared here, so a second render with the same recorder
    // adds to the first one's steps.
    std::vector<Step> steps;
};
} // namespace sx::test
