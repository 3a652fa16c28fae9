#include "ui/platform/desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>

namespace mizutori::platform {
namespace {

DesktopHooks& Hooks() {
  static DesktopHooks hooks;
  return hooks;
}

}  // namespace

void SetClipboardText(const QString& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

QString ClipboardText() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->text() : QString();
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggested) {
  if (Hooks().SaveFileName) return Hooks().SaveFileName(caption, suggested);
  return QFileDialog::getSaveFileName(parent, caption, suggested);
}

bool OpenWithDesktop(const QString& path) {
  const QUrl url = QUrl::fromLocalFile(path);
  if (Hooks().OpenUrl) return Hooks().OpenUrl(url);
  return QDesktopServices::openUrl(url);
}

void SetDesktopHooks(DesktopHooks hooks) { Hooks() = std::move(hooks); }

}  // namespace mizutori::platform
