/*
 * Drives a placement tool with synthetic mouse gestures and records what the tool reports back.
 * FunToolFixture turns a view point into a mouse event and hands it to the view, which has the
 * tool as its current one; press, drag and release share the stored press point. RecordingFunOwner
 * holds the items and logs the callbacks, so a test can check them after a gesture. The fixture
 * makes no owner itself: the test creates one and connects it to the tool.
 */
#pragma once
// The fun-stuff placement tools on a real document view: a recording owner
// of placed items (which, like the Photo Edge, follows each change from the
// state it is handed as previous), a recording main component, and mouse
// events that know whether the pointer was dragged.
#include "document/GenericAppDocument.h"
#include "core/SxImageRgbaBytes.h"
#include "tests/tools/PlacementToolFixture.h"
#include "tools/SxFunStuffPlacementTool.h"

#include <memory>
#include <vector>

namespace sx::test
{
class RecordingFunOwner : public SxFunStuffPlacementToolCallback
{
public:
    // The returned reference stays valid as more items are added, since each item has its own heap
    // allocation and only the pointers move when the vectors grow.
    SxFunItem& add (SxPoint centre, SxSize size, double orientation = 0.0)
    {
        owned.push_back (std::make_unique<SxFunItem>());
        auto& item = *owned.back();
        item.center = centre;
        item.size = size;
        item.orientation = orientation;
        item.updateCorners();
        items.push_back (&item);
        return item;
    }
    // Destroys the item, so its pointers in changes, deletes, selections and resets dangle
    // afterwards: compare them, but do not dereference them.
    void remove (SxFunItem* item)
    {
        items.erase (std::remove (items.begin(), items.end(), item), items.end());
        for (auto it = owned.begin(); it != owned.end(); ++it)
            if (it->get() == item)
            {
                // The erase invalidates the iterator, hence the return straight after it.
                owned.erase (it);
                return;
            }
    }

    void itemChanged (SxFunStuffPlacementTool*, SxFunItem* item, const SxPlacement& previous, const SxKernelRect& area,
                      bool final) override
    {
        // Stores the item's state at this call beside its pointer, so later moves do not alter the
        // entry.
        changes.push_back ({ item, *item, previous, area, final });
        // Follow the change since previous, as the edge layers do.
        follower.center.x += item->center.x - previous.center.x;
        // Sums differences, so a wrong previous shows up. An item going from x 10 to 15 to 18 adds
        // 5 and then 3, giving 8; if the second call still passed 10 as previous, the sum would be
        // 13.
        follower.center.y += item->center.y - previous.center.y;
        follower.orientation += item->orientation - previous.orientation;
    }
    std::vector<SxFunItem*>& getItems (SxFunStuffPlacementTool*) override { return items; }
    void deleteFunItem (SxFunItem* item) override
    {
        deletes.push_back (item);
        if (deleteRemoves)
            remove (item);
    }
    void itemSelected (SxFunStuffPlacementTool*, SxFunItem* item) override { selections.push_back (item); }
    void resetItem (SxFunItem* item) override { resets.push_back (item); }
    bool wantsLiveRender() override { return live; }
    void paintItemExtras (SxFunStuffPlacementTool*, juce::Graphics&, GenericAppDocument*) override { ++extras; }

    int finals() const
    {
        int n = 0;
        for (auto& c : changes)
            n += c.final ? 1 : 0;
        return n;
    }

    struct Change
    {
        SxFunItem* item;
        SxTransform now, previous;
        SxKernelRect area;
        bool final;
    };
    std::vector<std::unique_ptr<SxFunItem>> owned;
    std::vector<SxFunItem*> items;
    std::vector<Change> changes;
    std::vector<SxFunItem*> deletes, selections, resets;
    SxTransform follower;
    int extras = 0;
    bool live = true;
    // While false, a delete request is only logged and the item stays in the list.
    bool deleteRemoves = false;
};

/** An event at pos whose press was at down; dragged tells the click test. */
inline juce::MouseEvent funEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> down, bool dragged,
                                  juce::ModifierKeys mods = {})
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time (0),
                             down, juce::Time (0), 1, dragged);
}

/** An 800 x 600 view of an 800 x 600 picture at scale 1, its origin at
    (100, 50), with ToolType as the current tool. */
template <class ToolType>
struct FunToolFixture
{
    FunToolFixture() : picture (new SxImageRgbaBytes (800, 600)), tool ("placementTool", {}, {}, {})
    {
        GenericAppDocument::resetLastViewSize();
        app.documentComponent = &view;
        app.sourceImage = picture;
        view.setSize (800, 600);
        view.setImage (picture);
        view.setScaleAndOrigin (1.0f, { 100.0f, 50.0f });
        view.setCurrentTool (&tool);
        tool.setDocument (&view);
    }
    ~FunToolFixture()
    {
        // The tool is deactivated while the view and picture are still in place, and the view lets
        // go of the picture before the fixture drops its reference.
        tool.setToolActive (false);
        view.setCurrentTool (nullptr);
        view.setImage (nullptr);
        picture->decRef();
        GenericAppDocument::resetLastViewSize();
    }

    /** Image point of a view point. */
    SxPoint imageAt (juce::Point<float> v) const
    {
        const auto p = view.viewToImagePosition (v);
        return { p.x, p.y };
    }
    juce::Point<float> viewAt (SxPoint p) const
    {
        const auto v = view.imageToViewPosition ({ p.x, p.y, 1.0f, 0.0f });
        return { v.x, v.y };
    }

    void down (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        pressedAt = p;
        view.mouseDown (funEvent (view, p, p, false, mods));
    }
    void drag (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        view.mouseDrag (funEvent (view, p, pressedAt, true, mods));
    }
    void up (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        // A release exactly on the press point counts as a click, even after drags.
        view.mouseUp (funEvent (view, p, pressedAt, p != pressedAt, mods));
    }
    // With 3 steps, a gesture from x 0 to 30 drags to 10, 20 and 30, then releases at 30.
    void gesture (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {}, int steps = 3)
    {
        down (from, mods);
        for (int i = 1; i <= steps; ++i)
            drag (from + (to - from) * ((float) i / (float) steps), mods);
        up (to, mods);
    }
    void click (juce::Point<float> p, juce::ModifierKeys mods = {})
    {
        down (p, mods);
        up (p, mods);
    }

    // Members are destroyed in reverse order, so the tool goes before the view and the view before
    // the app it was set up with.
    RenderRecordingApp app;
    GenericAppDocument view { false };
    SxImageRgbaBytes* picture;
    ToolType tool;
    juce::Point<float> pressedAt;
};
} // namespace sx::test
