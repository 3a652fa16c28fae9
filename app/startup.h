#pragma once
// Start-up and shut-down of the program.

#include <Qt>

namespace mizutori::app {

// The search window's first state for the show command the program was
// started with: 2, 6 and 7 minimized, 3 maximized, anything else normal.
Qt::WindowStates InitialWindowState(int showCommand);

// Creates the windows, shows the search window in the state the show
// command asks for, runs the event loop until the search window is closed,
// then destroys every window. Needs a QApplication. Returns the loop's code.
int Run(int showCommand);

}  // namespace mizutori::app
