#pragma once
// The "Color Edge" layer: a solid colour shaped by its own edge mask, put
// under the picture so that it shows where a "Photo Edge" below has made the
// picture transparent. Without a Photo Edge below it passes the picture
// through and tells the user once per settings store.
#include "effects/edges/InsideEdgeEffect.h"

#include <functional>

class SxLabelSlider;
class SxColorChipSelectionSlider;

/** Stays outside any namespace: its plain class name is its stored class key. */
class ColorEdgeEffect : public InsideEdgeEffect
{
public:
    ColorEdgeEffect();
    ~ColorEdgeEffect() override;

    Layer* clone() override { return new ColorEdgeEffect(); }
    void initParameters() override;
    juce::String getDisplayName() override { return "Color Edge"; }
    void createAdjustPanel() override;
    void deleteControls() override;
    void controlChanged (juce::Component* sender) override;
    void render (LayerRenderContext& context) override;
    SxImageRgbaBytes* getRenderedImage (LayerRenderContext& context) override;
    void lastResultReused (LayerRenderContext&) override {}
    SxImageRgbaBytes* copyResultToOutput (LayerRenderContext& context, const SxKernelRect& rect) override;

    /** The settings key that remembers the warning was shown. */
    static const char* const shownErrorKey;
    /** The warning's text. */
    static const char* const errorText;
    /** Shows the warning box; tests put their own in (message thread only). */
    static std::function<void()>& errorBoxHook();
    /** Delivers the pending warning (what the posted message does): shows the
        box while the settings say it was never shown, then records it and
        saves the settings. */
    static void deliverErrorMessage();
    /** True while a posted warning waits for delivery. */
    static bool isErrorMessagePending();

    SxLabelSlider* opacitySlider = nullptr;            ///< valid while the panel exists
    SxColorChipSelectionSlider* colorSlider = nullptr; ///< valid while the panel exists

private:
    /** Posts the warning unless one is pending or it was shown already. */
    static void postErrorMessage();
    /** The colour word the fill lays, its alpha scaled by the strength. */
    juce::uint32 fillWord() const;

    JUCE_DECLARE_NON_COPYABLE (ColorEdgeEffect)
};
