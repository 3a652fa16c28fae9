#pragma once
// The help window's 32 x 32 picture, drawn in code: a water bird on a blue
// ripple under a magnifying glass.

#include <QPixmap>

QPixmap HelpIconPixmap();
