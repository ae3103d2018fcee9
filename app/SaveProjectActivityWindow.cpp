/*
 * Runs the given write on the window's thread and passes its result back through an atomic flag.
 */
#include "app/SaveProjectActivityWindow.h"

SaveProjectActivityWindow::SaveProjectActivityWindow (std::function<bool()> writeToRun)
    : ThreadedActivityWindow ("Saving Project...", 10000), write (std::move (writeToRun))
{
}

void SaveProjectActivityWindow::run()
{
    // An empty function counts as a failed write.
    written = write != nullptr && write();
}

bool SaveProjectActivityWindow::runWrite()
{
    runThread (5);
    return written;
}
