/*
 * Builds panel frames inside a bare parent component and checks where each piece lands, how the
 * title label behaves, how tiles draw their caps and whether the artwork has the expected sizes. A
 * panel gets a sized parent first, then bounds given as an expression on that parent, then its
 * title, and buildFrame() creates the pieces. Later changes to the parent's size move the pieces
 * through their own expressions. The panels are made with new and deleted by the test while the
 * parent is still alive.
 */
#include <gtest/gtest.h>

#include "ui/kit/base/ColorComponent.h"
#include "ui/kit/base/HorizontalTileComponent.h"
#include "ui/kit/layout/SxDialogPanelComponent.h"
#include "ui/kit/base/SxImageComponent.h"
#include "ui/kit/base/SxKitArtwork.h"
#include "ui/kit/layout/SxPanelComponent.h"

namespace
{
juce::Image solid (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), c);
    return image;
}

/** The frame's pieces, in the order buildFrame adds them to its container. */
struct Frame
{
    // Valid only after buildFrame(), since child 0 is the container made there. The pointers
    // belong to the panel and die with it.
    explicit Frame (SxPanelComponent& panel)
    {
        container = panel.getChildComponent (0);
        // Children are sorted by type, and tiles keep the container's order because their position
        // is all that tells them apart. An image with any name other than topInsetImgComp counts
        // as the centre inset.
        for (auto* c : container->getChildren())
        {
            if (auto* tile = dynamic_cast<HorizontalTileComponent*> (c))
                tiles.push_back (tile);
            else if (auto* image = dynamic_cast<SxImageComponent*> (c))
                (image->getName() == "topInsetImgComp" ? topInset : centerInset) = image;
            else if (auto* colour = dynamic_cast<ColorComponent*> (c))
                fill = colour;
        }
    }
    juce::Component* container = nullptr;
    std::vector<HorizontalTileComponent*> tiles;   // [title,] body, bottom
    SxImageComponent* topInset = nullptr;
    SxImageComponent* centerInset = nullptr;
    ColorComponent* fill = nullptr;
};
} // namespace

TEST (PanelFrame, BoundsTable)
{
    using R = juce::Rectangle<int>;
    struct Case { bool noTitle, shortBody; R body, topInset, centerInset, fill; };
    // In a 300 by 200 panel the bottom tile takes 27 pixels from y 173. With a title the body runs
    // from 27 for 200 - 27 - 27 = 146 pixels; without one it starts at 0 and is 173 high. The
    // insets leave 3 pixels at each side and the fill leaves 5. A short body takes 10 pixels off
    // the height, 146 to 136, and puts the centre pieces at y 27 even without a title.
    const Case cases[] = {
        { false, false, R (0, 27, 300, 146), R (3, 30, 294, 27), R (3, 27, 294, 146), R (5, 27, 290, 146) },
        { true, false, R (0, 0, 300, 173), R (3, 23, 294, 27), R (3, 23, 294, 173), R (5, 23, 290, 173) },
        { false, true, R (0, 27, 300, 146), R (3, 30, 294, 27), R (3, 27, 294, 136), R (5, 27, 290, 136) },
        { true, true, R (0, 0, 300, 173), R (3, 23, 294, 27), R (3, 27, 294, 136), R (5, 27, 290, 136) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.noTitle) + " " + juce::String ((int) c.shortBody));
        juce::Component parent;
        parent.setSize (300, 200);
        auto* panel = new SxPanelComponent (c.noTitle, c.shortBody);
        parent.addAndMakeVisible (panel);
        // Needs the parent set above, because parent.width and parent.height are resolved against
        // it. The result fills the parent and follows its size.
        panel->setBounds ("0, 0, left + parent.width, top + parent.height");
        panel->setTitle ("Name Your Preset");
        panel->buildFrame();

        Frame f (*panel);
        ASSERT_EQ (f.tiles.size(), c.noTitle ? 2u : 3u);
        if (! c.noTitle)
        {
            EXPECT_EQ (f.tiles[0]->getBounds(), R (0, 0, 300, 27));
        }
        // Counting from the end finds the body with or without a title tile in front of it.
        EXPECT_EQ (f.tiles[f.tiles.size() - 2]->getBounds(), c.body);
        EXPECT_EQ (f.tiles.back()->getBounds(), R (0, 173, 300, 27));
        ASSERT_NE (f.fill, nullptr);
        EXPECT_EQ (f.topInset->getBounds(), c.topInset);
        EXPECT_EQ (f.centerInset->getBounds(), c.centerInset);
        EXPECT_EQ (f.fill->getBounds(), c.fill);
        EXPECT_EQ (f.fill->colour, juce::Colour (32, 32, 32));

        // The label is the panel's own child, shown only with a title bar.
        auto* label = panel->getTitleLabel();
        ASSERT_NE (label, nullptr);
        // The label exists in both cases and takes the text, but without a title bar it has no
        // parent and so is not shown.
        EXPECT_EQ (label->getParentComponent() == panel, ! c.noTitle);
        EXPECT_EQ (label->getText(), "Name Your Preset");

        // Resizing re-lays out every piece through its expression.
        parent.setSize (400, 300);
        // The bottom tile follows to 300 - 27 = 273, and the fill keeps its 5 pixels: 400 - 5 =
        // 395.
        EXPECT_EQ (f.tiles.back()->getBounds(), R (0, 273, 400, 27));
        EXPECT_EQ (f.fill->getRight(), 395);
        delete panel;
    }
}

TEST (PanelFrame, TitleFollowsBeforeAndAfterBuilding)
{
    juce::Component parent;
    parent.setSize (300, 120);
    SxDialogPanelComponent* dialog = new SxDialogPanelComponent();
    parent.addAndMakeVisible (dialog);
    dialog->setBounds ("0, 0, left + parent.width, top + parent.height");
    dialog->setTitle ("Before");
    // No label exists until buildFrame(), so the early title has to be remembered and applied when
    // the label is made.
    EXPECT_EQ (dialog->getTitleLabel(), nullptr);
    dialog->buildFrame();
    auto* label = dialog->getTitleLabel();
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), "Before");
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (150 - 95, 3, 190, 23));
    EXPECT_EQ (label->getName(), "SxPanelComponentTitleLabel");
    dialog->setTitle ("After");
    // Read through the old pointer, so the title must be changed in the existing label and not in
    // a new one.
    EXPECT_EQ (label->getText(), "After");

    dialog->buildDialogTitleStrip();
    // The last child is the frontmost, so the strip lies over the frame's own title tile, which
    // has the same bounds.
    auto* strip = dynamic_cast<HorizontalTileComponent*> (dialog->getChildComponent (dialog->getNumChildComponents() - 1));
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (strip->getBounds(), juce::Rectangle<int> (0, 0, 300, 27));
    delete dialog;
}

TEST (PanelFrame, TileCapsAtHalfWidthAndMiddleStretched)
{
    const auto red = juce::Colours::red, green = juce::Colours::lime, blue = juce::Colours::blue;
    // At a height of 27 the 54-pixel images are halved, so each 52-pixel cap is 26 wide. In a tile
    // 100 wide the left cap covers x 0 to 25, the middle 26 to 73 and the right cap 74 to 99, and
    // the probes sit on both sides of each seam.
    HorizontalTileComponent tile (solid (52, 54, red), solid (118, 54, green), solid (52, 54, blue));

    tile.setSize (100, 27);
    auto image = tile.createComponentSnapshot (tile.getLocalBounds(), false);
    EXPECT_EQ (image.getPixelAt (25, 13), red);
    EXPECT_EQ (image.getPixelAt (26, 13), green);
    EXPECT_EQ (image.getPixelAt (73, 13), green);
    EXPECT_EQ (image.getPixelAt (74, 13), blue);

    // Narrower than both caps: no middle, the caps overlap.
    tile.setSize (40, 27);
    image = tile.createComponentSnapshot (tile.getLocalBounds(), false);
    for (int x = 0; x < 40; ++x)
        EXPECT_NE (image.getPixelAt (x, 13), green) << x;
    // The right cap starts at 40 - 26 = 14, so the caps share x 14 to 25. Pixels 5 and 35 lie
    // outside that stretch and do not depend on which cap is drawn last.
    EXPECT_EQ (image.getPixelAt (5, 13), red);
    EXPECT_EQ (image.getPixelAt (35, 13), blue);
}

TEST (PanelFrame, ArtworkHasThePixelSizesTheLayoutNeeds)
{
    struct Size { const char* name; int w, h; };
    // The frame images are 54 high for pieces laid out at 27. Cap widths follow from an image's
    // proportions, so artwork of another size would move the seams.
    const Size sizes[] = {
        { "panelTitleLeft", 52, 54 }, { "panelTitleMiddle", 118, 54 }, { "panelBodyRight", 52, 54 },
        { "panelBottomMiddle", 118, 54 }, { "panelTopInset", 446, 54 }, { "panelCenterInset", 446, 54 },
        { "segmentLinesSmall", 12, 44 }, { "segmentRightFilledLarge", 12, 54 }, { "segmentBarTopLine", 224, 4 },
        { "segmentBarBackground", 216, 48 }, { "segmentArrowLeft", 60, 60 },
    };
    for (auto s : sizes)
    {
        SCOPED_TRACE (s.name);
        const auto image = SxKitArtwork::get (juce::String (s.name) + ".png");
        EXPECT_EQ (image.getWidth(), s.w);
        EXPECT_EQ (image.getHeight(), s.h);
    }
    // Goes through the whole list, so an image that fails to decode is found even if its size is
    // not in the table.
    for (auto& name : SxKitArtwork::getNames())
        EXPECT_TRUE (SxKitArtwork::get (name).isValid()) << name;
}
