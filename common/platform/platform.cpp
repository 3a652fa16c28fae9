#include "common/platform/platform.h"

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
#include <algorithm>

#include "common/cp932.h"
#include "common/platform/frameextents.h"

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
    const QSize screen = ScreenSize();
    const QRect outer = OuterGeometry(this);
    SetOuterPosition(this, (screen.width() - outer.width()) / 2,
                     (screen.height() - outer.height()) / 2);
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

bool EventPump::Due() const { return std::chrono::steady_clock::now() - last_ >= interval_; }

void EventPump::PumpNow() {
  last_ = std::chrono::steady_clock::now();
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

// The window is placed by its client area, which the window manager leaves
// where it is asked to be (Qt asks for static gravity once the native window
// exists): the frame then lands exactly where it is meant to, on the first
// showing as on any later one.
void SetOuterGeometry(QWidget* window, int left, int top, int width, int height) {
  QMargins frame = FrameExtents(window);
  constexpr Qt::WindowStates kFillsScreen = Qt::WindowMaximized | Qt::WindowFullScreen;
  if (window->windowState() & kFillsScreen) {
    // The window manager owns the place and size of a maximized window: it
    // would either ignore the new ones or drop the state with a frame of the
    // wrong size. The window is made normal first and placed with a normal
    // window's frame.
    frame = NormalFrameExtents(window);
    window->setWindowState(window->windowState() & ~kFillsScreen);
  }
  window->setGeometry(left + frame.left(), top + frame.top(),
                      std::max(0, width - frame.left() - frame.right()),
                      std::max(0, height - frame.top() - frame.bottom()));
}

void SetOuterPosition(QWidget* window, int left, int top) {
  const QMargins frame = FrameExtents(window);
  window->setGeometry(left + frame.left(), top + frame.top(), window->width(), window->height());
}

QString DecodeFileName(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string EncodeFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString DecodeCp932(std::string_view bytes) {
  return QString::fromStdString(mizutori::Cp932ToUtf8(bytes));
}

}  // namespace mizutori::platform
