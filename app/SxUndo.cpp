/*
 * Keeps copies of property sets in a fixed array, oldest first, with one index for the current
 * position and one for the last that redo may reach. The steps return pointers into that array, so
 * a later push or reset can change what they point to.
 */
#include "app/SxUndo.h"

namespace
{
bool holdsAnyKey (const SxPropertySet& set)
{
    // The framework's property list has no const accessor.
    return const_cast<SxPropertySet&> (set).getAllProperties().size() > 0 || set.getNumNamedSets() > 0;
}
} // namespace

SxUndo::SxUndo()
{
    reset();
}

void SxUndo::reset()
{
    for (auto& s : snapshots)
        s = SxPropertySet();
    currentIndex = -1;
    topIndex = -1;
}

void SxUndo::push (const SxPropertySet& set)
{
    const int c = currentIndex;
    currentIndex = c + 1;
    if (c >= size - 1)
    {
        // At index 4 the array is full: the others move down one, dropping the oldest.
        currentIndex = size - 1;
        for (int i = 0; i < size - 1; ++i)
            snapshots[(size_t) i] = snapshots[(size_t) i + 1];
        snapshots[(size_t) size - 1] = set;
    }
    else
    {
        snapshots[(size_t) c + 1] = set;
    }
    // Pushing at index 1 with the top at 4 makes both 2, so older entries above are unreachable.
    topIndex = currentIndex;
}

const SxPropertySet* SxUndo::stepBack()
{
    const int c = currentIndex;
    currentIndex = c - 1;
    if (c < 1)
    {
        currentIndex = 0;
        return nullptr;
    }
    const auto& s = snapshots[(size_t) c - 1];
    return holdsAnyKey (s) ? &s : nullptr;
}

const SxPropertySet* SxUndo::stepForward()
{
    if (currentIndex >= topIndex)
        return nullptr;
    ++currentIndex;
    const auto& s = snapshots[(size_t) currentIndex];
    return holdsAnyKey (s) ? &s : nullptr;
}
