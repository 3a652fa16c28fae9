#include "ui/platform/platform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <ctime>

#include "core/text/cp932.h"
#include "core/text/displaytext.h"
#include "ui/platform/frameextents.h"

namespace mizutori::platform {
namespace {

MessageHook& Hook() {
  static MessageHook hook;
  return hook;
}

QString LineBreaks(QString text) {
  return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// A message box centred on the screen by its outer size. The box settles
// its final size only as it is shown, so it is placed then, still before
// the window system maps it.
class CentredBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    if (event->spontaneous()) return;
    // A fixed size tells the window manager which frame the box gets.
    setFixedSize(size());
    SetOuterPosition(this, [](const QSize& outer) {
      const QSize screen = ScreenSize();
      return QPoint((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2);
    });
  }
};

void ShowBox(const QString& title, const QString& text, QMessageBox::Icon icon, bool general) {
  if (Hook()) {
    Hook()(title, text, general);
    return;
  }
  CentredBox box(icon, title, LineBreaks(text), QMessageBox::NoButton);
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
}

QFont FirstFamily(const QStringList& families, int pixelHeight, bool bold, bool italic) {
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

class FixedRowDelegate : public QStyledItemDelegate {
 public:
  FixedRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
  }

 private:
  int height_;
};

}  // namespace

QString ExecutableName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

QString ApplicationTitle() {
  QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

void ShowMessage(const QString& text) {
  ShowBox(ExecutableName(), text, QMessageBox::NoIcon, false);
}

void ShowMessageBytes(std::string_view text) { ShowMessage(DecodeFileName(text)); }

void ShowGeneralError(const QString& message) {
  ShowBox(ApplicationTitle(), message + QStringLiteral("。"), QMessageBox::Critical, true);
}

void RunHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& failure) {
    ShowGeneralError(QString::fromUtf8(failure.what()));
  }
}

void SetMessageHook(MessageHook hook) { Hook() = std::move(hook); }

namespace {

std::chrono::nanoseconds CoarseNow() {
#ifdef CLOCK_MONOTONIC_COARSE
  // The kernel's last tick: a few nanoseconds to read against some twenty
  // for the exact clock, which adds up over tens of thousands of files.
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0)
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
#endif
  return std::chrono::steady_clock::now().time_since_epoch();
}

}  // namespace

bool Interval::Due() const { return CoarseNow() - last_ >= interval_; }

void Interval::Restart() { last_ = CoarseNow(); }

void EventPump::PumpNow() {
  interval_.Restart();
  QCoreApplication::processEvents();
}

QFont SystemFont(int pixelHeight, bool bold, bool italic) {
  return FirstFamily({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("Sans Serif")},
                     pixelHeight, bold, italic);
}

QFont TimesFont(int pixelHeight, bool bold, bool italic) {
  return FirstFamily({QStringLiteral("Liberation Serif"), QStringLiteral("Serif")}, pixelHeight,
                     bold, italic);
}

QFont GothicFont(int pixelHeight, bool bold, bool italic) {
  return FirstFamily({QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                      QStringLiteral("Monospace")},
                     pixelHeight, bold, italic);
}

void SetRowHeight(QAbstractItemView* view, int height) {
  view->setItemDelegate(new FixedRowDelegate(height, view));
}

QSize ScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(640, 480);
}

QRect OuterGeometry(QWidget* window) {
  return window->geometry().marginsAdded(FrameExtents(window));
}

namespace {

// Places a window anew once its frame is known, where the window manager
// could not tell it ahead of time and the frame of other windows was only a
// guess: when the window is first exposed, before it is painted.
class FrameCorrection : public QObject {
 public:
  using Placement = std::function<void(const QMargins& frame)>;

  FrameCorrection(QWidget* window, const QMargins& guessed, Placement place)
      : QObject(window), window_(window), guessed_(guessed), place_(std::move(place)) {
    setObjectName(QLatin1String(kName));
    window->windowHandle()->installEventFilter(this);
    // A window the window manager never frames keeps the guess.
    QTimer::singleShot(std::chrono::seconds(5), this, &QObject::deleteLater);
  }

  static constexpr char kName[] = "mizutoriFrameCorrection";

  // Drops a correction still waiting: the window is being placed anew.
  static void Cancel(QWidget* window) {
    delete window->findChild<FrameCorrection*>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && window_->windowHandle()->isExposed()) {
      window_->windowHandle()->removeEventFilter(this);
      bool known = false;
      const QMargins frame = FrameExtents(window_, &known);
      if (known && frame != guessed_) place_(frame);
      deleteLater();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* window_;
  QMargins guessed_;
  Placement place_;
};

// Places the window by `place` with its frame, and once more when the frame
// was a guess and turns out otherwise.
void PlaceWithFrame(QWidget* window, QMargins frame, bool known,
                    const FrameCorrection::Placement& place) {
  FrameCorrection::Cancel(window);
  place(frame);
  if (!known && !Mapped(window) && window->windowHandle())
    new FrameCorrection(window, frame, place);
}

void SetClientGeometry(QWidget* window, const QMargins& frame, const QRect& outer) {
  window->setGeometry(outer.left() + frame.left(), outer.top() + frame.top(),
                      std::max(0, outer.width() - frame.left() - frame.right()),
                      std::max(0, outer.height() - frame.top() - frame.bottom()));
}

}  // namespace

// The window is placed by its client area, which the window manager leaves
// where it is asked to be (Qt asks for static gravity once the native window
// exists): the frame then lands exactly where it is meant to, on the first
// showing as on any later one.
void SetOuterGeometry(QWidget* window, int left, int top, int width, int height) {
  bool known = false;
  QMargins frame = FrameExtents(window, &known);
  if (window->windowState() & kFillsScreen) {
    // The window manager owns the place and size of a maximized window: it
    // would either ignore the new ones or drop the state with a frame of the
    // wrong size. The window is made normal first and placed with a normal
    // window's frame.
    frame = NormalFrameExtents(window);
    window->setWindowState(window->windowState() & ~kFillsScreen);
  }
  const QRect outer(left, top, width, height);
  PlaceWithFrame(window, frame, known,
                 [window, outer](const QMargins& f) { SetClientGeometry(window, f, outer); });
}

void SetOuterPosition(QWidget* window, int left, int top) {
  SetOuterPosition(window, [left, top](const QSize&) { return QPoint(left, top); });
}

void SetOuterPosition(QWidget* window, const std::function<QPoint(const QSize& outer)>& where) {
  bool known = false;
  const QMargins frame = FrameExtents(window, &known);
  PlaceWithFrame(window, frame, known, [window, where](const QMargins& f) {
    const QSize client = window->size();
    const QPoint outer = where(client.grownBy(f));
    window->setGeometry(QRect(outer + QPoint(f.left(), f.top()), client));
  });
}

QString DecodeFileName(std::string_view bytes) {
  return QString::fromStdString(mizutori::FileNameDisplayText(bytes));
}

std::string EncodeFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString DecodeCp932(std::string_view bytes) {
  return QString::fromStdString(mizutori::Cp932ToUtf8(bytes));
}

}  // namespace mizutori::platform
