#include <QApplication>
#include <QIcon>
#include <cstdio>

#include "app/palette.h"
#include "app/qtstart.h"
#include "app/startup.h"
#include "core/walk/room.h"
#include "ui/help/helpicon.h"
#include "ui/platform/process.h"

int main(int argc, char* argv[]) {
  mizutori::platform::PadHeaps();
  // Before Qt starts its threads: grown while this is the only thread, the
  // table of descriptors the search holds its files in waits for nothing.
  mizutori::GrowDescriptorTable();
  if (!mizutori::app::DesktopSessionAvailable([](const char* name) { return qgetenv(name); },
                                              mizutori::app::OpensX11Display)) {
    std::fputs(mizutori::app::kNoDesktopSession, stderr);
    return 1;
  }
  const auto application = mizutori::app::StartQt(argc, argv);
  // The designed colours whatever the desktop's theme.
  mizutori::app::UseDesignLook();
  // Every window shows the program's own picture, and the desktop finds its
  // entry (and the same picture) by this name.
  QApplication::setWindowIcon(QIcon(HelpIconPixmap()));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Mizutori"));
  // Linux desktops pass no show command: the window starts normal.
  constexpr int kShowNormal = 1;
  return mizutori::app::Run(kShowNormal, QCoreApplication::arguments());
}
