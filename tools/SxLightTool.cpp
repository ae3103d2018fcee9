/*
 * Shows the lights of a shading as icons over the picture and lets the user aim, add, copy, delete
 * and edit them. A press chooses a mode, a drag moves just the drawn icon, and the release carries
 * the mode out, so a light's direction changes once per gesture. Icon positions come from azimuth
 * and elevation through a frame built on the picture's rectangle, and aiming runs the same mapping
 * backwards. The call-out's rows hold pointers into the current light and into two colour words
 * kept here, so setShading closes the call-out and a deletion rebuilds the rows before that light
 * is freed. Edits are reported through the callback, which may be null.
 */
#include "tools/SxLightTool.h"

#include "document/GenericAppDocument.h"
#include "core/SxPixelWord.h"
#include "core/SxShading.h"
#include "ui/kit/base/SxComponentExtension.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/controls/SxColorChipSelectionSlider.h"
#include "ui/kit/controls/SxColorPicker.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/layout/SxLayoutComponent.h"

#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double halfPi = juce::MathConstants<double>::halfPi;

// Packs the light's four bytes into the single word a colour chip edits; colourOf is the way back.
juce::uint32 wordOf (const SxLightColour& c) noexcept
{
    return sx::makePixelWord (c.alpha, c.red, c.green, c.blue);
}

SxLightColour colourOf (juce::uint32 w) noexcept
{
    return { sx::wordAlpha (w), sx::wordRed (w), sx::wordGreen (w), sx::wordBlue (w) };
}

// View y grows downwards, so the negative offsets put delete straight above the light, edit to its
// upper left and duplicate to its upper right. Painting and hit testing both start from this
// centre, so a changed offset moves the icon and its press area together.
juce::Point<float> handleCentre (juce::Point<float> lightPoint, SxLightTool::Handle handle) noexcept
{
    switch (handle)
    {
        case SxLightTool::Handle::deleteLight: return lightPoint + juce::Point<float> (0.0f, -28.0f);
        case SxLightTool::Handle::edit: return lightPoint + juce::Point<float> (-25.0f, -12.0f);
        case SxLightTool::Handle::duplicateLight: return lightPoint + juce::Point<float> (25.0f, -12.0f);
    }
    return lightPoint;
}

// The box runs from (cx - 11, cy - 11) to (cx + 10, cy + 10), both ends inside.
bool isInHandle (juce::Point<float> lightPoint, SxLightTool::Handle handle, juce::Point<float> p) noexcept
{
    // For a light at (100, 100) delete is centred on (100, 72), so a press hits it with x from 89
    // to 110 and y from 61 to 82.
    const auto c = handleCentre (lightPoint, handle);
    return p.x >= c.x - 11.0f && p.x <= c.x + 10.0f && p.y >= c.y - 11.0f && p.y <= c.y + 10.0f;
}

} // namespace

SxLightTool::SxLightTool (const juce::String& name, const juce::Image& normal, const juce::Image& over,
                          const juce::Image& active, SxLightToolCallback* callback, SxShading* s)
    : SxTool (name, normal, over, active),
      lightIcon (SxKitArtwork::get ("lightToolLight.png")),
      selectedLightIcon (SxKitArtwork::get ("lightToolLightSelected.png")),
      deleteIcon (SxKitArtwork::get ("lightToolDelete.png")),
      duplicateIcon (SxKitArtwork::get ("lightToolDuplicate.png")),
      editIcon (SxKitArtwork::get ("lightToolEdit.png")),
      lightCallback (callback),
      shading (s)
{
}

SxLightTool::~SxLightTool()
{
    // The rows have this tool as listener and the box has it as client, so both links must go
    // before the tool does.
    closeCallout();
}

void SxLightTool::setShading (SxShading* newShading)
{
    // The call-out's rows point into the old lights.
    closeCallout();
    shading = newShading;
    currentLight = nullptr; // it belonged to the old shading
    mode = Mode::none;
}

SxLight* SxLightTool::getSelectedLight() const noexcept
{
    if (shading == nullptr)
        return nullptr;
    for (auto* light : shading->lights)
        if (light->selected)
            return light;
    return nullptr;
}

bool SxLightTool::hasLights() const noexcept
{
    return shading != nullptr && shading->lights.size() > 0;
}

// Null, or a light from elsewhere, leaves nothing selected. The shading is not tested here:
// callers must know that it is set.
void SxLightTool::selectOnly (SxLight* light) noexcept
{
    for (auto* l : shading->lights)
        l->selected = (l == light);
}

int SxLightTool::countPointers() const
{
    auto* view = getDocument();
    return view != nullptr ? (int) view->getPointerRecords().size() : 0;
}

//==============================================================================
void SxLightTool::duplicateSelectedLight()
{
    // A selected light also proves that the shading is set, which is why it is used below without
    // a test.
    auto* selected = getSelectedLight();
    if (selected == nullptr)
        return;

    auto* copy = new SxLight (*selected);
    copy->selected = false;
    auto& random = juce::Random::getSystemRandom();
    // Azimuth counts full turns, so 0.05 is 18 degrees. It needs no wrapping for the icon, because
    // lightToViewPoint takes only its sine and cosine. The shift makes it unlikely that the two
    // icons coincide.
    copy->azimuth += random.nextFloat() * 0.05f - 0.0025f;
    // The jitter could lift a light past straight overhead.
    copy->elevation = juce::jlimit (0.0f, 1.0f, copy->elevation + random.nextFloat() * 0.05f - 0.0025f);
    // The shading's list owns the copy from here on.
    shading->lights.add (copy);
    selectOnly (copy);
    repaintDocument();
    if (lightCallback != nullptr)
    {
        lightCallback->lightChanged (copy);
        lightCallback->lightSelected (copy);
    }
}

void SxLightTool::deleteSelectedLight()
{
    auto* selected = getSelectedLight();
    if (selected == nullptr || shading->lights.size() < 2)
        return;

    // Taken out first and freed last, so that the call-out's rows move to
    // the light that stays before the old one goes.
    std::unique_ptr<SxLight> removed (shading->lights.removeAndReturn (shading->lights.indexOf (selected)));
    // There were at least two lights before the removal, so one is left and first is not null.
    auto* first = shading->lights.getFirst();
    selectOnly (first);
    // With the call-out open, buildLightControls makes first the current light and points new rows
    // at it. Otherwise just the remembered pointer is dropped, so that it does not outlive its
    // light.
    if (currentLight == removed.get())
    {
        if (controlsComponent != nullptr)
            buildLightControls (first);
        else
            currentLight = nullptr;
    }
    removed.reset();

    repaintDocument();
    if (lightCallback != nullptr)
    {
        lightCallback->lightChanged (first);
        lightCallback->lightSelected (first);
    }
}

void SxLightTool::addLight()
{
    if (shading == nullptr)
        return;
    if (getSelectedLight() != nullptr)
    {
        duplicateSelectedLight();
        return;
    }
    // Reached whenever nothing is selected, even if the shading does hold lights.
    auto* light = new SxLight();
    shading->lights.add (light);
    selectOnly (light);
    repaintDocument();
    if (lightCallback != nullptr)
    {
        lightCallback->lightChanged (light);
        lightCallback->lightSelected (light);
    }
}

//==============================================================================
bool SxLightTool::getViewFrame (ViewFrame& frame, bool wholeHalves) const
{
    auto* view = getDocument();
    if (view == nullptr || ! view->hasImage())
        return false;
    const auto r = view->getImageViewRect();
    // Written as a negated comparison so that NaN edges fail too. Infinite sizes are refused
    // because they could not be converted to int below.
    if (! (r.right > r.left && r.bottom > r.top) || ! std::isfinite (r.right - r.left)
        || ! std::isfinite (r.bottom - r.top))
        return false;

    frame.centre = { (r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f };
    // Both edges count as pixels: 0 to 99 is 100 wide and gives a half of 50 either way, while 0
    // to 100 is 101 wide and gives 50 for aiming and 50.5 for placing.
    const int w = (int) (r.right - r.left + 1.0f), h = (int) (r.bottom - r.top + 1.0f);
    // Whole halves for aiming, exact halves for placing; never below one
    // pixel, so a tiny picture cannot divide by zero.
    frame.halfWidth = std::max (1.0f, wholeHalves ? (float) (w / 2) : (float) w * 0.5f);
    frame.halfHeight = std::max (1.0f, wholeHalves ? (float) (h / 2) : (float) h * 0.5f);
    return true;
}

juce::Point<float> SxLightTool::lightToViewPoint (const SxLight& light) const
{
    ViewFrame frame;
    if (! getViewFrame (frame, false))
        return {};
    const double a = (double) light.azimuth * twoPi;
    // Elevation 1 is straight overhead and gives 0, the picture's centre; elevation 0 gives 1, the
    // full reach. At azimuth 0 and elevation 0.5 the cosine is 0.7071, so u is about 1 and the
    // icon sits on the right edge.
    const double k = std::cos ((double) light.elevation * juce::MathConstants<double>::pi * 0.5);
    const float u = juce::jlimit (-viewReach, viewReach, (float) (std::cos (a) * k * (double) viewReach));
    const float v = juce::jlimit (-viewReach, viewReach, (float) (std::sin (a) * k * (double) viewReach));
    // A NaN passes through jlimit, so broken light values are caught here and the icon is shown at
    // the centre.
    if (! std::isfinite (u) || ! std::isfinite (v))
        return frame.centre;
    return { frame.centre.x + u * frame.halfWidth, frame.centre.y + v * frame.halfHeight };
}

void SxLightTool::setLightDirectionFromViewPoint (SxLight& light, juce::Point<float> p) const
{
    ViewFrame frame;
    if (! getViewFrame (frame, true) || ! std::isfinite (p.x) || ! std::isfinite (p.y))
        return;
    // Undoes the placing: with a half width of 50, a point 50 pixels right of the centre gives x =
    // 50 / 50 / 1.4142 = 0.7071, hence azimuth 0 and elevation 0.5. The azimuth comes out between
    // -0.5 and 0.5, so directions above the centre are negative.
    const double x = ((double) p.x - (double) frame.centre.x) / (double) frame.halfWidth / (double) viewReach;
    const double y = ((double) p.y - (double) frame.centre.y) / (double) frame.halfHeight / (double) viewReach;
    const double r = std::sqrt (x * x + y * y);
    // At the very centre there is no direction: the light keeps its azimuth.
    if (r > 0.0)
        light.azimuth = (float) (std::atan2 (y / r, x / r) / twoPi);
    // The cap keeps acos defined for points beyond the reach; those get the lowest elevation,
    // about 0.003, instead of a NaN.
    light.elevation = juce::jlimit (0.0f, 1.0f, (float) (std::acos (std::min (r, 0.99999)) / halfPi));
}

juce::Rectangle<float> SxLightTool::getLightHandleRect (juce::Point<float> lightPoint, Handle handle)
{
    const auto c = handleCentre (lightPoint, handle);
    return { c.x - 11.0f, c.y - 11.0f, 22.0f, 22.0f };
}

// During a drag the light still holds its old direction, so the selected icon is placed from the
// pointer; other lights keep their computed place.
juce::Point<float> SxLightTool::shownPoint (const SxLight& light) const
{
    if (mode == Mode::drag && &light == getSelectedLight())
        return dragPoint + dragOffset;
    return lightToViewPoint (light);
}

//==============================================================================
void SxLightTool::paintOverlay (juce::Graphics& g, juce::Rectangle<float>)
{
    ViewFrame frame;
    if (lightsHidden || ! hasLights() || ! getViewFrame (frame, false))
        return;

    auto* selected = getSelectedLight();
    for (auto* light : shading->lights)
    {
        const auto p = shownPoint (*light);
        const juce::Rectangle<float> iconArea (p.x - (float) iconWidth / 2.0f, p.y - (float) iconHeight / 2.0f,
                                               (float) iconWidth, (float) iconHeight);
        if (light == selected)
        {
            g.setOpacity (0.85f);
            g.drawImage (selectedLightIcon, iconArea);
            // The opacity stays in force on g, so it is put back before the small icons are drawn.
            g.setOpacity (1.0f);
            // The same condition as canDelete in documentMouseDown: the icon is drawn exactly when
            // a press on it can count.
            if (shading->lights.size() >= 2)
                g.drawImage (deleteIcon, getLightHandleRect (p, Handle::deleteLight));
            g.drawImage (duplicateIcon, getLightHandleRect (p, Handle::duplicateLight));
            g.drawImage (editIcon, getLightHandleRect (p, Handle::edit));
        }
        else
        {
            g.setOpacity (1.0f);
            g.drawImage (lightIcon, iconArea);
        }
    }
}

//==============================================================================
void SxLightTool::documentMouseDown (const juce::MouseEvent& e)
{
    const int pointers = countPointers();
    if (pointers == 2)
    {
        // The flag stays up until no pointer is left, so the finger that remains after a pinch can
        // neither drag a light nor trigger an action.
        twoPointerGesture = true;
        return;
    }
    if (pointers != 1 || twoPointerGesture)
        return;

    mode = Mode::none;
    pressTaken = false;
    // Remembered so that the release can tell whether the edit icon still concerns the same light.
    currentLight = getSelectedLight();
    ViewFrame frame;
    if (! hasLights() || ! getViewFrame (frame, false))
        return;
    // From here on the release acts. If the press finds neither a light nor a small icon, mode
    // stays none and the release toggles the icons' visibility.
    pressTaken = true;
    pressPoint = dragPoint = e.position;

    const bool canDelete = shading->lights.size() >= 2;
    // The selected light goes first, its small icons before its body, so it wins over other lights
    // lying under the same spot.
    for (auto* light : shading->lights)
    {
        if (! light->selected)
            continue;
        const auto p = lightToViewPoint (*light);
        // The small boxes reach into the light's own press circle: a point 20 pixels above the
        // light is within pressReach but also inside the delete box, which spans 39 to 18 above.
        // Testing distance first would turn that press into a drag.
        if (canDelete && isInHandle (p, Handle::deleteLight, pressPoint))
            mode = Mode::deleteLight;
        else if (isInHandle (p, Handle::duplicateLight, pressPoint))
            mode = Mode::duplicateLight;
        else if (isInHandle (p, Handle::edit, pressPoint))
            mode = Mode::edit;
        if (mode != Mode::none)
            return;
        if (p.getDistanceFrom (pressPoint) < pressReach)
        {
            // Keeps the icon from jumping to the pointer: a light at (100, 100) pressed at (104,
            // 97) gives (-4, 3), which shownPoint and the release add back.
            dragOffset = p - pressPoint;
            mode = Mode::drag;
            repaintDocument();
            return;
        }
    }

    // No selected light was hit. The first light in list order within reach is taken, not the
    // nearest, and the same press both selects it and starts its drag.
    for (auto* light : shading->lights)
    {
        const auto p = lightToViewPoint (*light);
        if (p.getDistanceFrom (pressPoint) < pressReach)
        {
            dragOffset = p - pressPoint;
            mode = Mode::drag;
            selectOnly (light);
            if (lightCallback != nullptr)
                lightCallback->lightSelected (light);
            break;
        }
    }
    repaintDocument();
}

void SxLightTool::documentMouseDrag (const juce::MouseEvent& e)
{
    if (countPointers() != 1 || twoPointerGesture || ! pressTaken || ! hasLights() || mode != Mode::drag)
        return;

    const auto old = dragPoint;
    dragPoint = e.position;
    // One rectangle spans the previous and the new pointer position: half the icon's 110 by 116
    // around the new one, ten pixels more around the old. Moving from (200, 200) to (210, 200)
    // gives x from 135 to 265 and y from 132 to 268.
    const float left = std::min (old.x - 65.0f, dragPoint.x - 55.0f);
    const float top = std::min (old.y - 68.0f, dragPoint.y - 58.0f);
    const float right = std::max (old.x + 65.0f, dragPoint.x + 55.0f);
    const float bottom = std::max (old.y + 68.0f, dragPoint.y + 58.0f);
    if (auto* view = getDocument())
    {
        // Rounded outwards to whole pixels, so that no fractional edge is left undrawn.
        const int x = (int) std::floor (left), y = (int) std::floor (top);
        view->repaint (x, y, (int) std::ceil (right) - x + 1, (int) std::ceil (bottom) - y + 1);
    }
}

void SxLightTool::documentMouseUp (const juce::MouseEvent& e)
{
    const int pointers = countPointers();
    // Acts only when the last pointer lifts, and not after a two-pointer gesture.
    if (pointers == 0 && ! twoPointerGesture && pressTaken)
    {
        switch (mode)
        {
            case Mode::none:
                lightsHidden = ! lightsHidden;
                break;
            case Mode::drag:
                if (auto* light = getSelectedLight())
                    if (e.position.getDistanceFrom (pressPoint) >= minimumDrag)
                    {
                        // The direction comes from where the icon was shown, not from the bare
                        // pointer.
                        setLightDirectionFromViewPoint (*light, e.position + dragOffset);
                        if (lightCallback != nullptr)
                            lightCallback->lightChanged (light);
                    }
                break;
            case Mode::deleteLight:
                deleteSelectedLight();
                break;
            case Mode::duplicateLight:
                duplicateSelectedLight();
                break;
            case Mode::edit:
                // Opens only if the light selected at the press is still the selected one.
                if (currentLight != nullptr && currentLight == getSelectedLight())
                    openLightEditCallout (currentLight);
                break;
        }
        // Cleared before the repaint is carried out, so shownPoint goes back to the light's stored
        // direction.
        mode = Mode::none;
        repaintDocument();
    }
    if (pointers == 0)
    {
        twoPointerGesture = false;
        pressTaken = false;
    }
}

//==============================================================================
void SxLightTool::openLightEditCallout (SxLight* light)
{
    auto* main = GenericAppComponent::getInstance();
    auto* view = getDocument();
    if (light == nullptr || main == nullptr || view == nullptr || shading == nullptr
        || ! shading->lights.contains (light))
        return;

    // One call-out at a time: the old box and rows go before the members below are filled again.
    closeCallout();

    // The icon's place is in view pixels while the box belongs to the main component, so the point
    // is converted, 25 pixels below the light's centre.
    const auto p = main->getLocalPoint (view, lightToViewPoint (*light) + juce::Point<float> (0.0f, 25.0f));
    controlsComponent = new SxLayoutComponent (1, 0);
    controlsComponent->setSize (250, lightRowShown ? 165 : 135);
    buildLightControls (light);

    const int x = (int) p.x;
    const int below = (int) p.y + 10;
    // In a main component 800 high, with p.y at 700 and content 165 high, 710 + 165 does not fit,
    // so y becomes 640.
    const int y = below + controlsComponent->getHeight() < main->getHeight() ? below : (int) p.y - 60;
    auto* box = new SxCallOutBox (*controlsComponent, { x, y, 5, 5 }, main, true);
    // controlChanged recognises the box by this name, so the two strings must stay the same.
    box->setName ("LightEditCalloutBox");
    box->backgroundAlpha = 0.75f;
    box->client = this;
    callOut = box;
    main->showModalOverlay (box, false);
}

SxCallOutBox* SxLightTool::getCallOut() const noexcept
{
    return callOut.getComponent();
}

SxLayoutComponent* SxLightTool::getControlsComponent() const noexcept
{
    return controlsComponent.getComponent();
}

void SxLightTool::closeCallout()
{
    // The rows belong to the content deleted at the end, so the list must not keep them.
    controls.clear();
    auto* content = controlsComponent.getComponent();
    // The members are emptied before the box is told to go, so a second call arriving meanwhile
    // would find nothing left to free.
    controlsComponent = nullptr;
    if (auto* box = callOut.getComponent())
    {
        callOut = nullptr;
        // Without a client the box cannot report this closing back to the tool.
        box->client = nullptr;
        if (! box->isDismissed())
            box->inputAttemptWhenModal();
        // The box lives on until its delayed deletion while the content is deleted now, so the two
        // are separated first.
        if (content != nullptr && content->getParentComponent() == box)
            box->removeChildComponent (content);
        // This may run inside the box's own report.
        sx::deleteAsync (box);
    }
    // Null when no call-out was open or its content has already gone, which delete ignores.
    delete content;
}

void SxLightTool::buildLightControls (SxLight* light)
{
    // Set even while no call-out is open; only the rows depend on one.
    currentLight = light;
    if (controlsComponent == nullptr)
        return;

    controls.clear();
    controlsComponent->rebuild (-5, 0);
    // For null the content is left without rows.
    if (light != nullptr)
    {
        auto* main = GenericAppComponent::getInstance();
        // Each row reports to this tool and is kept in the list that refreshLightControls walks.
        auto addRow = [this] (SxSlider* row) {
            row->addSliderListener (this);
            controlsComponent->addRow (row, false);
            controls.push_back (row);
        };
        // The word and the strength are taken by reference because their addresses go into the
        // row, so both must stay in place while it exists. The word is a member of the tool, the
        // strength a field of the light.
        auto chipRow = [&] (const char* name, const char* title, juce::uint32& word, float& strength,
                            const char* sliderTip, const char* chipTip) {
            auto* row = new SxColorChipSelectionSlider (name, main, title, &word, false);
            row->setValuePointer (&strength);
            row->getSliderBase()->setTooltip (sliderTip);
            row->getPicker()->setTooltip (chipTip);
            row->owner = this;
            addRow (row);
        };
        auto sliderRow = [&] (const char* name, const char* title, float& value, double maximum, const char* tip) {
            auto* row = new SxLabelSlider (name, main, title);
            // Whole steps from 0 up to the row's maximum: 15 for the height, 25 for the softness.
            row->getSliderBase()->setRange (0.0, maximum, 1.0);
            row->setValuePointer (&value);
            row->getSliderBase()->setTooltip (tip);
            addRow (row);
        };

        // Filled before the chips receive their addresses; controlChanged turns the words back
        // into the light's bytes, picking the colour by the row names given below.
        lightColourWord = wordOf (light->lightColour);
        shadowColourWord = wordOf (light->shadowColour);
        if (lightRowShown)
            chipRow ("lightColorSlider", "Light Strength", lightColourWord, light->lightStrength,
                     "The overall strength of the light. Moving the slider right will show more details and left "
                     "will show less details.",
                     "Change light color.");
        chipRow ("shadowColorStrengthSlider", "Shadow Strength", shadowColourWord, light->shadowStrength,
                 "Controls the overall strength of the shadow.", "Change shadow color.");
        sliderRow ("shadowHeightSlider", "Shadow Height", light->shadowHeight, 15.0, "Change how high the shadow is.");
        sliderRow ("shadowRadiusSlider", "Shadow Softness", light->shadowRadius, 25.0,
                   "Change the softness of the shadow.");
    }
    controlsComponent->layoutRows();
    refreshLightControls();
}

void SxLightTool::refreshLightControls()
{
    if (controlsComponent == nullptr)
    {
        controls.clear(); // they went with their component
        return;
    }
    for (auto* control : controls)
        control->updateComponent();
}

//==============================================================================
void SxLightTool::setToolActive (bool shouldBeActive)
{
    SxTool::setToolActive (shouldBeActive);
    if (shouldBeActive)
    {
        lightsHidden = false;
        // The report is made even with nothing selected; the callback then receives null.
        if (lightCallback != nullptr)
            lightCallback->lightSelected (getSelectedLight());
    }
}

void SxLightTool::controlChanged (juce::Component* control)
{
    if (control == nullptr)
        return;
    if (control->getName() == "LightEditCalloutBox")
    {
        // Closing changes no light, so it returns before the lightChanged report.
        closeCallout();
        return;
    }

    // The chips edit words of ours; the light keeps bytes.
    if (currentLight != nullptr && shading != nullptr && shading->lights.contains (currentLight))
    {
        if (control->getName() == "lightColorSlider")
            currentLight->lightColour = colourOf (lightColourWord);
        else if (control->getName() == "shadowColorStrengthSlider")
            currentLight->shadowColour = colourOf (shadowColourWord);
    }
    // Sent for any control other than the box, and it carries the selected light, which may be
    // null.
    if (lightCallback != nullptr)
        lightCallback->lightChanged (getSelectedLight());
}

// Unlike the colours, nothing is copied here: the rows were given pointers to the light's own
// strength, height and softness values.
void SxLightTool::sliderValueChanged (juce::Slider*)
{
    if (lightCallback != nullptr)
        lightCallback->lightChanged (getSelectedLight());
}
