/*
 * Settles the platform from environment variables before Qt exists, then makes the application and
 * loads its Japanese texts.
 */
#include "app/qtstart.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#if MIZUTORI_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace mizutori::app {

QByteArray ChosenPlatform(const std::function<QByteArray(const char* name)>& env) {
  if (!env("QT_QPA_PLATFORM").isEmpty()) return {};
  // WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 gives "xcb"; with only one of them set, Qt chooses.
  if (!env("WAYLAND_DISPLAY").isEmpty() && !env("DISPLAY").isEmpty()) return "xcb";
  return {};
}

bool DesktopSessionAvailable(const std::function<QByteArray(const char* name)>& env,
                             const std::function<bool(const QByteArray& display)>& opensX11) {
  // A named Wayland display counts without being tried; only X11 is probed.
  if (!env("QT_QPA_PLATFORM").isEmpty() || !env("WAYLAND_DISPLAY").isEmpty()) return true;
  const QByteArray display = env("DISPLAY");
  return !display.isEmpty() && opensX11(display);
}

bool OpensX11Display(const QByteArray& display) {
#if MIZUTORI_HAVE_XCB
  xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
  // xcb_connect() returns an object even on failure, so the error is queried separately and the
  // connection released either way.
  const bool opened = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return opened;
#else
  (void)display;
  return false;
#endif
}

bool InstallQtJapanese(QCoreApplication& application, const QString& directory) {
  // Owned by the application as its parent, because installTranslator() takes no ownership.
  auto* translator = new QTranslator(&application);
  if (!translator->load(QStringLiteral("qtbase_ja"), directory)) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

QString QtTranslationsDirectory() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

std::unique_ptr<QApplication> StartQt(int& argc, char** argv) {
  const QByteArray platform = ChosenPlatform([](const char* name) { return qgetenv(name); });
  // Must come before the QApplication constructor, which reads this variable to pick its plugin.
  if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
  auto application = std::make_unique<QApplication>(argc, argv);
  // Without them Qt's texts stay English; the program still works.
  InstallQtJapanese(*application, QtTranslationsDirectory());
  return application;
}

}  // namespace mizutori::app
