#include "ui/platform/desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QSettings>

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
  // Qt's file dialog keeps its history and last folder in a settings file of
  // the user's; this program keeps nothing, least of all where its user
  // looked. A folder that can never be made under a device sends them
  // nowhere, and the dialog opens without them.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/mizutori"));
  // Qt's own dialog rather than the desktop's, so that its texts are the
  // Japanese the rest of the program speaks.
  QFileDialog dialog(parent, caption);
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.selectFile(suggested);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.front();
}

QUrl LocalFileUrl(std::string_view path) {
  const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
  return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
}

bool OpenWithDesktop(std::string_view path) {
  const QUrl url = LocalFileUrl(path);
  if (Hooks().OpenUrl) return Hooks().OpenUrl(url);
  return QDesktopServices::openUrl(url);
}

void SetDesktopHooks(DesktopHooks hooks) { Hooks() = std::move(hooks); }

}  // namespace mizutori::platform
