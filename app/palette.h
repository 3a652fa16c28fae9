#pragma once
// The program's own look: the Fusion style with a light palette. The windows
// fix some colours (black labels, the purple filter cue, the black scroller),
// which a dark desktop theme would leave unreadable; the desktop's palette
// and style are therefore replaced at start-up.

#include <QPalette>

namespace mizutori::app {

// Black text on light grey faces and white text fields, in every colour
// group; disabled text grey.
QPalette DesignPalette();

// Gives the application the Fusion style and DesignPalette(). Needs a
// QApplication; call it before the first window is created.
void UseDesignLook();

}  // namespace mizutori::app
