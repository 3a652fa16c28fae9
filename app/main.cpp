#include <QApplication>

#include "app/palette.h"
#include "app/startup.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // The designed colours whatever the desktop's theme.
  mizutori::app::UseDesignLook();
  // Linux desktops pass no show command: the window starts normal.
  constexpr int kShowNormal = 1;
  return mizutori::app::Run(kShowNormal);
}
