#pragma once
// The main component's keys for the document: the selected layer first, then
// the current tool; the space bar lends the pan tool while it is held and
// never reaches a tool itself.
#include <juce_gui_basics/juce_gui_basics.h>

class GenericAppComponentLayers;
class SxTool;

class DocumentKeyRouter
{
public:
    explicit DocumentKeyRouter (GenericAppComponentLayers& mainComponent) : main (mainComponent) {}

    /** A key press; true when the space bar, the layer or the tool used it. */
    bool keyPressed (const juce::KeyPress& key);
    /** A key went down or up; spaceIsDown is the space bar's state now.
        Consumed (true) unless a modal component is up or the selected layer
        and the tool are not reached. */
    bool keyStateChanged (bool isKeyDown, bool spaceIsDown);

    /** The Select All command: the current tool gets Command-A. */
    void selectAll();

    /** True while the space bar holds the pan tool in place of another. */
    bool isSpaceLatched() const noexcept { return spaceLatch; }

private:
    bool toolTakesKeys (SxTool* tool) const;

    GenericAppComponentLayers& main;
    // The tool may go away while the space bar is held (a layer rebuilds its
    // tools); it is then not brought back.
    juce::Component::SafePointer<SxTool> rememberedTool;
    bool spaceLatch = false;
};
