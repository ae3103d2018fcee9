// The light tool through the document view: where lights sit, how presses
// pick and aim them, and the edit call-out.
#include "document/GenericAppDocument.h"
#include "core/SxShading.h"
#include "tests/kit/KitTestSupport.h"
#include "tools/SxLightTool.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/base/SxLabel.h"
#include "ui/kit/controls/SxColorChipSelectionSlider.h"
#include "ui/kit/controls/SxColorPicker.h"
#include "ui/kit/controls/SxLabelSlider.h"
#include "ui/kit/dialogs/SxCallOutBox.h"
#include "ui/kit/layout/SxLayoutComponent.h"

#include <cmath>

namespace
{
// Records what the tool reports and, on a selection, calls back into the tool to build the rows
// for that light. Tests can therefore expect controls without building them by hand.
struct LightOwner : SxLightToolCallback
{
    void lightChanged (SxLight* l) override { changed.push_back (l); }
    void lightSelected (SxLight* l) override
    {
        selected.push_back (l);
        if (tool != nullptr)
            tool->buildLightControls (l);
    }
    std::vector<SxLight*> changed, selected;
    // Null until SetUp has made the tool, because the owner is handed to the tool's constructor
    // first. Selections reported before that are recorded without building controls.
    SxLightTool* tool = nullptr;
};

juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p)
{
    // Each event gives its own position as the mouse-down position, so the drag distance JUCE
    // derives from it is zero. A gesture is therefore known only from the sequence of press, drag
    // and release.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time (0),
                             p, juce::Time (0), 1, false);
}

// A 400 x 300 picture at scale 1 from view (100, 100): its rectangle is
// (100, 100) to (499, 399), centre (299.5, 249.5), half-sizes 200 x 150.
class LightView : public sx::test::KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        app->setSize (800, 600); // the document view fills it
        GenericAppDocument::resetLastViewSize();
        view = std::make_unique<GenericAppDocument> (false);
        view->setSize (800, 600);
        // The view takes its own reference; the fixture keeps the one from new and gives it back
        // in TearDown.
        view->setImage (picture);
        view->setScaleAndOrigin (1.0f, { 100.0f, 100.0f });
        shading = std::make_unique<SxShading>();
        tool = std::make_unique<SxLightTool> ("lightTool", juce::Image(), juce::Image(), juce::Image(), &owner,
                                              shading.get());
        owner.tool = tool.get();
        view->setCurrentTool (tool.get());
        tool->setDocument (view.get());
        tool->setToolActive (true);
        // Setting up and activating may already have reported lights. Dropping those entries lets
        // a test count just the calls it causes.
        owner.changed.clear();
        owner.selected.clear();
    }
    void TearDown() override
    {
        // The tool goes first because it holds pointers to the view, the shading and the owner.
        // The picture is released once the view that shows it is gone.
        tool.reset();
        view.reset();
        picture->decRef();
        GenericAppDocument::resetLastViewSize();
        KitTest::TearDown();
    }

    // Looked up on each call, so it follows a deletion or a new shading. A reference kept from an
    // earlier call may point to a deleted light.
    SxLight& first() { return *shading->getLight (0); }
    SxLight& addLight (float azimuth, float elevation)
    {
        auto* l = new SxLight();
        l->azimuth = azimuth;
        l->elevation = elevation;
        // The shading's list receives the raw pointer, and the returned reference is good only as
        // long as the light stays in that list.
        shading->lights.add (l);
        return *l;
    }

    void press (juce::Point<float> p) { view->mouseDown (eventAt (*view, p)); }
    void drag (juce::Point<float> p) { view->mouseDrag (eventAt (*view, p)); }
    void release (juce::Point<float> p) { view->mouseUp (eventAt (*view, p)); }
    void click (juce::Point<float> p)
    {
        press (p);
        release (p);
    }

    juce::Image paint()
    {
        // The canvas starts fully transparent, so a pixel with alpha above zero was drawn by the
        // tool.
        juce::Image image (juce::Image::ARGB, 800, 600, true);
        juce::Graphics g (image);
        tool->paintOverlay (g, {});
        return image;
    }

    static constexpr float root2 = SxLightTool::viewReach;
    SxImageRgbaBytes* picture = new SxImageRgbaBytes (400, 300);
    std::unique_ptr<GenericAppDocument> view;
    std::unique_ptr<SxShading> shading;
    LightOwner owner;
    std::unique_ptr<SxLightTool> tool;
};

bool isFiniteLight (const SxLight& l)
{
    return std::isfinite (l.azimuth) && std::isfinite (l.elevation);
}
} // namespace

TEST_F (LightView, ViewPointsAndDirectionsMapBothWays)
{
    // The cosine of the elevation is capped at 0.99999, so a light aimed from the view never lies
    // quite flat: the lowest elevation is about 0.00285, not 0.
    const double lowest = std::acos (0.99999) / juce::MathConstants<double>::halfPi;
    struct Case
    {
        float azimuth, elevation;
        juce::Point<float> point;
    };
    // Halfway up, along an axis, the light sits on the rectangle's edge.
    const float k = 0.70710678f;
    // Azimuth counts whole turns and elevation quarter turns. The distance from the centre is
    // half-size times root2 times the cosine of the elevation. Case one: 200 * 1.4142 * cos 45° =
    // 200, so x = 499.5. Case three: half a turn points left and cos 22.5° = 0.9239 gives 261.3,
    // so x is about 38.2. Case four: a negative quarter turn points up, and 81.2 puts y at about
    // 168.3.
    const Case cases[] = {
        { 0.0f, 0.5f, { 499.5f, 249.5f } },
        { 0.125f, 0.5f, { 299.5f + 200.0f * k, 249.5f + 150.0f * k } },
        { 0.5f, 0.25f, { 299.5f - 200.0f * root2 * std::cos (juce::MathConstants<float>::pi * 0.125f), 249.5f } },
        { -0.25f, 0.75f, { 299.5f, 249.5f - 150.0f * root2 * std::cos (juce::MathConstants<float>::pi * 0.375f) } },
    };
    for (const auto& c : cases)
    {
        SxLight light;
        light.azimuth = c.azimuth;
        light.elevation = c.elevation;
        const auto p = tool->lightToViewPoint (light);
        EXPECT_NEAR (p.x, c.point.x, 1.0e-3) << c.azimuth << ", " << c.elevation;
        EXPECT_NEAR (p.y, c.point.y, 1.0e-3) << c.azimuth << ", " << c.elevation;

        SxLight back;
        tool->setLightDirectionFromViewPoint (back, p);
        // Azimuths that differ by whole turns are the same direction, so -0.25 may come back as
        // 0.75. The remainder measures the gap to the nearest whole turn and accepts both.
        EXPECT_NEAR (std::remainder (back.azimuth - c.azimuth, 1.0f), 0.0f, 1.0e-5);
        EXPECT_NEAR (back.elevation, c.elevation, 1.0e-4);
    }

    // The lowest elevation reaches the square root of two half-sizes and no further.
    for (float azimuth : { 0.0f, 0.125f, 0.3f, 0.5f, 0.875f })
    {
        SxLight light;
        light.azimuth = azimuth;
        // At elevation 0 the cosine is 1, which puts the light at the full reach: 200 * 1.4142 =
        // 282.8 pixels sideways at azimuth 0. The small allowance covers float rounding.
        light.elevation = 0.0f;
        const auto p = tool->lightToViewPoint (light);
        EXPECT_LE (std::abs (p.x - 299.5f), 200.0f * root2 + 1.0e-3f);
        EXPECT_LE (std::abs (p.y - 249.5f), 150.0f * root2 + 1.0e-3f);
    }
    // At the edge of that reach and beyond it: the lowest elevation.
    for (auto p : { juce::Point<float> (299.5f + 200.0f * root2, 249.5f), juce::Point<float> (299.5f, 249.5f + 900.0f),
                    juce::Point<float> (-2000.0f, -2000.0f) })
    {
        // Beyond the reach the distance would ask for a cosine above 1, whose arc cosine is not a
        // number. The second point lies 900 / 212.1 = 4.2 reaches below the centre and must be
        // held at the lowest elevation.
        SxLight light;
        tool->setLightDirectionFromViewPoint (light, p);
        EXPECT_NEAR (light.elevation, lowest, 1.0e-6) << p.toString();
    }
    // At the very centre: straight overhead, the azimuth kept, nothing undefined.
    SxLight centre;
    // With both offsets zero there is no direction to take an azimuth from, so a value other than
    // the default is set to show that it is kept.
    centre.azimuth = 0.3f;
    tool->setLightDirectionFromViewPoint (centre, { 299.5f, 249.5f });
    EXPECT_EQ (centre.azimuth, 0.3f);
    EXPECT_EQ (centre.elevation, 1.0f);
}

TEST_F (LightView, ASingleLightHasNoDeleteBoxAndIsNeverDeleted)
{
    auto& light = first();
    const auto p = tool->lightToViewPoint (light);
    const auto deleteBox = SxLightTool::getLightHandleRect (p, SxLightTool::Handle::deleteLight);
    // Painted while there is one light, to be compared below with the same spot once there are
    // two.
    const auto single = paint();

    click (deleteBox.getCentre());
    EXPECT_EQ (shading->getNumLights(), 1);
    tool->deleteSelectedLight();
    EXPECT_EQ (shading->getNumLights(), 1);
    EXPECT_TRUE (owner.changed.empty());

    // A second light far away brings the delete icon.
    tool->lightsHidden = false;
    // The lights are switched back on first because the click above may have hidden them, and then
    // the two paintings would differ for a reason other than the delete icon.
    addLight (0.5f, 0.0f);
    const auto pair = paint();
    const auto c = deleteBox.getCentre().toInt();
    EXPECT_NE (single.getPixelAt (c.x, c.y), pair.getPixelAt (c.x, c.y));
    // The press only arms the deletion through the mode; the light is removed on release.
    press (deleteBox.getCentre());
    EXPECT_EQ (tool->mode, SxLightTool::Mode::deleteLight);
    release (deleteBox.getCentre());
    ASSERT_EQ (shading->getNumLights(), 1);
    // The box pressed belonged to the former first light, so the earlier reference must not be
    // used any more. The light that remains moves to index 0, is selected, and is reported through
    // both callbacks.
    EXPECT_TRUE (first().selected);
    EXPECT_EQ (owner.changed.back(), &first());
    EXPECT_EQ (owner.selected.back(), &first());
}

TEST_F (LightView, APressNearALightSelectsItAndOnlyADragOfFivePixelsAimsIt)
{
    auto& other = addLight (0.5f, 0.5f);
    const auto start = tool->lightToViewPoint (other);
    // The round that must not move comes first, because start is worked out once and would be out
    // of date after a light had been aimed.
    for (auto [distance, moves] : { std::pair<float, bool> { 4.0f, false }, { 6.0f, true } })
    {
        const float azimuth = other.azimuth, elevation = other.elevation;
        owner.changed.clear();
        // Gripping the icon 20 pixels below its centre gives an offset the tool has to remember.
        // Without it, the release would pull the centre down to the pointer.
        press (start + juce::Point<float> (0.0f, 20.0f));
        EXPECT_EQ (tool->mode, SxLightTool::Mode::drag);
        EXPECT_TRUE (other.selected);
        EXPECT_FALSE (first().selected);
        EXPECT_EQ (owner.selected.back(), &other);
        drag (start + juce::Point<float> (distance, 20.0f));
        EXPECT_EQ (other.azimuth, azimuth); // only the release aims it
        release (start + juce::Point<float> (distance, 20.0f));
        EXPECT_EQ (tool->mode, SxLightTool::Mode::none);
        EXPECT_EQ (other.azimuth != azimuth || other.elevation != elevation, moves) << distance;
        EXPECT_EQ (owner.changed.size(), moves ? 1u : 0u);
        if (moves)
        {
            // The icon's centre follows the pointer, whatever the grip.
            const auto now = tool->lightToViewPoint (other);
            // The pointer ends at start + (6, 20) and the grip was (0, 20), so the centre belongs
            // at start + (6, 0). Half a pixel is allowed for the way through angles and back.
            EXPECT_NEAR (now.x, start.x + distance, 0.5f);
            EXPECT_NEAR (now.y, start.y, 0.5f);
        }
    }
}

TEST_F (LightView, ReleasesOnEmptyCanvasHideAndShowTheLightsAndActivatingShowsThem)
{
    const auto at = tool->lightToViewPoint (first()).toInt();
    EXPECT_GT (paint().getPixelAt (at.x, at.y).getAlpha(), 0);
    click ({ 20.0f, 20.0f });
    EXPECT_TRUE (tool->lightsHidden);
    const auto hidden = paint();
    // Sampling every sixth pixel is enough, as a solid icon six or more pixels wide and high
    // cannot fall between the samples.
    for (int y = 0; y < 600; y += 6)
        for (int x = 0; x < 800; x += 6)
            ASSERT_EQ (hidden.getPixelAt (x, y).getAlpha(), 0);
    click ({ 20.0f, 20.0f });
    EXPECT_FALSE (tool->lightsHidden);

    // A third click hides the lights again, so that activating the tool has something to undo.
    click ({ 20.0f, 20.0f });
    tool->setToolActive (false);
    tool->setToolActive (true);
    EXPECT_FALSE (tool->lightsHidden);
    EXPECT_EQ (owner.selected.back(), &first());
}

TEST_F (LightView, DuplicatesJitterWithinTheirBoundsAndNeverPassOverhead)
{
    first().azimuth = 0.2f;
    // So close to overhead, the jitter of up to 0.0475 could reach 1.0375. The elevation therefore
    // has to be capped at 1, and 200 rounds make it very likely that the cap is met.
    first().elevation = 0.99f;
    for (int i = 0; i < 200; ++i)
    {
        // Each duplicate ends up selected. Selecting the first light again makes every copy start
        // from 0.2 and 0.99; copies of copies would drift out of the bounds checked below.
        for (auto* l : shading->lights)
            l->selected = false;
        first().selected = true;
        tool->duplicateSelectedLight();
        auto& copy = *shading->getLight (shading->getNumLights() - 1);
        ASSERT_TRUE (copy.selected);
        ASSERT_FALSE (first().selected);
        ASSERT_GE (copy.azimuth, 0.2f - 0.0025f);
        ASSERT_LT (copy.azimuth, 0.2f + 0.0475f);
        ASSERT_GE (copy.elevation, 0.99f - 0.0025f);
        ASSERT_LE (copy.elevation, 1.0f);
    }
    EXPECT_EQ (owner.changed.size(), 200u);
    // The original plus 200 copies makes 201 lights, so the newest has index 200.
    EXPECT_EQ (owner.selected.back(), shading->getLight (200));
}

TEST_F (LightView, TheEditIconOpensTheCalloutWithTheLightsRows)
{
    auto& light = first();
    const auto editBox = SxLightTool::getLightHandleRect (tool->lightToViewPoint (light), SxLightTool::Handle::edit);
    click (editBox.getCentre());
    auto* box = tool->getCallOut();
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "LightEditCalloutBox");
    EXPECT_EQ (box->backgroundAlpha, 0.75f);
    EXPECT_TRUE (app->shownOverlays.contains (box));
    EXPECT_EQ (tool->getControlsComponent()->getBounds().getWidth(), 250);
    EXPECT_EQ (tool->getControlsComponent()->getHeight(), 165);

    struct Row
    {
        const char* name;
        const char* title;
        // Points into the light itself. The sliders hold this same address and work on the field
        // directly, which is why the rows must be rebuilt or removed before a light is freed.
        float* value;
        double maximum;
        const char* tip;
    };
    const Row rows[] = {
        { "lightColorSlider", "Light Strength", &light.lightStrength, 1.0,
          "The overall strength of the light. Moving the slider right will show more details and left will show less "
          "details." },
        { "shadowColorStrengthSlider", "Shadow Strength", &light.shadowStrength, 1.0,
          "Controls the overall strength of the shadow." },
        { "shadowHeightSlider", "Shadow Height", &light.shadowHeight, 15.0, "Change how high the shadow is." },
        { "shadowRadiusSlider", "Shadow Softness", &light.shadowRadius, 25.0, "Change the softness of the shadow." },
    };
    const auto& controls = tool->getControls();
    ASSERT_EQ (controls.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        auto* base = controls[i]->getSliderBase();
        EXPECT_EQ (controls[i]->getName(), rows[i].name);
        EXPECT_EQ (base->getValuePointer(), rows[i].value);
        EXPECT_EQ (base->getMaximum(), rows[i].maximum);
        EXPECT_EQ (base->getTooltip(), rows[i].tip);
        // The rows come in two kinds, with a colour chip or with just a label, and each class has
        // its own way to the label. The cast picks the kind; the first two rows are required to be
        // chips further down.
        if (auto* chip = dynamic_cast<SxColorChipSelectionSlider*> (controls[i]))
        {
            EXPECT_EQ (chip->getLabel()->getText(), rows[i].title);
        }
        else
        {
            auto* labelled = dynamic_cast<SxLabelSlider*> (controls[i]);
            ASSERT_NE (labelled, nullptr);
            EXPECT_EQ (labelled->getLabel()->getText(), rows[i].title);
        }
        EXPECT_FLOAT_EQ ((float) base->getValue(), *rows[i].value);
    }
    auto* lightChip = dynamic_cast<SxColorChipSelectionSlider*> (controls[0]);
    auto* shadowChip = dynamic_cast<SxColorChipSelectionSlider*> (controls[1]);
    ASSERT_NE (lightChip, nullptr);
    ASSERT_NE (shadowChip, nullptr);
    EXPECT_EQ (lightChip->getPicker()->getTooltip(), "Change light color.");
    EXPECT_EQ (shadowChip->getPicker()->getTooltip(), "Change shadow color.");

    // A chip's colour word reaches the light's bytes, and the layer hears of it.
    owner.changed.clear();
    // Four different bytes show the order in the word: alpha is the lowest byte, then red, green,
    // and blue as the highest. A swapped pair would show up at once.
    lightChip->colorChanged (nullptr, 0x44332211u);
    EXPECT_EQ (light.lightColour.alpha, 0x11);
    EXPECT_EQ (light.lightColour.red, 0x22);
    EXPECT_EQ (light.lightColour.green, 0x33);
    EXPECT_EQ (light.lightColour.blue, 0x44);
    shadowChip->colorChanged (nullptr, 0xFF0000FFu);
    EXPECT_EQ (light.shadowColour.alpha, 0xFF);
    EXPECT_EQ (light.shadowColour.red, 0x00);
    EXPECT_EQ (light.shadowColour.blue, 0xFF);
    EXPECT_EQ (owner.changed.size(), 2u);

    // Dismissed, it closes and is freed afterwards.
    juce::Component::SafePointer<SxCallOutBox> watch (box);
    // Dismissal is done in two steps. The tool forgets the box and its rows at once, but the box
    // is still running its own method here, so it is deleted later, when messages are pumped. The
    // safe pointer turns null at that moment.
    box->inputAttemptWhenModal();
    EXPECT_EQ (tool->getCallOut(), nullptr);
    EXPECT_EQ (tool->getControlsComponent(), nullptr);
    EXPECT_TRUE (tool->getControls().empty());
    EXPECT_NE (watch.getComponent(), nullptr);
    pump();
    EXPECT_EQ (watch.getComponent(), nullptr);
}

TEST_F (LightView, WithoutTheLightRowTheCalloutIsShorterAndSitsAboveWhenBelowHasNoRoom)
{
    tool->lightRowShown = false;
    auto& light = first();
    tool->openLightEditCallout (&light);
    ASSERT_NE (tool->getCallOut(), nullptr);
    EXPECT_EQ (tool->getControlsComponent()->getWidth(), 250);
    // Leaving out the light row takes 30 pixels off the 165 of the full panel.
    EXPECT_EQ (tool->getControlsComponent()->getHeight(), 135);
    ASSERT_EQ (tool->getControls().size(), 3u);
    EXPECT_EQ (tool->getControls()[0]->getName(), "shadowColorStrengthSlider");
    auto p = tool->lightToViewPoint (light);
    // The box points at a 5 x 5 area below the light. The y value is cut to a whole number before
    // the 10 is added, and the test has to do it in the same order.
    EXPECT_EQ (tool->getCallOut()->getTargetArea(), juce::Rectangle<int> ((int) p.x, (int) (p.y + 25.0f) + 10, 5, 5));

    // A light low in the view: above.
    light.azimuth = 0.25f;
    // A quarter turn points down, and elevation 0 gives the full reach: y = 249.5 + 212.1 = 461.6.
    // Adding 25, 10 and the panel's 135 gives 631.6, more than the app's height of 600, so there
    // is no room below.
    light.elevation = 0.0f;
    tool->openLightEditCallout (&light);
    p = tool->lightToViewPoint (light);
    ASSERT_GT (p.y + 25.0f + 10.0f + 135.0f, (float) app->getHeight());
    // The target moves up to 486 - 60 = 426 instead of 496.
    EXPECT_EQ (tool->getCallOut()->getTargetArea().getY(), (int) (p.y + 25.0f) - 60);
    pump();
}

TEST_F (LightView, ANewShadingOrADeleteNeverLeavesTheCalloutOnFreedLights)
{
    // Delete while open: the rows move to the light that stays first.
    auto& second = addLight (0.5f, 0.5f);
    // Exactly one light is left selected, so the deletion below is sure to remove the light whose
    // rows are open.
    for (auto* l : shading->lights)
        l->selected = (l == &second);
    tool->openLightEditCallout (&second);
    tool->deleteSelectedLight();
    ASSERT_EQ (shading->getNumLights(), 1);
    ASSERT_EQ (tool->getControls().size(), 4u);
    EXPECT_EQ (tool->getCurrentLight(), &first());
    // The third row is the shadow height. Its pointer must now lead into the light that stays,
    // since the one it was opened for has been freed.
    EXPECT_EQ (tool->getControls()[2]->getSliderBase()->getValuePointer(), &first().shadowHeight);

    // A new shading while open, the old one freed at once: the call-out is
    // gone, and using the tool touches only the new lights.
    juce::Component::SafePointer<SxCallOutBox> watch (tool->getCallOut());
    auto fresh = std::make_unique<SxShading>();
    // The tool gets the new shading while the old one still exists; the assignment below then
    // frees the old lights. In the opposite order the tool would hold pointers to freed lights
    // while it switches.
    tool->setShading (fresh.get());
    shading = std::move (fresh);
    EXPECT_EQ (tool->getCallOut(), nullptr);
    EXPECT_TRUE (tool->getControls().empty());
    EXPECT_EQ (tool->getCurrentLight(), nullptr);
    pump();
    EXPECT_EQ (watch.getComponent(), nullptr);
    paint();
    // Ten pixels below the centre still counts as a press on the light. As the pointer does not
    // move, the click selects without aiming.
    click (tool->lightToViewPoint (first()) + juce::Point<float> (0.0f, 10.0f));
    EXPECT_EQ (tool->getSelectedLight(), &first());
    EXPECT_TRUE (isFiniteLight (first()));
}

TEST_F (LightView, NoShadingNoLightsOrNoPictureAreaDrawNothingAndIgnorePresses)
{
    // True when no sampled pixel has been painted, looking at every fourth pixel in both
    // directions.
    auto blank = [this] {
        auto image = paint();
        for (int y = 0; y < 600; y += 4)
            for (int x = 0; x < 800; x += 4)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    };
    shading->lights.clear();
    EXPECT_TRUE (blank());
    // The same click hides the lights when there are some. With an empty list it must leave the
    // flag alone, or lights added later would start out hidden.
    click ({ 20.0f, 20.0f });
    EXPECT_FALSE (tool->lightsHidden);

    tool->setShading (nullptr);
    EXPECT_TRUE (blank());
    click ({ 20.0f, 20.0f });
    EXPECT_FALSE (tool->lightsHidden);
    // With no shading there is no light to work on, so these three calls must return without doing
    // anything.
    tool->duplicateSelectedLight();
    tool->deleteSelectedLight();
    tool->openLightEditCallout (nullptr);
    EXPECT_EQ (tool->getCallOut(), nullptr);

    // A one-pixel picture has no area: nothing drawn, nothing aimed.
    auto fresh = std::make_unique<SxShading>();
    tool->setShading (fresh.get());
    shading = std::move (fresh);
    auto* dot = new SxImageRgbaBytes (1, 1);
    view->setImage (dot);
    // The view holds its own reference by now, so the test can drop the one from new straight
    // away.
    dot->decRef();
    EXPECT_TRUE (blank());
    const float azimuth = first().azimuth;
    // A drag of 200 pixels each way is far beyond the five that aim a light, so an unchanged
    // azimuth is due to the picture having no area and not to a short movement.
    press ({ 100.0f, 100.0f });
    drag ({ 300.0f, 300.0f });
    release ({ 300.0f, 300.0f });
    EXPECT_EQ (first().azimuth, azimuth);
    EXPECT_FALSE (tool->lightsHidden);
    // Called directly, past the handling of presses: with no half-size to measure against, the
    // division must not leave an infinite or undefined angle in the light.
    tool->setLightDirectionFromViewPoint (first(), { 50.0f, 50.0f });
    EXPECT_TRUE (isFiniteLight (first()));
    EXPECT_EQ (first().azimuth, azimuth);
}

TEST (LightToolArtwork, TheIconsAreBuiltIn)
{
    // An image that could not be found or decoded has empty bounds, so comparing the size also
    // proves that the name leads to a real picture.
    for (const char* name : { "lightToolLight", "lightToolLightSelected" })
        EXPECT_EQ (SxKitArtwork::get (juce::String (name) + ".png").getBounds(), juce::Rectangle<int> (220, 232)) << name;
    for (const char* name : { "lightToolDelete", "lightToolDuplicate", "lightToolEdit" })
        EXPECT_EQ (SxKitArtwork::get (juce::String (name) + ".png").getBounds(), juce::Rectangle<int> (44, 44)) << name;
}
