#pragma once
// The undo store: the last five snapshots of the look in a ring.
#include "core/SxPropertySet.h"

#include <array>

class SxUndo
{
public:
    SxUndo();
    virtual ~SxUndo() = default;

    static constexpr int size = 5;

    /** Five empty snapshots; nothing to undo or redo. */
    void reset();
    /** Stores a copy after the current position; what could be redone is gone. */
    void push (const SxPropertySet& set);
    /** Steps back; the snapshot to restore, or null when there is none. */
    const SxPropertySet* stepBack();
    /** Steps forward; the snapshot to restore, or null when there is none. */
    const SxPropertySet* stepForward();

    int getCurrentIndex() const noexcept { return currentIndex; }
    int getTopIndex() const noexcept { return topIndex; }
    const SxPropertySet& getSnapshot (int position) const { return snapshots[(size_t) position]; }

private:
    std::array<SxPropertySet, size> snapshots;
    int currentIndex = -1, topIndex = -1;
};
