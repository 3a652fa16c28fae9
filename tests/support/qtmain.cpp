// The main of every test program with widgets: they need a QApplication
// before the first widget is made, drawn off screen unless the caller picks
// another platform, so that listing the cases at build time needs no display.
// Qt's runtime directory, when none is set, lies in the build tree too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    ::mkdir(MIZUTORI_TEST_RUNTIME_DIR, 0700);
    qputenv("XDG_RUNTIME_DIR", MIZUTORI_TEST_RUNTIME_DIR);
  }
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
