// The overlays' and dialogs' pictures: the activity overlay's background,
// the alert buttons, the popover's rows and the application icon's stand-in.
#include "KitArtwork.h"

namespace
{
void drawActivityBackground (juce::Graphics& g, int w, int h)
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (2.0f);
    g.setColour (juce::Colour (0xe0202022));
    g.fillRoundedRectangle (area, 28.0f);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawRoundedRectangle (area, 28.0f, 3.0f);
}

void drawAlertButton (juce::Graphics& g, int w, int h, juce::Colour top, juce::Colour bottom, juce::Colour rim)
{
    const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (3.0f);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, 12.0f);
    g.setColour (rim);
    g.drawRoundedRectangle (area, 12.0f, 3.0f);
}

void drawRowSeparator (juce::Graphics& g, int w, int h)
{
    g.setColour (juce::Colour (60, 59, 64));
    g.fillRect (0, 0, w, 1);
    g.setColour (juce::Colour (97, 98, 101));
    g.fillRect (0, 1, w, 1);
}
} // namespace

void addDialogArtwork (KitPictures& t)
{
    t.push_back ({ "activityBackground", 472, 338, drawActivityBackground });
    t.push_back ({ "alertButtonPrimary", 194, 62, [] (auto& g, int w, int h) {
        drawAlertButton (g, w, h, juce::Colour (96, 206, 222), juce::Colour (48, 150, 170), juce::Colour (150, 230, 240)); } });
    t.push_back ({ "alertButtonSecondary", 194, 62, [] (auto& g, int w, int h) {
        drawAlertButton (g, w, h, juce::Colour (92, 92, 96), juce::Colour (58, 58, 62), juce::Colour (130, 130, 136)); } });
    t.push_back ({ "alertButtonPressed", 194, 62, [] (auto& g, int w, int h) {
        drawAlertButton (g, w, h, juce::Colour (40, 40, 44), juce::Colour (28, 28, 30), juce::Colour (84, 197, 213)); } });
    // One flat colour: scaled to any row size it stays the same grey.
    t.push_back ({ "popoverRowHighlight", 516, 72, [] (auto& g, int, int) { g.fillAll (juce::Colour (129, 129, 129)); } });
    t.push_back ({ "popoverRowSeparator", 294, 2, drawRowSeparator });
    // Shown only if the program's own icon is missing from its resources.
    t.push_back ({ "applicationIconStandIn", 1024, 1024, [] (auto& g, int w, int h) {
        g.setColour (juce::Colour (84, 197, 213));
        g.fillEllipse (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (64.0f)); } });
}
