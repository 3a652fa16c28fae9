/*
 * Paints the icon back to front on a transparent pixmap, later shapes covering earlier ones.
 */
#include "help/helpicon.h"

#include <QPainter>
#include <QPainterPath>

// QPixmap needs a QGuiApplication to exist before this is called.
QPixmap HelpIconPixmap() {
  QPixmap icon(32, 32);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);

  // Water: two ripples along the bottom.
  p.setPen(QPen(QColor(0, 96, 192), 2));
  // Angles are in sixteenths of a degree, so 180 * 16 from 0 gives the upper half.
  p.drawArc(QRectF(2, 22, 14, 6), 0, 180 * 16);
  p.drawArc(QRectF(14, 22, 14, 6), 0, 180 * 16);

  // The bird floating on it: body, neck and head, beak.
  QPainterPath body;
  body.moveTo(4, 22);
  body.quadTo(8, 14, 18, 17);
  body.lineTo(20, 11);
  body.quadTo(21, 6, 25, 7);
  body.lineTo(29, 8);
  body.lineTo(25, 10);
  body.quadTo(23, 11, 23, 14);
  body.lineTo(24, 22);
  // Closes with a straight edge along y = 22.
  body.closeSubpath();
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(QColor(250, 250, 250));
  p.drawPath(body);
  p.setBrush(QColor(230, 140, 0));
  p.drawPolygon(QPolygonF({QPointF(26, 7.5), QPointF(31, 8.5), QPointF(26, 9.5)}));
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(24, 8.5), 0.9, 0.9);

  // The magnifying glass, for searching.
  p.setBrush(QColor(160, 210, 255, 110));
  p.setPen(QPen(QColor(60, 60, 60), 2));
  p.drawEllipse(QPointF(9, 9), 6, 6);
  p.setPen(QPen(QColor(120, 70, 20), 3, Qt::SolidLine, Qt::RoundCap));
  // At 45 degrees the rim lies at 9 + 6 * 0.707 = 13.2, so the handle starts on its stroke.
  p.drawLine(QPointF(13.5, 13.5), QPointF(17, 17));
  return icon;
}
