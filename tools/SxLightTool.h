#pragma once
// The light tool: its button, its option area (where the owning layer puts
// its reset button) and the light-list operations of a shading. Drawing the
// light icons, the pointer gestures and the edit call-out come separately.
#include "tools/SxLightToolCallback.h"
#include "ui/kit/base/SxControlChangedCallback.h"
#include "ui/kit/tabs/SxTool.h"

class SxShading;
class SxLight;

class SxLightTool : public SxTool,
                    public SxControlChangedCallback,
                    public juce::Slider::Listener
{
public:
    enum class Mode { none, drag, deleteLight, duplicateLight, edit };

    SxLightTool (const juce::String& name, const juce::Image& normal, const juce::Image& over, const juce::Image& active,
                 SxLightToolCallback* callback, SxShading* shading);

    /** The owner replaces its shading (after a randomisation); the old one may be gone. */
    void setShading (SxShading* newShading) noexcept;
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

    /** Remembers light (or null) as the light whose controls are shown. */
    void buildLightControls (SxLight* light);
    SxLight* getCurrentLight() const noexcept { return currentLight; }

    /** Activation shows the lights again and reports the selected light. */
    void setToolActive (bool shouldBeActive) override;

    void controlChanged (juce::Component* control) override;
    void sliderValueChanged (juce::Slider* slider) override;

    /** Whether the light-strength row is offered (off for drop shadows). */
    bool lightRowShown = true;
    bool lightsHidden = false;
    bool twoPointerGesture = false;
    Mode mode = Mode::none;

private:
    void selectOnly (SxLight* light) noexcept;

    SxLightToolCallback* lightCallback = nullptr; ///< not owned
    SxShading* shading = nullptr;                 ///< not owned
    SxLight* currentLight = nullptr;              ///< one of the shading's lights, or null

    JUCE_DECLARE_NON_COPYABLE (SxLightTool)
};
