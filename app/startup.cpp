#include "app/startup.h"

#include <QApplication>
#include <QDir>

#include "app/forms.h"
#include "ui/search/kensaku.h"

namespace mizutori::app {

Qt::WindowStates InitialWindowState(int showCommand) {
  switch (showCommand) {
    case 2:  // show minimized
    case 6:  // minimize
    case 7:  // show minimized, not activated
      return Qt::WindowMinimized;
    case 3:  // show maximized
      return Qt::WindowMaximized;
    default:
      return Qt::WindowNoState;
  }
}

QString StartPath(const QString& argument, const QString& currentDirectory) {
  if (argument.isEmpty() || QDir::isAbsolutePath(argument) ||
      argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ||
      argument.contains(QLatin1String("://")))
    return argument;
  // Not cleaned: the system takes "link/.." to the parent of the link's target.
  return QDir(currentDirectory).absoluteFilePath(argument);
}

int Run(int showCommand, const QStringList& arguments) {
  // Only closing the search window ends the program, and only once the
  // handler that is running (a search, say) has returned: exit() stops the
  // loops without closing the other windows.
  QApplication::setQuitOnLastWindowClosed(false);
  CreateForms();
  if (arguments.size() > 1) frmKensaku->OpenFolder(StartPath(arguments[1], QDir::currentPath()));
  QObject::connect(frmKensaku, &TfrmKensaku::Closed, qApp, [] { QCoreApplication::exit(0); });
  frmKensaku->setWindowState(InitialWindowState(showCommand));
  frmKensaku->show();
  // Without a window manager (a bare X server) nothing would activate it.
  if (!(frmKensaku->windowState() & Qt::WindowMinimized)) frmKensaku->activateWindow();
  const int code = QApplication::exec();
  DestroyForms();
  return code;
}

}  // namespace mizutori::app
