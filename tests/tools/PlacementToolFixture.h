/*
 * Puts a placement tool on a document view and writes down what it reports, so that a test can
 * play mouse gestures and then read back the outcome. The owner holds the placements and lends the
 * tool raw pointers to them; what the tool calls back with lands in the owner's lists and
 * counters, and render requests land in the app's list. Gestures go to the view, not straight to
 * the tool, so the view's own routing takes part. down has to come before drag and up, since both
 * reuse the press position it stores.
 */
#pragma once
// The placement tool on a real document view with a recording owner and a
// recording main component (renders), driven by hand-made mouse events.
#include "document/GenericAppDocument.h"
#include "tests/support/TestAppComponent.h"
#include "tests/tools/ToolTestEvents.h"
#include "tools/SxPlacementTool.h"

#include <memory>
#include <vector>

namespace sx::test
{
class RenderRecordingApp : public TestAppComponent
{
public:
    void renderArea (const SxKernelRect& area, bool interactive) override { renders.push_back ({ area, interactive }); }
    struct Render
    {
        SxKernelRect area;
        bool interactive;
    };
    std::vector<Render> renders;
};

class RecordingOwner : public SxPlacementToolCallback
{
public:
    // The returned reference stays good while more placements are added, because the list holds
    // pointers and growth moves only those. It ends with remove.
    SxPlacement& add (SxPoint centre, SxSize size, double orientation = 0.0)
    {
        items.push_back (std::make_unique<SxPlacement>());
        auto& p = *items.back();
        p.center = centre;
        p.size = size;
        p.orientation = orientation;
        p.updateCorners();
        return p;
    }
    /** Deletes the placement (its memory is freed). */
    void remove (SxPlacement* p)
    {
        // Returns right after the erase, since the iterator is no longer valid. A pointer that
        // isn't in the list changes nothing. Pointers recorded earlier stay in the lists below, so
        // compare them but don't follow them after a removal.
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->get() == p)
            {
                items.erase (it);
                return;
            }
    }

    std::vector<SxPlacement*> getPlacements (SxPlacementTool*) override
    {
        std::vector<SxPlacement*> list;
        for (auto& p : items)
            list.push_back (p.get());
        return list;
    }
    void placementChanged (SxPlacementTool*, SxPlacement* changed, const SxPlacement& previous, bool final) override
    {
        // Copies the transform as it is at the notice, so the entry keeps its numbers when the
        // placement moves on or is removed.
        changes.push_back ({ changed, *changed, previous, final });
    }
    void selectionChanged (SxPlacementTool*, SxPlacement* p) override { selections.push_back (p); }
    bool wantsLiveRender (SxPlacementTool*) override { return live; }
    void deleteSelectedPlacements (SxPlacementTool*) override { ++deleteKeys; }
    void editPlacement (SxPlacementTool*, SxPlacement* p) override { edits.push_back (p); }
    void deletePlacement (SxPlacementTool*, SxPlacement* p) override { deletes.push_back (p); }
    void duplicatePlacement (SxPlacementTool*, SxPlacement* p) override { duplicates.push_back (p); }
    void paintPlacementExtras (SxPlacementTool*, juce::Graphics&, GenericAppDocument*) override { ++extrasPainted; }
    SxSize getMinimumPlacementSize() override { return minimum; }

    struct Change
    {
        SxPlacement* which;
        SxTransform now, previous;
        bool final;
    };
    int finals() const
    {
        int n = 0;
        for (auto& c : changes)
            n += c.final ? 1 : 0;
        return n;
    }
    // Keeps the placements and the two counters: deleteKeys and extrasPainted run on, so compare
    // those with a value read earlier.
    void forget()
    {
        changes.clear();
        selections.clear();
        edits.clear();
        deletes.clear();
        duplicates.clear();
    }

    std::vector<std::unique_ptr<SxPlacement>> items;
    std::vector<Change> changes;
    std::vector<SxPlacement*> selections, edits, deletes, duplicates;
    int deleteKeys = 0, extrasPainted = 0;
    bool live = true;
    SxSize minimum { 50.0f, 50.0f };
};

/** An 800 x 600 view showing an 800 x 600 picture at the given scale with the
    picture's origin at (100, 50) in the view. */
struct PlacementToolFixture
{
    explicit PlacementToolFixture (float scale = 1.0f, juce::Point<float> origin = { 100.0f, 50.0f })
        : picture (new SxImageRgbaBytes (800, 600)), tool ("placementTool", {}, {}, {})
    {
        // The last view size outlives a view, so it is reset here and again in the destructor to
        // keep one test from shaping the next.
        GenericAppDocument::resetLastViewSize();
        app.documentComponent = &view;
        app.sourceImage = picture;
        view.setSize (800, 600);
        view.setImage (picture);
        view.setScaleAndOrigin (scale, origin);
        tool.callback = &owner;
        view.setCurrentTool (&tool);
        tool.setDocument (&view);
        tool.setToolActive (true);
    }
    ~PlacementToolFixture()
    {
        // Takes things apart while the view and the owner still exist; the decRef at the end gives
        // up the reference that came with new.
        tool.setToolActive (false);
        view.setCurrentTool (nullptr);
        view.setImage (nullptr);
        picture->decRef();
        GenericAppDocument::resetLastViewSize();
    }

    /** A placement that shows at viewCentre, w x h view pixels, whatever the scale. */
    SxPlacement& addInView (juce::Point<float> viewCentre, float w, float h, double orientation = 0.0)
    {
        // At scale 2 and origin (100, 50), a view centre of (400, 350) becomes image point (150,
        // 150) and a width of 100 becomes 50.
        const float s = view.getScale();
        const auto o = view.getOrigin();
        return owner.add ({ (viewCentre.x - o.x) / s, (viewCentre.y - o.y) / s }, { w / s, h / s }, orientation);
    }
    /** The image point under a view point. */
    SxPoint imageAt (juce::Point<float> v) const
    {
        const auto p = view.viewToImagePosition (v);
        return { p.x, p.y };
    }

    void down (float x, float y, juce::ModifierKeys mods = {})
    {
        pressedAt = { x, y };
        view.mouseDown (pointerEvent (view, { x, y }, pressedAt, 1, mods));
    }
    void drag (float x, float y, juce::ModifierKeys mods = {})
    {
        // pointerEvent leaves the event's dragged flag false, so what shows the movement is the
        // distance from pressedAt.
        view.mouseDrag (pointerEvent (view, { x, y }, pressedAt, 1, mods));
    }
    void up (float x, float y, juce::ModifierKeys mods = {})
    {
        view.mouseUp (pointerEvent (view, { x, y }, pressedAt, 1, mods));
    }
    void gesture (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {}, int steps = 4)
    {
        down (from.x, from.y, mods);
        // Four steps from x 0 to 100 drag at 25, 50, 75 and 100, so the release adds no movement.
        // With steps 0 there is a press and a release without a drag.
        for (int i = 1; i <= steps; ++i)
        {
            const auto p = from + (to - from) * ((float) i / (float) steps);
            drag (p.x, p.y, mods);
        }
        up (to.x, to.y, mods);
    }

    RenderRecordingApp app;
    GenericAppDocument view { false };
    SxImageRgbaBytes* picture;
    RecordingOwner owner;
    SxPlacementTool tool;
    juce::Point<float> pressedAt;
};

inline const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
// The Command key on macOS, Ctrl elsewhere.
inline const juce::ModifierKeys command { juce::ModifierKeys::commandModifier };
} // namespace sx::test
