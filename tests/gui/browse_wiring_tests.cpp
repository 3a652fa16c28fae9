// From a real search to browse windows: the double-click on the results
// list, the search window owning what it opens, and its 100 ms tick.

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <string>

#include "app/forms.h"
#include "browse/browse.h"
#include "browse/buttonupdate.h"
#include "results/kekka.h"
#include "search/kensaku.h"
#include "tests/gui/guifixture.h"

namespace {

using guitest::FormsTest;

std::string NumberedLines(int count, int hitLine) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += i == hitLine ? "line with the needle in it\r\n" : "line " + std::to_string(i) + "\r\n";
  return text;
}

void DoubleClickRow(int row) {
  QListWidget* list = frmKekka->ListBox1;
  const QRect rect = list->visualItemRect(list->item(row));
  // The first click of a double-click selects the line.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

TEST_F(FormsTest, DoubleClickOpensOwnedBrowseWindowOnTheHit) {
  // A path with spaces and ": " leads back to its file through the kept record.
  const auto file = tree.Write("dir with space/a: Line9.txt", NumberedLines(120, 60));
  Search(QStringLiteral("needle"), tree.Root());
  ASSERT_EQ(frmKekka->ListBox1->count(), 1);
  Settle();  // the list lays its lines out once it is on the screen

  DoubleClickRow(0);
  DoubleClickRow(0);

  const std::vector<TfrmBrowse*> windows = OwnedBrowseWindows(*frmKensaku);
  ASSERT_EQ(windows.size(), 2u);
  for (TfrmBrowse* window : windows) {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), nullptr);  // owned, but not kept in front of us
    EXPECT_EQ(window->windowTitle(), QString::fromStdString(file) + QStringLiteral(":needle"));
    EXPECT_EQ(window->LinesBeforeHit, 50);
    EXPECT_EQ(window->Memo1->textCursor().selectedText(), QStringLiteral("needle"));
    EXPECT_EQ(window->Memo1->document()->findBlockByNumber(50).text(),
              QStringLiteral("line with the needle in it"));
  }
  EXPECT_TRUE(messages.isEmpty());

  // Two arrangeable windows: the tick enables arranging in both.
  frmKensaku->Timer1Timer();
  for (TfrmBrowse* window : windows) EXPECT_TRUE(window->SpeedButtonCascade->isEnabled());
  windows[1]->close();
  frmKensaku->Timer1Timer();
  for (TfrmBrowse* window : windows) EXPECT_FALSE(window->SpeedButtonCascade->isEnabled());
}

TEST_F(FormsTest, DoubleClickWithNothingSelectedReportsTheIndexError) {
  tree.Write("a.txt", "needle\r\n");
  Search(QStringLiteral("needle"), tree.Root());
  Settle();
  frmKekka->ListBox1->clearSelection();
  // Below the only line: no line is hit, nothing is selected.
  QTest::mouseDClick(frmKekka->ListBox1->viewport(), Qt::LeftButton, {},
                     QPoint(5, frmKekka->ListBox1->viewport()->height() - 2));
  EXPECT_EQ(messages, QStringList{QStringLiteral("リストのインデックスが範囲を超えています。")});
  const std::vector<TfrmBrowse*> windows = OwnedBrowseWindows(*frmKensaku);
  ASSERT_EQ(windows.size(), 1u);  // created, never shown
  EXPECT_FALSE(windows[0]->isVisible());
}

}  // namespace
