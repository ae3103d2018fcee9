/*
 * Checks a tab bar without opening a window: how wide its tabs are, which one is selected and
 * which clicks count. Each tab is added with a normal, an over and a down image and a caption, and
 * layoutSegments() then gives the tabs their places. Clicks are simulated by calling
 * buttonClicked() with a tab's button, and a recording callback collects the reported indexes.
 * Selection by the owner goes through selectSegment() and must stay silent.
 */
#include "panels/presets/PresetSegmentController.h"
#include "ui/kit/base/ColorComponent.h"

#include <gtest/gtest.h>

namespace
{
struct RecordingTabs : public PresetSegmentControllerCallback
{
    void segmentClicked (int index, PresetSegmentController*, juce::Button*) override { clicks.add (index); }
    juce::Array<int> clicks;
};

juce::Image solid (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear ({ 0, 0, w, h }, c);
    return image;
}

// A caption whose width in the caption font is at least minWidth.
juce::String captionOfWidth (int minWidth)
{
    // Grows by one letter at a time, so the result exceeds minWidth by less than one "m".
    juce::String s;
    while (PresetSegmentController::captionFont().getStringWidth (s) < minWidth)
        s << "m";
    return s;
}
} // namespace

TEST (PresetSegmentController, WidthsOffsetsAndFitToText)
{
    juce::Component parent;
    parent.setSize (800, 40);
    PresetSegmentController bar (1);
    parent.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 800, 30);
    const auto wide = captionOfWidth (120);
    // With fitToText a tab needs its caption's width plus 32. Here that is at least 120 + 32 =
    // 152, more than the default width of 100.
    const int wideWidth = PresetSegmentController::captionFont().getStringWidth (wide) + 32;
    // A 200 x 60 image scaled to the bar's height of 30 is 100 wide, which gives the default tab
    // width.
    const auto normal = solid (200, 60, juce::Colours::grey);
    bar.addSegment (normal, normal, normal, "a");
    bar.addSegment (normal, normal, normal, wide);
    // About 50 + 32 = 82, still below 100: a short caption does not make its tab narrower than the
    // default.
    bar.addSegment (normal, normal, normal, captionOfWidth (50));
    bar.fitToText = true;
    bar.layoutSegments();

    EXPECT_EQ (bar.getDefaultSegmentWidth(), 100);
    EXPECT_GT (wideWidth, 100);
    EXPECT_EQ (bar.getSegmentWidth (0), 100);
    EXPECT_EQ (bar.getSegmentWidth (1), wideWidth);
    EXPECT_EQ (bar.getSegmentWidth (2), 100);
    EXPECT_EQ (bar.getSegmentOffset (0), 0);
    EXPECT_EQ (bar.getSegmentOffset (2), 100 + wideWidth);
    EXPECT_EQ (bar.getTotalWidth(), 200 + wideWidth);
    // Past the last tab, offsets go on in default widths. The three tabs end at 200 + wideWidth,
    // and the places 3 and 4 add 100 each.
    EXPECT_EQ (bar.getSegmentOffset (5), 200 + wideWidth + 200);
    EXPECT_EQ (bar.getSegmentOffset (-1), 0);
    EXPECT_EQ (bar.getSegmentWidth (7), 100);
    EXPECT_EQ (bar.getMaxSegmentWidth(), wideWidth);
    // Centred in the parent, every tab its own height.
    EXPECT_EQ (bar.getContainer()->getX(), (800 - bar.getTotalWidth()) / 2);
    EXPECT_EQ (bar.getSegment (1)->getBounds(), juce::Rectangle<int> (100, 0, wideWidth, 30));
    EXPECT_EQ (bar.getCaption (1)->getText(), wide);
}

TEST (PresetSegmentController, OneSelectedTabAndOneReportPerClick)
{
    PresetSegmentController bar (0);
    bar.setBounds (0, 0, 600, 30);
    RecordingTabs owner;
    bar.callback = &owner;
    const auto down = solid (200, 60, juce::Colours::white);
    juce::Image normals[3], overs[3];
    for (int i = 0; i < 3; ++i)
    {
        // Images compare equal when they share the same pixel data, not when they look alike. So
        // normals[0] and overs[0], both black, are still told apart below.
        normals[i] = solid (200, 60, juce::Colour ((juce::uint8) (10 * i), 0, 0));
        overs[i] = solid (200, 60, juce::Colour (0, (juce::uint8) (10 * i), 0));
        bar.addSegment (normals[i], overs[i], down, "tab " + juce::String (i));
    }
    bar.layoutSegments();
    EXPECT_EQ (bar.getSelectedIndex(), 0);
    EXPECT_EQ (bar.getSegment (0)->getNormalImage(), down);
    EXPECT_EQ (bar.getCaption (0)->findColour (juce::Label::textColourId), juce::Colours::white);

    // The selected tab reports nothing; another is selected and reported once.
    bar.buttonClicked (bar.getSegment (0));
    EXPECT_TRUE (owner.clicks.isEmpty());
    bar.buttonClicked (bar.getSegment (2));
    EXPECT_EQ (owner.clicks, juce::Array<int> ({ 2 }));
    EXPECT_EQ (bar.getSelectedIndex(), 2);
    // The previous tab gets its own images and caption colour back.
    EXPECT_EQ (bar.getSegment (0)->getNormalImage(), normals[0]);
    EXPECT_EQ (bar.getSegment (0)->getOverImage(), overs[0]);
    EXPECT_EQ (bar.getCaption (0)->findColour (juce::Label::textColourId), juce::Colours::black);
    // The selected tab uses its down image for the over state too, so hovering does not change it.
    EXPECT_EQ (bar.getSegment (2)->getOverImage(), down);

    // Selecting from the owner reports nothing; out of range changes nothing.
    bar.selectSegment (1);
    bar.selectSegment (9);
    bar.selectSegment (-1);
    EXPECT_EQ (bar.getSelectedIndex(), 1);
    EXPECT_EQ (owner.clicks.size(), 1);

    bar.setEnabled (false);
    // The direct call goes past the button's own enabled check, so the bar itself has to ignore
    // the click.
    bar.buttonClicked (bar.getSegment (0));
    EXPECT_EQ (bar.getSelectedIndex(), 1);
    EXPECT_EQ (owner.clicks.size(), 1);
    bar.setEnabled (true);
    bar.buttonClicked (bar.getSegment (0));
    EXPECT_EQ (owner.clicks.size(), 2);
}

TEST (PresetSegmentController, TransparentPartsTakeNoClicks)
{
    PresetSegmentController bar (0);
    bar.setBounds (0, 0, 600, 30);
    // The left half is opaque and the right half has an alpha of 0.4, so a click there must fall
    // through although something is visible.
    juce::Image half (juce::Image::ARGB, 200, 60, true);
    half.clear ({ 0, 0, 100, 60 }, juce::Colours::white);
    half.clear ({ 100, 0, 100, 60 }, juce::Colours::white.withAlpha (0.4f));
    bar.addSegment (half, half, half, "a");
    bar.addSegment (half, half, half, "b");
    bar.layoutSegments();
    juce::Component* tab = bar.getSegment (1);
    tab->createComponentSnapshot (tab->getLocalBounds()); // the button learns where its image lies when painted
    // The tab is 100 wide for an image of 200, so x = 10 lands on image column 20, in the opaque
    // half, and x = 90 on column 180, in the faint one.
    EXPECT_TRUE (tab->hitTest (10, 10));
    EXPECT_FALSE (tab->hitTest (90, 10));
}

TEST (PresetSegmentController, NoTabsSelectNothing)
{
    PresetSegmentController bar (1);
    bar.layoutSegments();
    EXPECT_EQ (bar.getSelectedButton(), nullptr);
    EXPECT_EQ (bar.getTotalWidth(), 0);
    // With no tabs, index 0 is out of range as well; the call only has to return.
    bar.selectSegment (0);
}
