#pragma once
// Start-up and shut-down of the program.

#include <QString>
#include <QStringList>
#include <Qt>

namespace mizutori::app {

// The search window's first state for the show command the program was
// started with: 2, 6 and 7 minimized, 3 maximized, anything else normal.
Qt::WindowStates InitialWindowState(int showCommand);

// The command line's PATH as the search window is to open it: a relative
// path made absolute against `currentDirectory`, so that a path with no
// directory to list is reported as the full path that was tried. A URL, an
// absolute path and an empty one are left as they are.
QString StartPath(const QString& argument, const QString& currentDirectory);

// Creates the windows, opens the folder that the command line names in the
// search window, shows it in the state the show command asks for, runs the
// event loop until the search window is closed, then destroys every window.
// Needs a QApplication. Returns the loop's code.
//
// `arguments` are the program's own (the first is its name): mizutori
// [PATH], PATH a directory, a file (its folder is opened) or a file:// URL.
// A PATH with no directory to list there is reported, and the search window
// starts in the current directory as without one.
int Run(int showCommand, const QStringList& arguments = {});

}  // namespace mizutori::app
