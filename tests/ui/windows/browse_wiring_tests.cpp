// From a real search to browse windows: the double-click on the results
// list, the search window owning what it opens, its 100 ms tick, and every
// button of the browse and search windows clicked for real.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <string>

#include "app/forms.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/browse/browse.h"
#include "ui/help/help.h"
#include "ui/platform/platform.h"
#include "ui/results/kekka.h"
#include "ui/search/kensaku.h"

namespace {

using guitest::DoubleClickRow;
using guitest::FormsTest;

std::string NumberedLines(int count, int hitLine) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += i == hitLine ? "line with the needle in it\r\n" : "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST_F(FormsTest, DoubleClickOpensOwnedBrowseWindowOnTheHit) {
  // A path with spaces and ": " leads back to its file through the kept record.
  const auto file = tree.Write("dir with space/a: Line9.txt", NumberedLines(120, 60));
  Search(QStringLiteral("needle"), tree.Root());
  ASSERT_EQ(frmKekka->ListBox1->count(), 1);
  Settle();  // the list lays its lines out once it is on the screen

  DoubleClickRow(0);
  DoubleClickRow(0);

  const std::vector<TfrmBrowse*> windows = frmKensaku->BrowseWindows();
  ASSERT_EQ(windows.size(), 2u);
  for (TfrmBrowse* window : windows) {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), nullptr);  // owned, but not kept in front of us
    EXPECT_EQ(window->windowTitle(),
              QString::fromStdString(file.string()) + QStringLiteral(":needle"));
    EXPECT_EQ(window->LinesBeforeHit, 50);
    EXPECT_EQ(window->Memo1->textCursor().selectedText(), QStringLiteral("needle"));
    EXPECT_EQ(window->Memo1->document()->findBlockByNumber(50).text(),
              QStringLiteral("line with the needle in it"));
  }
  EXPECT_TRUE(messages.isEmpty());

  // Two arrangeable windows: the tick enables arranging in both.
  frmKensaku->Timer1Timer();
  for (TfrmBrowse* window : windows) EXPECT_TRUE(window->SpeedButtonCascade->isEnabled());
  // Closed, the newer one leaves the owner's list and is destroyed; the
  // tick that follows walks only the older one.
  QPointer<TfrmBrowse> closed = windows[1];
  closed->close();
  frmKensaku->Timer1Timer();
  EXPECT_EQ(frmKensaku->BrowseWindows(), std::vector<TfrmBrowse*>{windows[0]});
  EXPECT_FALSE(windows[0]->SpeedButtonCascade->isEnabled());
  Settle();
  EXPECT_TRUE(closed.isNull());
  frmKensaku->Timer1Timer();
  EXPECT_FALSE(windows[0]->SpeedButtonCascade->isEnabled());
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
  EXPECT_TRUE(frmKensaku->BrowseWindows().empty());  // created, never shown, given back
}

TEST_F(FormsTest, EachButtonDoesWhatItsNameSays) {
  tree.Write("a.txt", NumberedLines(10, 5));
  Search(QStringLiteral("needle"), tree.Root());
  Settle();
  DoubleClickRow(0);
  DoubleClickRow(0);
  const std::vector<TfrmBrowse*> windows = frmKensaku->BrowseWindows();
  ASSERT_EQ(windows.size(), 2u);
  TfrmBrowse* older = windows[0];
  TfrmBrowse* newer = windows[1];
  const QSize screen = mizutori::platform::ScreenSize();
  const int w = screen.width(), h = screen.height();
  auto newerAt = [&](QRect place) {
    return [=] { return mizutori::platform::OuterGeometry(newer) == place; };
  };
  bool closed = false;
  QObject::connect(frmKensaku, &TfrmKensaku::Closed, [&] { closed = true; });
  bool helpShown = false;

  struct Case {
    const char* name;
    std::function<void()> before;
    std::function<QAbstractButton*()> button;
    std::function<bool()> effect;
  };
  const Case cases[] = {
      {"copy", [&] { QGuiApplication::clipboard()->setText(QStringLiteral("old")); },
       [&] { return newer->SpeedButtonCopy; },
       [] { return QGuiApplication::clipboard()->text() == QStringLiteral("needle"); }},
      {"paste", [&] { QGuiApplication::clipboard()->setText(QStringLiteral("PASTED")); },
       [&] { return newer->SpeedButtonPaste; },
       [&] { return newer->Memo1->toPlainText().contains(QStringLiteral("PASTED")); }},
      // Pressed in the older window, each arrangement tells itself apart by
      // where it puts the newer one.
      {"cascade", [] {}, [&] { return older->SpeedButtonCascade; },
       newerAt({30, 30, w / 2, h / 2})},
      {"vertical tile", [] {}, [&] { return older->SpeedButtonTileV; },
       newerAt({0, h / 2, w, h / 2})},
      {"horizontal tile", [] {}, [&] { return older->SpeedButtonTileH; },
       newerAt({w / 2, 0, w / 2, h})},
      {"search screen", [] { frmKekka->lower(); }, [&] { return newer->SpeedButton1; },
       [] { return QApplication::activeWindow() == frmKekka; }},
      {"search",
       [&] {
         frmKekka->close();
         frmKensaku->cbMoji->setEditText(QString());
       },
       [] { return frmKensaku->BitBtnKensaku; },
       [&] { return messages.contains(QStringLiteral("検索文字列を指定してください")); }},
      {"help",
       [&] {
         QTimer::singleShot(0, frmHelp, [&] {
           helpShown = QApplication::activeModalWidget() == frmHelp;
           frmHelp->reject();
         });
       },
       [] { return frmKensaku->BitBtnHelp; }, [&] { return helpShown; }},
      // Shown by hand here; a search shows it in the close button's place.
      {"cancel", [] { frmKensaku->BitBtnCancel->show(); }, [] { return frmKensaku->BitBtnCancel; },
       [] { return frmKensaku->Session.Cancelled; }},
      {"close", [] {}, [] { return frmKensaku->BitBtnEnd; }, [&] { return closed; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frmKensaku->Timer1Timer();  // enables the buttons that have something to do
    Settle();
    c.before();
    QAbstractButton* button = c.button();
    ASSERT_TRUE(button->isVisible() && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(c.effect());
  }
}

}  // namespace

namespace {

// The hit near the end of a short file: the view is scrolled as far as it
// goes, and a resize after the show step (the window manager's, a frame put
// right) must not leave the hit line under the view's edge.
TEST_F(FormsTest, TheHitStaysInViewWhenTheWindowIsResizedAfterShowing) {
  tree.Write("a.txt", NumberedLines(40, 38));
  Search(QStringLiteral("needle"), tree.Root());
  ASSERT_EQ(frmKekka->ListBox1->count(), 1);
  Settle();
  DoubleClickRow(0);
  ASSERT_EQ(frmKensaku->BrowseWindows().size(), 1u);
  TfrmBrowse* browse = frmKensaku->BrowseWindows().front();
  Settle();
  QPlainTextEdit* view = browse->Memo1;
  const auto inView = [view] { return view->viewport()->rect().contains(view->cursorRect()); };
  ASSERT_TRUE(inView());
  browse->resize(browse->width(), browse->height() - 120);
  Settle();
  EXPECT_TRUE(inView()) << view->cursorRect().y() << " in " << view->viewport()->height() << " bar "
                        << view->verticalScrollBar()->value() << "/"
                        << view->verticalScrollBar()->maximum() << " lines " << view->blockCount()
                        << " before " << browse->LinesBeforeHit;
  // Once the user has moved the view, a resize leaves it where they put it.
  view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
  browse->resize(browse->width(), browse->height() + 60);
  Settle();
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

}  // namespace
