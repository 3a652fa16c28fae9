#include "app/palette.h"

#include <QApplication>
#include <QColor>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>

namespace mizutori::app {

QPalette DesignPalette() {
  const QColor face(239, 239, 239);
  const QColor black(0, 0, 0);
  const QColor white(255, 255, 255);
  // Light, midlight, dark, mid and shadow follow from the face.
  QPalette palette(face, face);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::WindowText, black);
    palette.setColor(group, QPalette::Text, black);
    palette.setColor(group, QPalette::ButtonText, black);
    palette.setColor(group, QPalette::BrightText, white);
    palette.setColor(group, QPalette::Base, white);
    palette.setColor(group, QPalette::AlternateBase, QColor(247, 247, 247));
    palette.setColor(group, QPalette::ToolTipBase, QColor(255, 255, 220));
    palette.setColor(group, QPalette::ToolTipText, black);
    palette.setColor(group, QPalette::PlaceholderText, QColor(128, 128, 128));
    palette.setColor(group, QPalette::Highlight, QColor(48, 140, 198));
    palette.setColor(group, QPalette::HighlightedText, white);
    palette.setColor(group, QPalette::Link, QColor(0, 0, 255));
    palette.setColor(group, QPalette::LinkVisited, QColor(128, 0, 128));
  }
  const QColor grey(160, 160, 160);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, grey);
  palette.setColor(QPalette::Disabled, QPalette::Text, grey);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, grey);
  palette.setColor(QPalette::Disabled, QPalette::Base, face);
  palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
  palette.setColor(QPalette::Disabled, QPalette::HighlightedText, white);
  palette.setColor(QPalette::Disabled, QPalette::ToolTipBase, QColor(255, 255, 220));
  palette.setColor(QPalette::Disabled, QPalette::ToolTipText, black);
  return palette;
}

void UseDesignLook() {
  // A style that draws with the desktop's own colours would ignore the
  // palette; Fusion draws with the palette it is given.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
    QApplication::setStyle(fusion);
  QApplication::setPalette(DesignPalette());
  // Hints take their colours from the theme's own tool-tip palette.
  QToolTip::setPalette(DesignPalette());
}

}  // namespace mizutori::app
