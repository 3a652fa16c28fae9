#include <QApplication>

#include "app/startup.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  // Linux desktops pass no show command: the window starts normal.
  constexpr int kShowNormal = 1;
  return mizutori::app::Run(kShowNormal);
}
