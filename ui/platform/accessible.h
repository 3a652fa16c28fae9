#pragma once
// What the windows tell a screen reader beyond what Qt's own widgets do.

namespace mizutori::platform {

// A top-level window made of a plain QWidget (the search, results and
// browse windows) is a frame to a screen reader, as a main window is: Qt
// gives every plain widget the role of a pane, window or not, and a screen
// reader then announces no window coming up or becoming active. Called by
// each such window before it is shown; installs once.
void UseFrameRoleForWindows();

}  // namespace mizutori::platform
