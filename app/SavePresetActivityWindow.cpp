/*
 * Runs the given write on the window's thread and passes its result back through an atomic flag.
 */
#include "app/SavePresetActivityWindow.h"

SavePresetActivityWindow::SavePresetActivityWindow (std::function<bool()> writeToRun)
    : ThreadedActivityWindow ("Saving Preset...", 10000), write (std::move (writeToRun))
{
}

void SavePresetActivityWindow::run()
{
    // An empty function counts as a failed write.
    written = write != nullptr && write();
}

bool SavePresetActivityWindow::runWrite()
{
    runThread (5);
    return written;
}
