// Where the windows stand, on the fixed 1024 x 768 test screen, in outer
// coordinates (the offscreen platform frames a window with 2 pixels on every
// side). Every figure below is worked out by hand from the placement rules:
// the search window centred on the screen, the help window centred over the
// search window, the results window taking the search window's place and
// size, and every browse window opening over the top-left quarter.

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <vector>

#include "app/forms.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/browse/browse.h"
#include "ui/help/help.h"
#include "ui/platform/platform.h"
#include "ui/results/kekka.h"
#include "ui/search/kensaku.h"

namespace {

using guitest::FormsTest;
using mizutori::platform::OuterGeometry;
using mizutori::platform::SetOuterGeometry;

constexpr QSize kScreen(1024, 768);

TEST_F(FormsTest, StartUpCentresTheSearchWindowOnTheScreen) {
  ASSERT_EQ(mizutori::platform::ScreenSize(), kScreen) << "needs the 1024 x 768 test screen";
  // Client 424 x 378, outer 428 x 382: left (1024 - 428) / 2, top (768 - 382) / 2.
  EXPECT_EQ(OuterGeometry(frmKensaku), QRect(298, 193, 428, 382));
  EXPECT_EQ(frmKensaku->geometry(), QRect(300, 195, 424, 378));
}

TEST_F(FormsTest, HelpWindowStandsCentredOverTheSearchWindow) {
  ASSERT_EQ(mizutori::platform::ScreenSize(), kScreen) << "needs the 1024 x 768 test screen";
  // The help window's client is 258 x 199, outer 262 x 203.
  struct Case {
    const char* name;
    QRect search;  // outer; empty: where start-up put it
    QRect help;
  };
  const Case cases[] = {
      // (428 - 262) / 2 + 298, (382 - 203) / 2 + 193
      {"as start-up leaves it", {}, {381, 282, 262, 203}},
      {"at the screen's corner", {0, 0, 428, 382}, {83, 89, 262, 203}},
      // (259 - 262) / 2 truncates to -1, (180 - 203) / 2 to -11, toward zero.
      {"smaller than the help window", {500, 400, 259, 180}, {499, 389, 262, 203}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.search.isEmpty())
      SetOuterGeometry(frmKensaku, c.search.left(), c.search.top(), c.search.width(),
                       c.search.height());
    QRect shownAt;
    QTimer::singleShot(0, frmHelp, [&] {
      shownAt = OuterGeometry(frmHelp);
      frmHelp->reject();
    });
    frmKensaku->BitBtnHelp->click();
    EXPECT_EQ(shownAt, c.help);
  }
}

TEST_F(FormsTest, ResultsWindowTakesTheSearchWindowsPlaceAndGivesItBack) {
  ASSERT_EQ(mizutori::platform::ScreenSize(), kScreen) << "needs the 1024 x 768 test screen";
  tree.Write("a.txt", "needle\r\n");
  struct Case {
    const char* name;
    QRect search;  // outer; empty: where start-up put it
    QRect results;
  };
  const Case cases[] = {
      {"as start-up leaves it", {}, {298, 193, 428, 382}},
      {"moved", {40, 50, 428, 382}, {40, 50, 428, 382}},
      {"moved and resized", {100, 60, 504, 404}, {100, 60, 504, 404}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.search.isEmpty())
      SetOuterGeometry(frmKensaku, c.search.left(), c.search.top(), c.search.width(),
                       c.search.height());
    Search(QStringLiteral("needle"), tree.Root());
    Settle();
    ASSERT_TRUE(frmKekka->isVisible());
    EXPECT_FALSE(frmKensaku->isVisible());
    EXPECT_EQ(OuterGeometry(frmKekka), c.results);
    // Wherever the results window goes, the search window comes back where
    // it was, and the next search puts the results window there again.
    SetOuterGeometry(frmKekka, 7, 9, 300, 200);
    frmKekka->close();
    Settle();
    ASSERT_TRUE(frmKensaku->isVisible());
    EXPECT_EQ(OuterGeometry(frmKensaku), c.results);
  }
}

TEST_F(FormsTest, BrowseWindowsOpenOverTheTopLeftQuarterAndArrangeOnTheScreen) {
  ASSERT_EQ(mizutori::platform::ScreenSize(), kScreen) << "needs the 1024 x 768 test screen";
  tree.Write("a.txt", "one\r\nneedle\r\n");
  Search(QStringLiteral("needle"), tree.Root());
  Settle();
  QListWidget* list = frmKekka->ListBox1;
  const QPoint row = list->visualItemRect(list->item(0)).center();
  for (int i = 0; i < 3; ++i) {
    // The first click of a double-click selects the line.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
  }
  const std::vector<TfrmBrowse*> windows = frmKensaku->BrowseWindows();
  ASSERT_EQ(windows.size(), 3u);
  for (TfrmBrowse* window : windows) EXPECT_EQ(OuterGeometry(window), QRect(0, 0, 512, 384));

  struct Case {
    const char* name;
    QToolButton* TfrmBrowse::*button;
    std::vector<QRect> places;  // oldest window first
  };
  const Case cases[] = {
      {"cascade",
       &TfrmBrowse::SpeedButtonCascade,
       {{0, 0, 512, 384}, {30, 30, 512, 384}, {60, 60, 512, 384}}},
      // 768 / 3 rows of the full width
      {"vertical tile",
       &TfrmBrowse::SpeedButtonTileV,
       {{0, 0, 1024, 256}, {0, 256, 1024, 256}, {0, 512, 1024, 256}}},
      // 1024 / 3 columns, the one pixel left over at the right
      {"horizontal tile",
       &TfrmBrowse::SpeedButtonTileH,
       {{0, 0, 341, 768}, {341, 0, 341, 768}, {682, 0, 341, 768}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pressed in the newest window: every arrangeable window moves.
    (windows.back()->*c.button)->click();
    Settle();
    std::vector<QRect> places;
    for (TfrmBrowse* window : windows) places.push_back(OuterGeometry(window));
    EXPECT_EQ(places, c.places);
  }
}

}  // namespace
