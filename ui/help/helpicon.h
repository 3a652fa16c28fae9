#pragma once
// The help window's 32 x 32 picture, drawn in code: a magnifying glass with
// a water bird swimming in its lens.

#include <QPixmap>

QPixmap HelpIconPixmap();
