#include "ui/help/marquee.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QRegion>
#include <QStringList>
#include <QTimer>
#include <algorithm>

#include "core/text/shorttext.h"
#include "ui/platform/platform.h"

using mizutori::Rect16;
using mizutori::Wrap16;

namespace {

QRect ToQRect(const Rect16& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// One bevel `width` pixels wide inside `rect`, light on the top and left,
// dark on the bottom and right; `rect` shrinks by the bevel.
void Frame3D(QPainter& painter, QRect& rect, const QColor& topLeft, const QColor& bottomRight,
             int width) {
  for (int i = 0; i < width && rect.width() > 0 && rect.height() > 0; ++i) {
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), topLeft);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), topLeft);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), bottomRight);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), bottomRight);
    rect.adjust(1, 1, -1, -1);
  }
}

// A line's text as handed to the drawing: the first 255 bytes, up to a NUL.
std::string DrawnBytes(const std::string& item) {
  std::string line = mizutori::ShortText(item);
  line.resize(std::min(line.size(), line.find('\0')));
  return line;
}

// A line as it reads on the screen: "&&" is one "&", a lone "&" only
// underlines the next character; trailing blanks (a line that looks empty
// holds some) are no text.
QString ReadText(const QString& drawn) {
  QString text;
  text.reserve(drawn.size());
  for (qsizetype i = 0; i < drawn.size(); ++i) {
    if (drawn[i] == u'&' && ++i == drawn.size()) break;
    text += drawn[i];
  }
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  return text;
}

// What a screen reader finds of the panel: a text to read, the whole text
// that scrolls through it, as its text and its description, since the
// panel shows only a few lines of it at a time.
class TMarqueeAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit TMarqueeAccessible(TMarquee* marquee)
      : QAccessibleWidget(marquee, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Description ? Whole() : QAccessibleWidget::text(t);
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // Read only, with no caret and no selection.
  void selection(int /*selectionIndex*/, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
  void removeSelection(int /*selectionIndex*/) override {}
  void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int /*position*/) override {}
  QString text(int startOffset, int endOffset) const override {
    const QString whole = Whole();
    const qsizetype start = std::clamp<qsizetype>(startOffset, 0, whole.size());
    const qsizetype end =
        endOffset < 0 ? whole.size() : std::clamp<qsizetype>(endOffset, 0, whole.size());
    return whole.mid(start, std::max<qsizetype>(0, end - start));
  }
  int characterCount() const override { return static_cast<int>(Whole().size()); }
  // The lines move: no place on the screen stays a character's.
  QRect characterRect(int /*offset*/) const override { return {}; }
  int offsetAtPoint(const QPoint& /*point*/) const override { return -1; }
  void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
  QString attributes(int /*offset*/, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

 private:
  QString Whole() const { return static_cast<const TMarquee*>(object())->ReadableText(); }
};

QAccessibleInterface* MarqueeInterface(const QString& className, QObject* object) {
  if (className != QLatin1String("TMarquee")) return nullptr;
  return new TMarqueeAccessible(static_cast<TMarquee*>(object));
}

}  // namespace

TMarquee::TMarquee(QWidget* owner) : QWidget(owner) {
  static const bool accessible = [] {
    QAccessible::installFactory(&MarqueeInterface);
    return true;
  }();
  (void)accessible;
  Timer_ = new QTimer(this);
  connect(Timer_, &QTimer::timeout, this, &TMarquee::TimerTick);
  Color_ = palette().color(QPalette::Button);
  FontColor_ = palette().color(QPalette::WindowText);
  // A paint either copies the image over the whole damaged area or draws the
  // full panel face, so nothing needs erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(100, 75);
}

TMarquee::~TMarquee() { Deactivate(); }

void TMarquee::SetItems(const std::vector<std::string>& value) {
  if (&value == &Items_) return;
  Items_ = value;
}

QString TMarquee::ReadableText() const {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(Items_.size()));
  for (const std::string& item : Items_)
    lines << ReadText(mizutori::platform::DecodeCp932(DrawnBytes(item)));
  return lines.join(u'\n');
}

void TMarquee::SetBevelWidth(int value) {
  BevelWidth_ = value;
  if (!Active_) update();
}

void TMarquee::SetBevelOuter(TPanelBevel value) {
  BevelOuter_ = value;
  if (!Active_) update();
}

void TMarquee::SetBevelInner(TPanelBevel value) {
  BevelInner_ = value;
  if (!Active_) update();
}

void TMarquee::SetColor(const QColor& value) {
  Color_ = value;
  if (!Active_) update();
}

void TMarquee::Activate() {
  if (Active_) return;
  if (Items_.empty()) return;
  Active_ = true;
  Bitmap_ = std::make_unique<QImage>();
  BuildImage();
  Timer_->setInterval(TimerInterval_);
  SetTimerEnabled(true);
}

void TMarquee::Deactivate() {
  if (!Active_) return;
  SetTimerEnabled(false);
  // A copy, so that a handler that replaces OnDone does not destroy the
  // function while it runs.
  if (OnDone_) {
    const TNotifyEvent handler = OnDone_;
    handler(this);
  }
  Active_ = false;
  Bitmap_.reset();
  update();
}

void TMarquee::Pause() { SetTimerEnabled(false); }

void TMarquee::Resume() { SetTimerEnabled(true); }

void TMarquee::SetTimerEnabled(bool enabled) {
  TimerEnabled_ = enabled;
  // An interval of 0 gives no ticks at all (a zero QTimer would fire
  // continuously); an enabled timer is left running, not restarted.
  if (enabled && Timer_->interval() > 0) {
    if (!Timer_->isActive()) Timer_->start();
  } else {
    Timer_->stop();
  }
}

void TMarquee::BuildImage() {
  ComputeLineHeight();
  ComputeGeometry();
  Rect16 lineRect{ViewRect_.left, 0, ViewRect_.right, ImageRect_.bottom};
  InitOffset();
  *Bitmap_ = QImage(width(), ImageRect_.bottom, QImage::Format_RGB32);
  if (Bitmap_->isNull()) return;  // a text too tall for 16-bit rows

  QPainter canvas(Bitmap_.get());
  canvas.setFont(font());
  canvas.setPen(FontColor_);
  canvas.fillRect(ToQRect(ImageRect_), Color_);
  canvas.setBrush(Qt::NoBrush);
  Canvas_ = &canvas;
  std::int16_t y = Wrap16(height());
  std::size_t i = 0;
  do {
    lineRect.top = y;
    DrawLine(lineRect, Wrap16(static_cast<long>(i)));
    y = Wrap16(y + LineHeight_);
    ++i;
  } while (i < Items_.size());
  Canvas_ = nullptr;
}

void TMarquee::ComputeLineHeight() {
  // QFontMetrics gives the character height (ascent + descent) but no
  // internal leading; that is the part of the character height above the
  // font's em square, whose size is the font's pixel size.
  const QFontMetrics metrics(font());
  const int charHeight = metrics.ascent() + metrics.descent();
  const int internalLeading = charHeight - QFontInfo(font()).pixelSize();
  LineHeight_ = mizutori::MarqueeLineHeight(charHeight, internalLeading);
}

void TMarquee::ComputeGeometry() {
  ImageRect_ =
      mizutori::MarqueeImageRect(width(), height(), static_cast<int>(Items_.size()), LineHeight_);
  ViewRect_ = mizutori::MarqueeViewRect(width(), height(), BevelWidth_);
}

void TMarquee::InitOffset() {
  Offset_ = mizutori::MarqueeStartOffset(ScrollDown_, ImageRect_, height());
}

void TMarquee::DrawLine(const Rect16& rect, std::int16_t index) {
  if (Canvas_ == nullptr || index < 0 || static_cast<std::size_t>(index) >= Items_.size()) return;
  // The line is handed over as a zero-terminated string: a NUL byte ends it.
  const std::string line = DrawnBytes(Items_[static_cast<std::size_t>(index)]);

  int flags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignTop;
  switch (Justify_) {
    case mizutori::tjLeft:
      flags |= Qt::AlignLeft;
      break;
    case mizutori::tjRight:
      flags |= Qt::AlignRight;
      break;
    default:
      flags |= Qt::AlignHCenter;
      break;
  }
  QRect drawn;
  Canvas_->drawText(ToQRect(rect), flags, mizutori::platform::DecodeCp932(line), &drawn);
  if (drawn.height() <= 0)
    mizutori::platform::ShowMessage(QStringLiteral("Error LineNo := ") + QString::number(index));
}

void TMarquee::TimerTick() {
  Step();
  update(ToQRect(ViewRect_));
}

void TMarquee::Step() {
  const mizutori::MarqueeMove move = mizutori::MarqueeStepOffset(
      ScrollDown_, Offset_, static_cast<int>(Items_.size()), LineHeight_, height());
  if (move.done)
    Deactivate();
  else
    Offset_ = move.offset;
}

void TMarquee::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  if (!Active_ || Bitmap_ == nullptr) {
    PaintPanel(painter);
    return;
  }
  const mizutori::MarqueeCopy copy = mizutori::MarqueeCopySource(Offset_, ViewRect_);
  // Whatever the copy does not cover is erased to the background, as the
  // platform does when it asks for a full repaint; a tick's repaint of the
  // view lies wholly inside the copy.
  const QRegion uncovered = event->region() - QRegion(0, 0, copy.width, copy.height);
  for (const QRect& r : uncovered) painter.fillRect(r, Color_);
  painter.drawImage(QPoint(0, 0), *Bitmap_, QRect(copy.x, copy.y, copy.width, copy.height));
}

void TMarquee::PaintPanel(QPainter& painter) const {
  const QColor light = palette().color(QPalette::Light);
  const QColor dark = palette().color(QPalette::Dark);
  QRect face = rect();
  if (BevelOuter_ != bvNone) {
    const bool raised = BevelOuter_ == bvRaised;
    Frame3D(painter, face, raised ? light : dark, raised ? dark : light, BevelWidth_);
  }
  if (BevelInner_ != bvNone) {
    const bool raised = BevelInner_ == bvRaised;
    Frame3D(painter, face, raised ? light : dark, raised ? dark : light, BevelWidth_);
  }
  painter.fillRect(face, Color_);
}

void TMarquee::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Pressed_ = true;
  event->accept();
}

void TMarquee::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const bool click = Pressed_ && rect().contains(event->position().toPoint());
  Pressed_ = false;
  event->accept();
  if (click && OnClick_) {
    const TNotifyEvent handler = OnClick_;
    handler(this);
  }
}

void TMarquee::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second press of a double click makes no second click.
  event->accept();
}
