/*
 * Fills a solid colour under the picture below through this layer's edge mask, and warns the user
 * when the layer manager's settings record no photo edge. A render prepares the result, builds the
 * mask, then either makes the fill or copies the picture through unchanged. The fill goes straight
 * onto outputImage when it can, and copyResultToOutput can make the same fill in cachedResult
 * later. The warning crosses threads: the render posts a message, and its delivery shows the box
 * and records that in the user settings, which both steps check first.
 */
#include "effects/edges/ColorEdgeEffect.h"

#include "effects/edges/EffectPanelRows.h"
#include "core/GenericAppComponent.h"
#include "core/SxComposite.h"
#include "core/SxPixelWord.h"
#include "core/SxRandom.h"
#include "layers/GlobalRenderLock.h"
#include "layers/LayerManager.h"
#include "layers/gpu/GPUImageOpenGLESContext.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/controls/SxColorChipSelectionSlider.h"
#include "ui/kit/controls/SxColorPicker.h"
#include "ui/kit/controls/SxSliderBase.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/tabs/SxMainTabComponent.h"

#include <algorithm>
#include <atomic>
#include <cmath>

const char* const ColorEdgeEffect::shownErrorKey = "hasShownColorEdgeError";
const char* const ColorEdgeEffect::errorText =
    "Color Edge requires that there be another edge style layer below. Please move this layer above a Photo Edge layer";

namespace
{
// Atomic because a render sets it while the message thread clears it.
std::atomic<bool> errorMessagePending { false };

class ColorEdgeErrorMessage : public juce::CallbackMessage
{
public:
    void messageCallback() override { ColorEdgeEffect::deliverErrorMessage(); }
};

// Null without an app instance; the callers then neither show nor record the warning.
juce::PropertiesFile* userSettings()
{
    auto* app = GenericAppComponent::getInstance();
    return app != nullptr ? app->getUserSettings() : nullptr;
}
} // namespace

std::function<void()>& ColorEdgeEffect::errorBoxHook()
{
    // A warning with one OK: the layer still renders, there is nothing to cancel.
    static std::function<void()> hook = [] {
        if (auto* app = GenericAppComponent::getInstance())
            app->showWarning ("Color Edge Needs a Photo Edge", errorText);
    };
    return hook;
}

bool ColorEdgeEffect::isErrorMessagePending()
{
    return errorMessagePending.load();
}

void ColorEdgeEffect::postErrorMessage()
{
    auto* settings = userSettings();
    // A missing key reads as false, so a fresh settings store still gets the warning.
    if (settings == nullptr || settings->getBoolValue (shownErrorKey, false))
        return;
    // One waits at most: every render before the delivery would post again.
    if (errorMessagePending.exchange (true))
        return;
    // The message queue owns the posted message. When posting fails the flag must drop again, or
    // the exchange above would block every later attempt.
    if (! (new ColorEdgeErrorMessage())->post())
        errorMessagePending = false;
}

void ColorEdgeEffect::deliverErrorMessage()
{
    // From here on a render may post again; if it does so before the key is written, the check
    // below discards that second message once the key is set.
    errorMessagePending = false;
    auto* settings = userSettings();
    if (settings == nullptr || settings->getBoolValue (shownErrorKey, false))
        return;
    // An empty hook shows nothing, yet the warning is still recorded as shown.
    if (auto& hook = errorBoxHook())
        hook();
    // Written here, on the message thread, not by the render thread; the
    // store is saved at once so the warning stays shown across runs.
    settings->setValue (shownErrorKey, true);
    settings->saveIfNeeded();
}

//==============================================================================
ColorEdgeEffect::ColorEdgeEffect()
{
    edgeColorStrength = 1.0f;
    randomize();
}

ColorEdgeEffect::~ColorEdgeEffect()
{
    // Inside the destructor this runs this class's version, which the base destructor could no
    // longer reach.
    deleteControls();
}

void ColorEdgeEffect::initParameters()
{
    edgeColorStrength = 1.0f;
    randomize();
}

void ColorEdgeEffect::controlChanged (juce::Component* sender)
{
    // The new seed is in place before the base class handles the change.
    if (sender != nullptr && sender->getName() == "randomButton")
        seed = randomSeedFloat();
    InsideEdgeEffect::controlChanged (sender);
}

juce::uint32 ColorEdgeEffect::fillWord() const
{
    // A strength that is infinite or not a number counts as 0, a fully transparent fill. Otherwise
    // the product is truncated and clamped: alpha 200 at strength 0.5 gives 100, and at strength 2
    // it gives 400, held to 255. The word's upper three bytes stay as they are.
    const float strength = std::isfinite (edgeColorStrength) ? edgeColorStrength : 0.0f;
    const int alpha = std::clamp ((int) ((float) sx::wordAlpha (edgeColor) * strength), 0, 255);
    return (edgeColor & 0xffffff00u) | (juce::uint32) alpha;
}

void ColorEdgeEffect::render (LayerRenderContext& context)
{
    Layer::render (context);
    const juce::ScopedLock lock (globalRenderLock);
    forgetLaidOutput();
    if (prepareResult (context))
    {
        // A missing manager or a missing setting counts as no photo edge below.
        const bool photoEdgeBelow =
            layerManager != nullptr && layerManager->settings.getIntValue ("InsideEdge_Created", 0) != 0;
        ensureTransfers();
        buildEdgeMask (context);
        // The colour fill writes every pixel, so the picture below is copied only without it.
        bool filled = false;
        // Without a mask the picture passes through silently: the warning is posted only when a
        // mask exists but no photo edge is below.
        if (cachedEdgeMask)
        {
            if (photoEdgeBelow)
            {
                auto placed = placedEdgeMask();
                // Laid over the picture below as it is made, the result is
                // neither written nor read back; it is filled only if a lay
                // without a render (a new opacity) asks for it.
                if (outputImage != nullptr
                    && sx::fillColourUnderOnto (*outputImage, fillWord(), *placed, *context.current, context.rectangle,
                                                layerOpacity))
                    noteLaidOutput (context);
                else
                    sx::fillColourUnder (*cachedResult, fillWord(), *placed, *context.current);
                // Set after the direct lay too, although cachedResult was not written then, so the
                // copy below is skipped in both cases.
                filled = true;
            }
            else
            {
                postErrorMessage();
            }
        }
        if (! filled)
            cachedResult->copyPixelsFrom (*context.current);
    }
    // Reached even when prepareResult fails, and still under the global render lock.
    makeSharedGLContextCurrent();
    resetSharedGLContextUseCount();
}

SxImageRgbaBytes* ColorEdgeEffect::getRenderedImage (LayerRenderContext& context)
{
    return renderedOverBelow (context);
}

SxImageRgbaBytes* ColorEdgeEffect::copyResultToOutput (LayerRenderContext& context, const SxKernelRect& rect)
{
    // The callback brings cachedResult up to date with the fill that render leaves out after a
    // direct lay, using the same colour word and mask. With no placed mask it copies the picture
    // below instead.
    return layResultOverBelow (context, rect, [this, &context] {
        if (auto placed = placedEdgeMask())
            sx::fillColourUnder (*cachedResult, fillWord(), *placed, *context.current);
        else
            cachedResult->copyPixelsFrom (*context.current);
    });
}

void ColorEdgeEffect::createAdjustPanel()
{
    auto* page = beginAdjustPanel();
    if (page == nullptr)
        return;
    auto* main = GenericAppComponent::getInstance();

    opacitySlider = sx::edges::makeLayerOpacitySlider (&layerOpacity, this);
    page->appendRow (opacitySlider);

    // The row is given the addresses of edgeColor and edgeColorStrength, so it must not outlive
    // this object.
    colorSlider = new SxColorChipSelectionSlider ("toneStrengthSlider", main, "Color", &edgeColor, false);
    colorSlider->setValuePointer (&edgeColorStrength);
    colorSlider->addSliderListener (this);
    colorSlider->owner = this;
    colorSlider->getSliderBase()->setTooltip ({});
    colorSlider->getPicker()->setTooltip ({});
    // This row's chip sits beside a short slider, not at the row's far end.
    sx::setBounds (*colorSlider->getPicker(), "63, 10, left + 44, top + 23");
    sx::setBounds (*colorSlider->getSliderBase(), "1, 10, left + 80, top + 23");
    page->appendRow (colorSlider);

    finishAdjustPanel (*page, 151);
}

void ColorEdgeEffect::deleteControls()
{
    // These pointers are only dropped; nothing is freed through them here.
    opacitySlider = nullptr;
    colorSlider = nullptr;
    InsideEdgeEffect::deleteControls();
}
