#include "ui/help/helpicon.h"

#include <QPainter>
#include <QPainterPath>

QPixmap HelpIconPixmap() {
  QPixmap icon(32, 32);
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  // Everything stays left of x = 26: the copyright notice starts over the
  // picture's right edge.
  const QPointF centre(12, 12);
  const qreal radius = 9.5;

  // The handle, under the rim.
  p.setPen(QPen(QColor(110, 60, 20), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(19, 19), QPointF(25, 25));

  // The lens: sky above, water below.
  QPainterPath lens;
  lens.addEllipse(centre, radius, radius);
  p.setClipPath(lens);
  p.fillRect(QRectF(0, 0, 32, 32), QColor(200, 230, 255));
  p.fillRect(QRectF(0, 15, 32, 17), QColor(40, 110, 200));

  // The bird on the water: body, neck and head, beak, eye.
  QPainterPath bird;
  bird.moveTo(5, 15);
  bird.quadTo(6, 10.5, 12, 11.5);
  bird.lineTo(13.5, 7.5);
  bird.quadTo(14.5, 4.5, 17, 5.5);
  bird.quadTo(18, 7, 16, 8);
  bird.lineTo(15.5, 11.5);
  bird.quadTo(18, 12, 18.5, 15);
  bird.closeSubpath();
  p.setPen(QPen(QColor(30, 30, 30), 0.8));
  p.setBrush(Qt::white);
  p.drawPath(bird);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(240, 150, 0));
  p.drawPolygon(QPolygonF({QPointF(17, 5.6), QPointF(20.5, 6.6), QPointF(17, 7.4)}));
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(15.6, 6.4), 0.7, 0.7);
  p.setClipping(false);

  // The rim.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(50, 50, 50), 2.2));
  p.drawEllipse(centre, radius, radius);
  return icon;
}
