#pragma once
// The "Saving Project..." overlay: runs the project write on its own thread while the
// message loop goes on, and returns when the file is written.
#include "ui/kit/dialogs/ThreadedActivityWindow.h"

#include <functional>

class SaveProjectActivityWindow : public ThreadedActivityWindow
{
public:
    explicit SaveProjectActivityWindow (std::function<bool()> writeToRun);

    void run() override;
    /** Runs the write; true when it succeeded. */
    bool runWrite();

private:
    std::function<bool()> write;
    std::atomic<bool> written { false };
};
