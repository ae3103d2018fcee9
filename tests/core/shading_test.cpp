/*
 * Tests how lights, shading settings and materials turn their fields into prepared values, and how
 * lights and shading survive a save and a load. Prepared values are read after prepareLights or
 * prepareForImage, save for one check that a new light already has its direction. The storage
 * tests write a nested record into a parent property set and load it into a second object, while
 * putRecord makes incomplete or odd records for the same loaders. The pixel test shades single
 * pixel words with the prepared light and compares them with arithmetic written out beside the
 * call.
 */
#include "core/SxLight.h"
#include "core/SxMaterial.h"
#include "core/SxPropertySet.h"
#include "core/SxShading.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Values go in as text, so a test can store what is no usable number, such as "nan", or leave keys
// out altogether.
void putRecord (juce::PropertySet& parent, const juce::String& key, std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    SxPropertySet record;
    for (auto& p : pairs)
        record.setValue (p.first, p.second);
    setNestedSetProperty (parent, key, record);
}
} // namespace

TEST (Light, DefaultsAndPreparedDirection)
{
    SxShading shading;
    // A new SxShading brings one light with it, and that light is selected although a bare SxLight
    // is not.
    ASSERT_EQ (shading.getNumLights(), 1);
    auto* light = shading.getLight (0);
    EXPECT_TRUE (light->selected);
    EXPECT_FALSE (SxLight().selected);
    // The direction is copied because light points at the object that prepareLights writes to;
    // reading it only afterwards would compare the new values with themselves.
    const float before[3] = { light->preparedDirection[0], light->preparedDirection[1], light->preparedDirection[2] };
    shading.prepareLights (nullptr, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (light->preparedDirection[i], before[i], 1e-5f);
    // Type 0: s = 0.5 / 0.75; colour factors x s; intensity s x (127/255 x 0.5).
    const float s = 0.5f / 0.75f;
    EXPECT_FLOAT_EQ (light->preparedColour[0], s);
    EXPECT_FLOAT_EQ (light->preparedIntensity, s * (127 / 255.0f) * 0.5f);

    // Preparing again must replace the earlier results: type 2 has colour factor 1 where type 0
    // had s, and its intensity takes 0.7 in place of s.
    light->lightType = 2;
    shading.prepareLights (nullptr, false);
    EXPECT_FLOAT_EQ (light->preparedColour[0], 1.0f);
    EXPECT_FLOAT_EQ (light->preparedIntensity, (127 / 255.0f) * 0.5f * 0.7f);
}

TEST (Light, StoredRecord)
{
    SxLight light;
    light.lightType = 1;
    light.azimuth = 0.125f;
    light.elevation = 0.75f;
    light.lightColour = { 10, 20, 30, 40 };
    light.lightStrength = 0.9f;
    light.shadowColour = { 200, 1, 2, 3 };
    light.shadowStrength = 0.4f;
    light.shadowHeight = 7.5f;
    light.shadowRadius = 2.25f;
    light.featherDistance = 0.5f;
    light.selected = true;
    light.elevationLowerModifier = 0.1f;
    light.elevationUpperModifier = 0.8f;

    SxPropertySet parent;
    light.saveToPropertySet (parent, "light");
    SxPropertySet record;
    ASSERT_TRUE (getNestedSetProperty (parent, "light", record));
    const juce::StringArray keys { "lightType", "lightDirection.azimuth", "lightDirection.elevation",
                                   "lightColor.red", "lightColor.green", "lightColor.blue", "lightColor.alpha",
                                   "lightStrength", "shadowColor.red", "shadowColor.green", "shadowColor.blue",
                                   "shadowColor.alpha", "shadowStrength", "shadowHeight", "shadowRadius",
                                   "featherDistance", "selected", "lightElevationLowerModifier",
                                   "lightElevationUpperModifier" };
    // StringArray equality depends on order, so saving must write the keys in just this sequence.
    EXPECT_EQ (record.getAllProperties().getAllKeys(), keys);
    // The colour initialisers put alpha first: { 10, 20, 30, 40 } is alpha 10, red 20, green 30,
    // blue 40.
    EXPECT_EQ (record.getValue ("lightColor.alpha"), "10");

    SxLight back;
    back.loadFromPropertySet (parent, "light");
    EXPECT_EQ (back.lightType, 1);
    EXPECT_FLOAT_EQ (back.azimuth, 0.125f);
    EXPECT_FLOAT_EQ (back.elevation, 0.75f);
    EXPECT_EQ (back.lightColour.alpha, 10);
    EXPECT_EQ (back.lightColour.blue, 40);
    EXPECT_EQ (back.shadowColour.alpha, 200);
    EXPECT_EQ (back.shadowColour.green, 2);
    EXPECT_FLOAT_EQ (back.shadowRadius, 2.25f);
    EXPECT_TRUE (back.selected);
    EXPECT_FLOAT_EQ (back.elevationLowerModifier, 0.1f);
    EXPECT_FLOAT_EQ (back.elevationUpperModifier, 0.8f);

    // No record: unchanged. Missing keys: 0, the upper modifier 1. Colours in
    // 8 bits; garbage reads as the defaults.
    SxLight same;
    same.loadFromPropertySet (parent, "none");
    EXPECT_FLOAT_EQ (same.azimuth, -0.375f);
    // Colours keep their low 8 bits: 300 - 256 = 44, and -1 becomes 255. 1e300 fits a double but
    // not a float, so it ends as 0 just like "inf". A flag stored as 7 still reads as true.
    putRecord (parent, "odd", { { "lightColor.red", "300" }, { "lightColor.green", "nan" }, { "shadowHeight", "inf" },
                                { "lightDirection.azimuth", "1e300" }, { "selected", "7" }, { "lightColor.blue", "-1" } });
    SxLight odd;
    odd.loadFromPropertySet (parent, "odd");
    EXPECT_EQ (odd.lightColour.red, 44);
    EXPECT_EQ (odd.lightColour.green, 0);
    EXPECT_EQ (odd.lightColour.blue, 255);
    EXPECT_EQ (odd.lightColour.alpha, 0);
    EXPECT_EQ (odd.shadowHeight, 0.0f);
    EXPECT_EQ (odd.azimuth, 0.0f);
    EXPECT_EQ (odd.lightStrength, 0.0f);
    EXPECT_EQ (odd.elevationUpperModifier, 1.0f);
    EXPECT_TRUE (odd.selected);
}

TEST (Shading, StoredRecordKeepsLightsInOrder)
{
    SxShading a;
    a.ambientLight = { 191, 250, 240, 230 };
    a.caustic = 0.5f;
    a.highlightWidth = 0.75f;
    a.edgeIlluminate = true;
    a.illuminateAsTranslucent = true;
    a.getLight (0)->selected = false;
    a.getLight (0)->azimuth = 0.1f;
    for (float az : { 0.2f, 0.3f })
    {
        auto* l = new SxLight();
        l->azimuth = az;
        // Of 0.2 and 0.3 only the latter exceeds 0.25, so a mix-up of lights would show in the
        // flags as well as in the azimuths.
        l->selected = az > 0.25f;
        a.lights.add (l);
    }

    SxPropertySet parent;
    a.saveToPropertySet (parent, "shading");
    SxShading b;
    b.loadFromPropertySet (parent, "shading");
    EXPECT_EQ (b.ambientLight.alpha, 191);
    EXPECT_EQ (b.ambientLight.blue, 230);
    EXPECT_FLOAT_EQ (b.caustic, 0.5f);
    EXPECT_FLOAT_EQ (b.highlightWidth, 0.75f);
    EXPECT_TRUE (b.edgeIlluminate);
    EXPECT_TRUE (b.illuminateAsTranslucent);
    ASSERT_EQ (b.getNumLights(), 3);
    const float az[] = { 0.1f, 0.2f, 0.3f };
    const bool sel[] = { false, false, true };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ (b.getLight (i)->azimuth, az[i]);
        EXPECT_EQ (b.getLight (i)->selected, sel[i]);
    }

    // Copies are deep.
    SxShading c = b;
    c.getLight (0)->azimuth = 0.9f;
    EXPECT_FLOAT_EQ (b.getLight (0)->azimuth, 0.1f);
    // c already holds three lights, so assignment must replace them; adding to them would give
    // six.
    c = a;
    EXPECT_EQ (c.getNumLights(), 3);

    // No record leaves everything; a count of 0 or none leaves no lights; a
    // huge stored count is capped.
    SxShading d;
    d.loadFromPropertySet (parent, "nothing");
    EXPECT_EQ (d.getNumLights(), 1);
    // A record that exists is applied in full: with no lightCount the light that d started with
    // goes, and the absent highlightWidth reads as 0.
    putRecord (parent, "empty", { { "caustic", "0.25" } });
    d.loadFromPropertySet (parent, "empty");
    EXPECT_EQ (d.getNumLights(), 0);
    EXPECT_FLOAT_EQ (d.caustic, 0.25f);
    EXPECT_EQ (d.highlightWidth, 0.0f);
    putRecord (parent, "huge", { { "lightCount", "2000000000" } });
    d.loadFromPropertySet (parent, "huge");
    EXPECT_EQ (d.getNumLights(), SxShading::maxStoredLights);
    // The lights made for the count find no keys of their own, so even the first is unselected,
    // unlike the first light of a new SxShading.
    EXPECT_FALSE (d.getLight (0)->selected);
    putRecord (parent, "negative", { { "lightCount", "-4" } });
    d.loadFromPropertySet (parent, "negative");
    EXPECT_EQ (d.getNumLights(), 0);
}

TEST (Shading, ShadePixelAndCalibration)
{
    SxShading shading;
    shading.ambientLight = { 191, 255, 255, 255 };
    shading.prepareLights (nullptr, false);
    const float a = 191 / 255.0f;

    // All lights facing away: the colour times the ambient; alpha gains on top.
    uint32_t p = sx::makePixelWord (255, 200, 100, 50);
    // A vector of length 1, as 0.25 + 0.25 + 0.5 = 1, turned away from the light. Only the ambient
    // part is left: red is 191 x 200 / 255 = 149.8, cut to 149.
    const float away[3] = { 0.5f, 0.5f, -0.70710677f };
    shading.shadePixel (p, away);
    EXPECT_EQ (sx::wordAlpha (p), 255);
    EXPECT_EQ (sx::wordRed (p), (int) (a * (200 / 255.0f) * 255.0f));
    EXPECT_EQ (sx::wordGreen (p), (int) (a * (100 / 255.0f) * 255.0f));
    EXPECT_EQ (sx::wordBlue (p), (int) (a * (50 / 255.0f) * 255.0f));

    // Facing the light adds the Lambert term.
    auto* l = shading.getLight (0);
    uint32_t q = sx::makePixelWord (255, 64, 64, 64);
    // With the light's own direction as the normal the cosine is 1, so the light adds its full
    // colour: 64 x (0.749 + 0.667) = 90.6, cut to 90.
    shading.shadePixel (q, l->preparedDirection);
    const float c = 64 / 255.0f;
    EXPECT_EQ (sx::wordRed (q), (int) ((a * c + 1.0f * l->preparedColour[0] * c) * 255.0f));

    // Other light types do not shade.
    l->lightType = 1;
    uint32_t r = sx::makePixelWord (255, 64, 64, 64);
    shading.shadePixel (r, l->preparedDirection);
    EXPECT_EQ (sx::wordRed (r), (int) (a * c * 255.0f));
    // The light must be type 0 again before calibration, or it would add nothing to the shaded
    // grey.
    l->lightType = 0;

    shading.prepareLights (nullptr, true);
    uint32_t grey = sx::makePixelWord (255, 64, 64, 64);
    const float up[3] = { 0, 0, 1 };
    shading.shadePixel (grey, up);
    // The gain is what brings the shaded grey back to 64. shadePixel must leave it out, or red
    // would already be near 64 here and the quotient near 1.
    EXPECT_FLOAT_EQ (shading.calibrationGain, 64.0f / (float) sx::wordRed (grey));

    // Nothing lit: no gain to give, and no division by zero.
    SxShading dark;
    dark.ambientLight = { 0, 0, 0, 0 };
    // With neither ambient nor lights the shaded grey is 0, and 64 / 0 must not become the gain.
    dark.lights.clear();
    dark.prepareLights (nullptr, true);
    EXPECT_EQ (dark.calibrationGain, 1.0f);
    EXPECT_TRUE (std::isfinite (dark.heightFactor));

    SxImageRgbaBytes image (2048, 512);
    // A width of 2048 gives scale 2, and in the material test 3072 gives 3: the width over 1024 in
    // both.
    shading.prepareLights (&image, false);
    EXPECT_FLOAT_EQ (shading.imageScale, 2.0f);
    EXPECT_FLOAT_EQ (shading.heightFactor, 0.1f);
    EXPECT_FLOAT_EQ (shading.imageSize[0], 2048.0f);
    EXPECT_EQ (shading.unitValue[0], 1.0f);
}

TEST (Material, DerivedValues)
{
    SxMaterial m;
    // With no image to measure the scale is 1, and the second argument ends up in flag.
    m.prepareForImage (nullptr, true);
    EXPECT_TRUE (m.flag);
    EXPECT_FLOAT_EQ (m.derivedOne, 17.015625f);
    EXPECT_FLOAT_EQ (m.derivedTwo, 1.875f);
    EXPECT_EQ (m.imageScale, 1.0f);

    SxHeightField field (3072, 100, 1.0f);
    EXPECT_TRUE (field.ownsValues);
    EXPECT_EQ (field.at (3071, 99), 1.0f);
    m.prepareForImage (&field, false);
    EXPECT_FLOAT_EQ (m.imageScale, 3.0f);

    SxHeightField moved = std::move (field);
    // The move leaves the source without a buffer, so two fields never hold the same values.
    EXPECT_EQ (field.values, nullptr);
    EXPECT_EQ (moved.width, 3072);
    // A width of 0 means no cells, and the field then has a null pointer instead of a buffer.
    SxHeightField none (0, 5, 1.0f);
    EXPECT_EQ (none.values, nullptr);
}
