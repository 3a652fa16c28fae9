// The start-up sequence, run for real with its event loop.

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "app/forms.h"
#include "app/startup.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/help/help.h"
#include "ui/platform/platform.h"
#include "ui/results/kekka.h"
#include "ui/search/dirlist.h"
#include "ui/search/kensaku.h"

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

TEST(Startup, CommandLineNamesTheFolderToStartIn) {
  guitest::TempTree tree;
  tree.Write("docs/note.txt", "x\r\n");
  tree.MakeDir("docs/sub");
  tree.MakeDir("with space");
  tree.MakeDir("locked");
  const QString root = tree.Root();
  const QString here = QDir::currentPath();
  struct Case {
    const char* what;
    QStringList arguments;
    QString directory;  // the directory list's, the label's
    QStringList messages;
    bool needsPermissions = false;  // an unreadable folder reads for root
  };
  const Case cases[] = {
      {"nothing", {QStringLiteral("mizutori")}, here, {}},
      {"a directory",
       {QStringLiteral("mizutori"), root + QStringLiteral("/docs/sub")},
       root + QStringLiteral("/docs/sub"),
       {}},
      {"a directory with a trailing slash",
       {QStringLiteral("mizutori"), root + QStringLiteral("/docs/")},
       root + QStringLiteral("/docs"),
       {}},
      {"a file",
       {QStringLiteral("mizutori"), root + QStringLiteral("/docs/note.txt")},
       root + QStringLiteral("/docs"),
       {}},
      {"a file URL",
       {QStringLiteral("mizutori"),
        QStringLiteral("file://") + root + QStringLiteral("/with%20space")},
       root + QStringLiteral("/with space"),
       {}},
      {"a missing path",
       {QStringLiteral("mizutori"), root + QStringLiteral("/missing")},
       here,
       {QStringLiteral("フォルダーが見つかりません。\r\n") + root + QStringLiteral("/missing")}},
      {"a web address",
       {QStringLiteral("mizutori"), QStringLiteral("https://example.org/")},
       here,
       {QStringLiteral("フォルダーが見つかりません。\r\nhttps://example.org/")}},
      {"a folder that cannot be listed",
       {QStringLiteral("mizutori"), root + QStringLiteral("/locked")},
       here,
       {QStringLiteral("フォルダーを開けません。\r\n") + root + QStringLiteral("/locked")},
       true},
  };
  ASSERT_EQ(::chmod(tree.Path("locked").c_str(), 0), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsPermissions && ::geteuid() == 0) continue;
    QStringList messages;
    bool shownWhenAsked = true;
    mizutori::platform::SetMessageHook([&](const QString&, const QString& text, bool) {
      messages.append(text);
      // Said before the window comes up in the directory it always starts in.
      shownWhenAsked = frmKensaku && !frmKensaku->isVisible();
    });
    QString listed, label, drive, listDrive;
    QTimer::singleShot(0, qApp, [&] {
      listed = frmKensaku->DirectoryListBox1->Directory();
      label = frmKensaku->Label2->text();
      drive = frmKensaku->DriveComboBox1->Drive();
      listDrive = frmKensaku->DirectoryListBox1->Drive();
      frmKensaku->close();
    });
    EXPECT_EQ(mizutori::app::Run(1, c.arguments), 0);
    mizutori::platform::SetMessageHook(nullptr);
    EXPECT_EQ(listed, c.directory);
    EXPECT_EQ(label, c.directory);
    EXPECT_EQ(drive, listDrive);
    EXPECT_EQ(messages, c.messages);
    EXPECT_TRUE(shownWhenAsked);
  }
  ::chmod(tree.Path("locked").c_str(), 0700);
}

TEST(Startup, ClosingSearchWindowInMidFileCancelsTheRunAndEnds) {
  // A file long enough that the run lets events through many times inside
  // it; its only hit is on its last line. Every line's searched part is
  // full of near misses, so that its scan takes a while even when a worker
  // reads it ahead of the run.
  guitest::TempTree tree;
  const std::string big = (tree.root() / "big.txt").string();
  {
    std::ofstream out(big, std::ios::binary);
    std::string line;
    while (line.size() < 2046) line += "nnnnneeeee";
    line.resize(2046);
    line += "\r\n";
    for (int i = 0; i < 65000; ++i) out << line;
    out << "needle\r\n";
  }
  // The close must come while the run is inside the file; on a busy machine
  // a worker may have read it all before the run gets there, and the run
  // then passes through it between two event pumps. Such a try proves
  // nothing and is made again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    SCOPED_TRACE(attempt);
    QStringList messages;
    mizutori::platform::SetMessageHook(
        [&](const QString&, const QString& text, bool) { messages.append(text); });
    bool closedWhileSearching = false, resultsShown = true;
    int hits = -1;
    std::chrono::steady_clock::time_point closedAt;
    QTimer watch;
    QTimer::singleShot(0, qApp, [&] {
      // Closes as soon as the status line shows the run inside the big file.
      watch.setInterval(0);
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!frmKensaku->Panel1->text().contains(QStringLiteral("big.txt"))) return;
        watch.stop();
        closedWhileSearching = frmKensaku->BitBtnCancel->isVisible();  // only while a run is on
        closedAt = std::chrono::steady_clock::now();
        frmKensaku->close();
      });
      watch.start();
      frmKensaku->cbMoji->setEditText(QStringLiteral("needle"));
      frmKensaku->DirectoryListBox1->SetDirectory(tree.Root());
      frmKensaku->BitBtnKensaku->click();
      hits = frmKekka->ListBox1->count();
      resultsShown = frmKekka->isVisible();
      if (!closedWhileSearching) frmKensaku->close();
    });
    EXPECT_EQ(mizutori::app::Run(1), 0);
    const auto ended = std::chrono::steady_clock::now();
    mizutori::platform::SetMessageHook(nullptr);
    EXPECT_EQ(frmKensaku, nullptr);
    if (!closedWhileSearching) continue;
    EXPECT_EQ(hits, 0);  // stopped before the last line, as cancel stops it
    EXPECT_FALSE(resultsShown);
    // No "該当なし" left waiting for a user who has closed the program.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QStringLiteral(" | ")).toStdString();
    std::printf("closing in mid-file: program ended %.1f ms after the close\n",
                std::chrono::duration<double, std::milli>(ended - closedAt).count());
    return;
  }
  FAIL() << "no try closed the window while the run was inside the file";
}

}  // namespace
