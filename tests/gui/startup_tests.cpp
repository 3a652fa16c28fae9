// The start-up sequence, run for real with its event loop.

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "app/forms.h"
#include "app/startup.h"
#include "common/platform/platform.h"
#include "help/help.h"
#include "results/kekka.h"
#include "search/dirlist.h"
#include "search/kensaku.h"
#include "tests/gui/guifixture.h"

namespace {

TEST(Startup, ShowCommandSetsFirstState) {
  struct Case {
    int showCommand;
    Qt::WindowStates state;
  };
  const Case cases[] = {
      {0, Qt::WindowNoState},   {1, Qt::WindowNoState},   {2, Qt::WindowMinimized},
      {3, Qt::WindowMaximized}, {4, Qt::WindowNoState},   {5, Qt::WindowNoState},
      {6, Qt::WindowMinimized}, {7, Qt::WindowMinimized}, {8, Qt::WindowNoState},
      {10, Qt::WindowNoState},  {-1, Qt::WindowNoState},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.showCommand);
    EXPECT_EQ(mizutori::app::InitialWindowState(c.showCommand), c.state);

    // The whole start-up: windows created in order, the search window shown
    // in that state, the others hidden; closing it ends the loop and every
    // window goes.
    Qt::WindowStates seen;
    bool shown = false, othersHidden = false;
    QTimer::singleShot(0, qApp, [&] {
      seen = frmKensaku->windowState();
      shown = frmKensaku->isVisible();
      othersHidden = !frmKekka->isVisible() && !frmHelp->isVisible();
      frmKensaku->close();
    });
    EXPECT_EQ(mizutori::app::Run(c.showCommand), 0);
    EXPECT_EQ(seen, c.state);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(othersHidden);
    EXPECT_EQ(frmKensaku, nullptr);
    EXPECT_EQ(frmKekka, nullptr);
    EXPECT_EQ(frmHelp, nullptr);
  }
}

TEST(Startup, ClosingSearchWindowDuringRunEndsProgramAfterRun) {
  guitest::TempTree tree;
  for (int i = 0; i < 20; ++i)
    tree.Write(std::string("d").append(std::to_string(i)).append("/f.txt"), "needle\r\n");
  QStringList messages;
  mizutori::platform::SetMessageHook(
      [&](const QString&, const QString& text, bool) { messages.append(text); });
  bool closedWhileSearching = false, handlerReturned = false;
  int hits = -1;
  QTimer::singleShot(0, qApp, [&] {
    // Closing arrives at the run's first look at pending events.
    QTimer::singleShot(0, frmKensaku, [&] {
      closedWhileSearching = frmKensaku->Searching();
      frmKensaku->close();
    });
    frmKensaku->cbMoji->setEditText(QStringLiteral("needle"));
    frmKensaku->DirectoryListBox1->SetDirectory(tree.Root());
    frmKensaku->BitBtnKensaku->click();
    handlerReturned = true;
    hits = frmKekka->ListBox1->count();
  });
  EXPECT_EQ(mizutori::app::Run(1), 0);
  mizutori::platform::SetMessageHook(nullptr);
  EXPECT_TRUE(closedWhileSearching);
  EXPECT_TRUE(handlerReturned);
  EXPECT_EQ(hits, 20);  // the run went on to its end
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(frmKensaku, nullptr);
}

}  // namespace
