#pragma once
// The frame a window manager draws around a top-level window: its title bar
// and borders, as left, top, right and bottom pixel widths. Windows are
// placed by their outer size, frame included, so the frame must be known
// before a window is first shown, not only once it has been framed.

#include <QMargins>
#include <Qt>

class QWidget;

namespace mizutori::platform {

// The states in which a window fills the screen, its place and size the
// window manager's.
inline constexpr Qt::WindowStates kFillsScreen = Qt::WindowMaximized | Qt::WindowFullScreen;

// The frame `window` has, or will have when it is shown. In order of trust:
// the window manager's own record on the window (_NET_FRAME_EXTENTS under
// X11) unless it is a frame of nothing on a hidden window that was framed
// before, for a hidden window the frame it was last known to have, the frame Qt
// knows once the window has been framed, the frame the
// window manager says it will give a window never shown yet (asked for
// ahead of time under X11), the frame last seen on a window of the same kind
// (fixed or resizable), and no frame at all (off screen). Creates the native
// window if it does not exist yet. `known`, when given, is set to false when
// the frame is only that guess from other windows.
QMargins FrameExtents(QWidget* window, bool* known = nullptr);
// The frame `window` has when it is neither maximized nor full screen: that
// of a normal window of its kind last seen.
QMargins NormalFrameExtents(QWidget* window);
// True once the window system has been asked to map the window. A window in
// its show event counts as visible to Qt but is not mapped yet: its frame
// can still be asked for ahead of time.
bool Mapped(const QWidget* window);

}  // namespace mizutori::platform
