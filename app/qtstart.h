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
