#pragma once
// How the program starts Qt: the platform it runs on and Qt's own texts.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QApplication;
class QCoreApplication;

namespace mizutori::app {

// The platform plugin to ask Qt for, given the environment `env` reads;
// empty to leave the choice to Qt. A session that offers X11 beside Wayland
// (Xwayland) is used through X11, where the program can place its windows
// as designed; the user's own QT_QPA_PLATFORM always wins.
QByteArray ChosenPlatform(const std::function<QByteArray(const char* name)>& env);

// Said on standard error, with exit status 1, where the program can have no
// window: Qt itself would end in an abort with an English text.
inline constexpr char kNoDesktopSession[] =
    "mizutori: デスクトップのセッション(X11 または Wayland)が必要です。"
    "開けるディスプレイがありません(DISPLAY、WAYLAND_DISPLAY)。\n"
    "mizutori: a desktop session (X11 or Wayland) is needed; there is no display to open "
    "(DISPLAY, WAYLAND_DISPLAY).\n";

// False when Qt is left to choose its platform (QT_QPA_PLATFORM unset) and
// there is no display to show windows on: no Wayland display named, and no
// X11 display named or none that `opensX11` opens, given DISPLAY's value. A
// platform the user names is Qt's to try.
bool DesktopSessionAvailable(const std::function<QByteArray(const char* name)>& env,
                             const std::function<bool(const QByteArray& display)>& opensX11);

// Whether the X11 display `display` accepts a connection; false without
// xcb.
bool OpensX11Display(const QByteArray& display);

// Gives `application` Qt's Japanese texts (menus, dialogs, buttons) from
// `directory`, whatever the locale: the interface is Japanese. False when
// they are not installed there.
bool InstallQtJapanese(QCoreApplication& application, const QString& directory);

// Qt's translations directory.
QString QtTranslationsDirectory();

// Picks the platform, makes the application and gives it Qt's Japanese
// texts. `argc` must outlive the application.
std::unique_ptr<QApplication> StartQt(int& argc, char** argv);

}  // namespace mizutori::app
