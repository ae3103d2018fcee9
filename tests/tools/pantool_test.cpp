// The pan tool through the document view's mouse routing.
#include "app/document/GenericAppDocument.h"
#include "tools/SxPanTool.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent eventAt (juce::Component& c, float x, float y)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             juce::Time (0), { x, y }, juce::Time (0), 1, false);
}
} // namespace

TEST (PanTool, DraggingMovesThePictureUntilItsEdgeStops)
{
    GenericAppDocument::resetLastViewSize();
    GenericAppDocument view (false);
    view.setSize (800, 600);
    auto* picture = new SxImageRgbaBytes (400, 300);
    view.setImage (picture);
    view.setScaleAndOrigin (1.0f, { 100.0f, 100.0f });

    SxPanTool tool;
    view.setCurrentTool (&tool);
    tool.setToolActive (true);
    view.mouseDown (eventAt (view, 10, 10));
    view.mouseDrag (eventAt (view, 30, 25));
    EXPECT_EQ (view.getOrigin(), juce::Point<float> (120.0f, 115.0f));

    // Far to the right: the left edge stops 45 px inside; y still follows.
    view.mouseDrag (eventAt (view, 900, 35));
    EXPECT_EQ (view.getOrigin(), juce::Point<float> (755.0f, 125.0f));
    // Dragging back moves from where the stop happened.
    view.mouseDrag (eventAt (view, 880, 35));
    EXPECT_EQ (view.getOrigin(), juce::Point<float> (735.0f, 125.0f));
    view.mouseUp (eventAt (view, 880, 35));

    // Inactive, it does nothing.
    tool.setToolActive (false);
    view.mouseDown (eventAt (view, 0, 0));
    view.mouseDrag (eventAt (view, 50, 50));
    EXPECT_EQ (view.getOrigin(), juce::Point<float> (735.0f, 125.0f));

    view.setImage (nullptr);
    picture->decRef();
    GenericAppDocument::resetLastViewSize();
}
