#pragma once
// The light tool: shows each light of a shading as an icon over the document,
// placed by the light's direction; dragging an icon aims the light, the small
// icons around the selected one delete or duplicate it or open a call-out with
// its strength and shadow settings. Its option area holds the layer's reset
// button.
#include "tools/SxLightToolCallback.h"
#include "ui/kit/base/SxControlChangedCallback.h"
#include "ui/kit/tabs/SxTool.h"

#include <memory>
#include <vector>

class SxShading;
class SxLight;
class SxCallOutBox;
class SxLayoutComponent;
class SxSlider;

/** Owned by the layer whose shading it edits (not owned here). Positions are
    in document view pixels. */
class SxLightTool : public SxTool,
                    public SxControlChangedCallback,
                    public juce::Slider::Listener
{
public:
    enum class Mode { none, drag, deleteLight, duplicateLight, edit };
    enum class Handle { deleteLight, duplicateLight, edit };

    SxLightTool (const juce::String& name, const juce::Image& normal, const juce::Image& over, const juce::Image& active,
                 SxLightToolCallback* callback, SxShading* shading);
    ~SxLightTool() override;

    /** The owner replaces its shading (after a randomisation). An open
        call-out closes first, so nothing keeps the old lights. */
    void setShading (SxShading* newShading);
    SxShading* getShading() const noexcept { return shading; }

    /** The first selected light of the shading, or null. */
    SxLight* getSelectedLight() const noexcept;

    /** A copy of the selected light, turned a little, becomes the only
        selected light; reported through lightChanged, then lightSelected. */
    void duplicateSelectedLight();
    /** Removes the selected light unless it is the only one; the first light
        left becomes the selected one. Reported as for a duplicate. */
    void deleteSelectedLight();
    /** Adds a light: a copy of the selected one, or a default light when the
        shading has none. */
    void addLight();
    void removeLight() { deleteSelectedLight(); }

    /** Opens the call-out with the settings of light, below its icon (above
        when there is no room below). */
    void openLightEditCallout (SxLight* light);
    /** Remembers light (or null) as the light whose controls are shown, and
        rebuilds the call-out's rows for it when the call-out is open. */
    void buildLightControls (SxLight* light);
    /** Every built control shows its value again. */
    void refreshLightControls();
    SxLight* getCurrentLight() const noexcept { return currentLight; }

    /** Where the light's icon sits: its direction over the picture's
        rectangle in the view, up to the square root of two half-sizes out. */
    juce::Point<float> lightToViewPoint (const SxLight& light) const;
    /** Aims light at a view point (the inverse of lightToViewPoint). */
    void setLightDirectionFromViewPoint (SxLight& light, juce::Point<float> viewPoint) const;
    /** The 22 x 22 box of a small icon around a light's view point. */
    static juce::Rectangle<float> getLightHandleRect (juce::Point<float> lightPoint, Handle handle);

    /** Activation shows the lights again and reports the selected light. */
    void setToolActive (bool shouldBeActive) override;

    void paintOverlay (juce::Graphics& g, juce::Rectangle<float> imageArea) override;
    void documentMouseDown (const juce::MouseEvent& e) override;
    void documentMouseDrag (const juce::MouseEvent& e) override;
    void documentMouseUp (const juce::MouseEvent& e) override;

    void controlChanged (juce::Component* control) override;
    void sliderValueChanged (juce::Slider* slider) override;

    /** The open call-out, or null. */
    SxCallOutBox* getCallOut() const noexcept;
    /** The call-out's content, or null. */
    SxLayoutComponent* getControlsComponent() const noexcept;
    const std::vector<SxSlider*>& getControls() const noexcept { return controls; }

    /** Light icons are drawn this size, centred on the light's view point. */
    static constexpr int iconWidth = 110, iconHeight = 116;
    /** Press distance (view pixels) within which a light is taken. */
    static constexpr float pressReach = 25.0f;
    /** A release nearer than this to the press leaves the direction alone. */
    static constexpr float minimumDrag = 5.0f;
    /** The view point's reach in half-sizes of the picture's rectangle. */
    static constexpr float viewReach = 1.4142133f;

    /** Whether the light-strength row is offered (off for drop shadows). */
    bool lightRowShown = true;
    bool lightsHidden = false;
    bool twoPointerGesture = false;
    Mode mode = Mode::none;

private:
    struct ViewFrame
    {
        juce::Point<float> centre;
        float halfWidth = 1.0f, halfHeight = 1.0f;
    };
    /** The picture's rectangle in the view, false while there is none. */
    bool getViewFrame (ViewFrame& frame, bool wholeHalves) const;
    bool hasLights() const noexcept;
    int countPointers() const;
    void selectOnly (SxLight* light) noexcept;
    void closeCallout();
    juce::Point<float> shownPoint (const SxLight& light) const;

    const juce::Image lightIcon, selectedLightIcon, deleteIcon, duplicateIcon, editIcon;
    SxLightToolCallback* lightCallback = nullptr; ///< not owned
    SxShading* shading = nullptr;                 ///< not owned
    SxLight* currentLight = nullptr;              ///< one of the shading's lights, or null

    // Owned here, but watched: the main component frees its children (the
    // box and with it the content) when it goes first.
    juce::Component::SafePointer<SxCallOutBox> callOut; ///< freed after it closes
    juce::Component::SafePointer<SxLayoutComponent> controlsComponent;
    std::vector<SxSlider*> controls; ///< rows of controlsComponent
    // The colour chips edit words; the light keeps bytes.
    juce::uint32 lightColourWord = 0, shadowColourWord = 0;

    juce::Point<float> pressPoint, dragPoint, dragOffset;
    bool pressTaken = false; ///< the press met lights over a picture

    JUCE_DECLARE_NON_COPYABLE (SxLightTool)
};
