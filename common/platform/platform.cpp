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

#include "common/cp932.h"

namespace platform {
namespace {

MessageHook& Hook() {
  static MessageHook hook;
  return hook;
}

QString LineBreaks(QString text) {
  return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void CentreOnScreen(QWidget* box) {
  box->adjustSize();
  const QSize screen = ScreenSize();
  const QRect outer = box->frameGeometry();
  box->move((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2);
}

void ShowBox(const QString& title, const QString& text, QMessageBox::Icon icon, bool general) {
  if (Hook()) {
    Hook()(title, text, general);
    return;
  }
  QMessageBox box(icon, title, LineBreaks(text), QMessageBox::NoButton);
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  CentreOnScreen(&box);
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

QSize ScreenSize() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().size() : QSize(640, 480);
}

QRect OuterGeometry(const QWidget* window) { return window->frameGeometry(); }

void SetOuterGeometry(QWidget* window, int left, int top, int width, int height) {
  // The frame's extent is known only once the window manager has framed the
  // window; before that it counts as zero.
  const QRect frame = window->frameGeometry();
  const QRect client = window->geometry();
  const int extraW = frame.width() - client.width();
  const int extraH = frame.height() - client.height();
  window->resize(qMax(0, width - extraW), qMax(0, height - extraH));
  window->move(left, top);
}

void SetOuterPosition(QWidget* window, int left, int top) { window->move(left, top); }

QString DecodeFileName(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string EncodeFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString DecodeCp932(std::string_view bytes) {
  return QString::fromStdString(mizutori::Cp932ToUtf8(bytes));
}

}  // namespace platform
