#pragma once
// The program's first connection to the X display: made to check there is a
// display before anything starts, and kept until the window system has made
// its own. A server resets once its last client leaves (Xvfb, a bare X session),
// and a connection made while it does waits for the reset to finish.
namespace sx
{
namespace StartDisplay
{
/** Connects to the named display (DISPLAY when null) and keeps the
    connection; false when there is no display. */
bool claim (const char* name = nullptr);

/** Closes the kept connection (nothing when none is kept). */
void release();
} // namespace StartDisplay
} // namespace sx
