#pragma once
// The pictures of the browse window's buttons, drawn here in two states: the
// normal one and a greyed one for a disabled button.

#include <QIcon>

enum class BrowseButton { kCopy, kPaste, kCascade, kTileVertical, kTileHorizontal, kSearchScreen };

QIcon BrowseButtonIcon(BrowseButton which);
