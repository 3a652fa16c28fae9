#pragma once
// What acting on search results needs of the desktop: the clipboard, the
// file dialog, and the default application for a file or folder. Tests
// answer the dialog and the opening here instead of on the screen.

#include <QString>
#include <QUrl>
#include <functional>
#include <string_view>

class QWidget;

namespace mizutori::platform {

// Puts `text` on the clipboard.
void SetClipboardText(const QString& text);
// The clipboard's text; empty when it holds none.
QString ClipboardText();

// Asks in Qt's save dialog for the file to write, `suggested` offered
// first; empty when the user cancels. The dialog keeps nothing of where the
// user looked.
QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggested);

// Opens a local file or folder, named by its bytes as the file system holds
// them, with the desktop's default application. False when the desktop
// could not.
bool OpenWithDesktop(std::string_view path);

// The file URL of a local path's bytes, also of bytes that are no UTF-8 (a
// Shift-JIS name): they stay percent-encoded as they are.
QUrl LocalFileUrl(std::string_view path);

// While set, AskSaveFileName returns what the hook answers and
// OpenWithDesktop hands its URL to the hook, without asking the desktop.
struct DesktopHooks {
  std::function<QString(const QString& caption, const QString& suggested)> SaveFileName;
  std::function<bool(const QUrl& url)> OpenUrl;
};
void SetDesktopHooks(DesktopHooks hooks);

}  // namespace mizutori::platform
