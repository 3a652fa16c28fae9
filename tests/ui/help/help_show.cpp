// Shows the help window for a look at it: help_show [ticks] [stop]
// advances the text by that many ticks and freezes it there (with "stop",
// through a click as the user would), then keeps the window open.
#include <QApplication>
#include <QScreen>
#include <cstdlib>
#include <cstring>

#include "ui/help/help.h"
#include "ui/help/marquee.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int ticks = argc > 1 ? std::atoi(argv[1]) : 0;
  const bool stop = argc > 2 && std::strcmp(argv[2], "stop") == 0;
  TfrmHelp frm;
  frm.move(40, 40);
  frm.show();
  for (int i = 0; i < ticks; ++i) frm.Marquee1->TimerTick();
  if (stop)
    frm.Marquee1Click(frm.Marquee1);
  else
    frm.Marquee1->Pause();
  return app.exec();
}
