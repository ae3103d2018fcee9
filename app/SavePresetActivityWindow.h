#pragma once
// The "Saving Preset..." overlay: runs the preset write on its own thread while the
// message loop goes on, and returns when the file is written.
#include "ui/kit/dialogs/ThreadedActivityWindow.h"

#include <functional>

class SavePresetActivityWindow : public ThreadedActivityWindow
{
public:
    explicit SavePresetActivityWindow (std::function<bool()> writeToRun);

    void run() override;
    /** Runs the write; true when it succeeded. */
    bool runWrite();

private:
    std::function<bool()> write;
    std::atomic<bool> written { false };
};
