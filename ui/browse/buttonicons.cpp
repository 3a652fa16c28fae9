#include "ui/browse/buttonicons.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <array>
#include <optional>

namespace {

constexpr int kSize = 16;

// A small window: title bar in `accent`, body in white, outline in `ink`.
void DrawWindow(QPainter& p, const QRect& r, const QColor& ink, const QColor& accent) {
  p.setPen(ink);
  p.setBrush(Qt::white);
  p.drawRect(r);
  p.fillRect(QRect(r.left() + 1, r.top() + 1, r.width() - 1, 2), accent);
}

// A sheet of paper with three lines of text.
void DrawSheet(QPainter& p, const QRect& r, const QColor& ink) {
  p.setPen(ink);
  p.setBrush(Qt::white);
  p.drawRect(r);
  for (int i = 0; i < 3; ++i) {
    const int y = r.top() + 3 + 2 * i;
    if (y < r.bottom()) p.drawLine(r.left() + 2, y, r.right() - 2, y);
  }
}

QPixmap Draw(BrowseButton which, bool enabled) {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  const QColor ink = enabled ? QColor(0, 0, 0) : QColor(128, 128, 128);
  const QColor accent = enabled ? QColor(0, 0, 128) : QColor(160, 160, 160);
  const QColor board = enabled ? QColor(160, 110, 40) : QColor(170, 170, 170);
  switch (which) {
    case BrowseButton::kCopy:
      DrawSheet(p, QRect(1, 1, 8, 10), ink);
      DrawSheet(p, QRect(6, 5, 8, 10), ink);
      break;
    case BrowseButton::kPaste:
      p.setPen(ink);
      p.setBrush(board);
      p.drawRect(QRect(1, 2, 10, 12));
      p.fillRect(QRect(4, 1, 5, 3), ink);
      DrawSheet(p, QRect(6, 6, 8, 9), ink);
      break;
    case BrowseButton::kCascade:
      DrawWindow(p, QRect(1, 1, 9, 7), ink, accent);
      DrawWindow(p, QRect(3, 4, 9, 7), ink, accent);
      DrawWindow(p, QRect(5, 7, 9, 7), ink, accent);
      break;
    case BrowseButton::kTileVertical:
      DrawWindow(p, QRect(1, 1, 13, 6), ink, accent);
      DrawWindow(p, QRect(1, 8, 13, 6), ink, accent);
      break;
    case BrowseButton::kTileHorizontal:
      DrawWindow(p, QRect(1, 1, 6, 13), ink, accent);
      DrawWindow(p, QRect(8, 1, 6, 13), ink, accent);
      break;
    case BrowseButton::kSearchScreen:
      // A magnifying glass.
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(ink, 1.5));
      p.setBrush(enabled ? QColor(200, 230, 255) : QColor(230, 230, 230));
      p.drawEllipse(QRectF(1.5, 1.5, 8, 8));
      p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(9, 9), QPointF(14, 14));
      break;
  }
  return pixmap;
}

constexpr std::size_t kButtons = static_cast<std::size_t>(BrowseButton::kSearchScreen) + 1;

// Drawn once and shared by every browse window: the sizes the style asks of
// one icon are kept in the pixmap cache under that icon, so a fresh icon for
// every window would fill the cache with copies of the same pictures.
std::optional<std::array<QIcon, kButtons>>& Icons() {
  static std::optional<std::array<QIcon, kButtons>> icons;
  return icons;
}

// Let go with the application, not after it.
void ForgetIcons() { Icons().reset(); }

}  // namespace

QIcon BrowseButtonIcon(BrowseButton which) {
  std::optional<std::array<QIcon, kButtons>>& icons = Icons();
  if (!icons) {
    icons.emplace();
    for (std::size_t k = 0; k < kButtons; ++k) {
      const auto button = static_cast<BrowseButton>(k);
      (*icons)[k].addPixmap(Draw(button, true), QIcon::Normal);
      (*icons)[k].addPixmap(Draw(button, false), QIcon::Disabled);
    }
    qAddPostRoutine(ForgetIcons);
  }
  return (*icons)[static_cast<std::size_t>(which)];
}
