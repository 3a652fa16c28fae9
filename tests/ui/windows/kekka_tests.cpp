// The results window: list sizing, row height, the faces its entries need,
// and its caption and hint at creation.

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QListWidget>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "app/forms.h"
#include "core/search/searchrun.h"
#include "tests/ui/windows/guifixture.h"
#include "ui/results/kekka.h"
#include "ui/search/dirlist.h"
#include "ui/search/kensaku.h"
#include "ui/search/kensakuhost.h"

namespace {

using guitest::FormsTest;

TEST_F(FormsTest, ResultsWindowSizesItsListWhenShownAndResized) {
  EXPECT_EQ(frmKekka->windowTitle(), QStringLiteral("検索結果"));
  EXPECT_EQ(frmKekka->ListBox1->toolTip(),
            QStringLiteral("表示させたい行をダブルクリックしてください"));
  EXPECT_EQ(frmKekka->ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
  struct Case {
    const char* what;
    std::int16_t maxHitWidth;
    std::int16_t totalHitHeight;
    QSize list;         // in a 400 x 300 client area
    QSize listResized;  // and in a 410 x 310 one
  } cases[] = {
      {"fits", 250, 120, {399, 299}, {409, 309}},
      {"wider and taller", 1200, 5000, {1199, 4999}, {1199, 4999}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frmKensaku->Session.MaxHitWidth = c.maxHitWidth;
    frmKensaku->Session.TotalHitHeight = c.totalHitHeight;
    frmKekka->resize(400, 300);
    frmKekka->show();
    EXPECT_EQ(frmKekka->ListBox1->size(), c.list);
    EXPECT_EQ(frmKekka->ListBox1->pos(), QPoint(0, 0));
    frmKekka->resize(410, 310);
    EXPECT_EQ(frmKekka->ListBox1->size(), c.listResized);
    const WId shownAs = frmKekka->internalWinId();
    frmKekka->close();
    EXPECT_EQ(frmKekka->ListBox1->size(), QSize(0, 0));
    // Hidden, its native window kept for the next search to show again.
    EXPECT_FALSE(frmKekka->isVisible());
    EXPECT_NE(shownAs, WId(0));
    EXPECT_EQ(frmKekka->internalWinId(), shownAs);
  }
}

TEST_F(FormsTest, ScrollBarsShowOnlyWhereTheListDoesNotFit) {
  struct Case {
    const char* what;
    int hits;
    int lineLength;
    bool across;  // a bar along the bottom
    bool down;    // a bar at the side
  } cases[] = {
      {"a few short hits", 5, 10, false, false},
      // The side bar takes room: the list must not grow a bottom bar for it.
      {"forty short hits", 40, 10, false, true},
      // The bottom bar takes room: no side bar for it.
      {"one wide hit", 1, 250, true, false},
  };
  // Wide enough for the short entries with their long fixture paths.
  frmKensaku->resize(1000, 400);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    guitest::TempTree one;
    std::string text;
    for (int i = 0; i < c.hits; ++i)
      text += "needle" + std::string(static_cast<std::size_t>(c.lineLength), 'x') + "\r\n";
    one.Write("a.txt", text);
    Search(QStringLiteral("needle"), one.Root());
    Settle();
    auto* scroller = frmKekka->findChild<QScrollArea*>();
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->horizontalScrollBar()->isVisible(), c.across);
    EXPECT_EQ(scroller->verticalScrollBar()->isVisible(), c.down);
    EXPECT_FALSE(frmKekka->ListBox1->verticalScrollBar()->isVisible());
    frmKekka->close();
    frmKensaku->resize(1000, 400);
  }
}

// Keys on the results list, as the user presses them in the active window.
void ListKey(int key, Qt::KeyboardModifiers modifiers = {}) {
  QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
}

TEST_F(FormsTest, ResultsListTakesTheKeyboardAndTheViewFollowsIt) {
  // A hundred wide entries: the window scrolls both ways.
  std::string text;
  for (int i = 0; i < 100; ++i) text += "needle" + std::string(250, 'x') + "\r\n";
  ASSERT_NO_FATAL_FAILURE(SearchIntoActiveResults(text));
  QListWidget* list = frmKekka->ListBox1;
  auto* scroller = frmKekka->findChild<QScrollArea*>();
  ASSERT_NE(scroller, nullptr);
  ASSERT_EQ(QApplication::focusWidget(), list);
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_TRUE(list->item(0)->isSelected());

  struct Step {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    int row;  // the current entry, selected
    int top;  // how far down the window's view stands
  };
  // 20 rows show at a time: 378 less a 14-pixel scroll bar, by 18.
  const Step steps[] = {
      {"Down", Qt::Key_Down, {}, 1, 0},
      {"End", Qt::Key_End, {}, 99, 1436},
      {"Home", Qt::Key_Home, {}, 0, 0},
      {"Page Down", Qt::Key_PageDown, {}, 20, 14},
      {"Page Down again", Qt::Key_PageDown, {}, 40, 374},
      {"Page Up", Qt::Key_PageUp, {}, 20, 360},
      {"Up", Qt::Key_Up, {}, 19, 342},
      {"keypad Page Down", Qt::Key_PageDown, Qt::KeypadModifier, 39, 356},
      {"Tab", Qt::Key_Tab, {}, 39, 356},
      {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 39, 356},
      {"Home again", Qt::Key_Home, {}, 0, 0},
      {"Page Up at the top", Qt::Key_PageUp, {}, 0, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ListKey(step.key, step.modifiers);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->currentRow(), step.row);
    EXPECT_EQ(list->selectedItems().size(), 1);
    EXPECT_TRUE(list->item(step.row)->isSelected());
    EXPECT_EQ(scroller->verticalScrollBar()->value(), step.top);
    // The numbers at the start of the entries stay in view.
    EXPECT_EQ(scroller->horizontalScrollBar()->value(), 0);
  }

  // Enter opens the current entry.
  ListKey(Qt::Key_End);
  ListKey(Qt::Key_Return);
  ASSERT_EQ(frmKensaku->BrowseWindows().size(), 1u);
  EXPECT_TRUE(frmKensaku->BrowseWindows()[0]->isVisible());
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(FormsTest, ResultsListPastTheWrapMovesWithinItself) {
  // 1900 entries add up to more than 32767 pixels: the list is cut to the
  // window and moves within itself.
  std::string text;
  for (int i = 0; i < 1900; ++i) text += "needle\r\n";
  ASSERT_NO_FATAL_FAILURE(SearchIntoActiveResults(text));
  QListWidget* list = frmKekka->ListBox1;
  ASSERT_EQ(QApplication::focusWidget(), list);
  const struct {
    int key;
    int row;
  } steps[] = {{Qt::Key_End, 1899}, {Qt::Key_PageUp, 1879}, {Qt::Key_Home, 0}, {Qt::Key_Down, 1}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.row);
    ListKey(step.key);
    EXPECT_EQ(list->currentRow(), step.row);
    // The entry's whole height is within what the list and the window show.
    const QRect row = list->visualItemRect(list->currentItem());
    EXPECT_GE(row.top(), 0);
    EXPECT_LE(row.bottom(), list->viewport()->rect().bottom());
    auto* scroller = frmKekka->findChild<QScrollArea*>();
    const int top = list->viewport()->mapTo(scroller->viewport(), row.topLeft()).y();
    EXPECT_GE(top, 0);
    EXPECT_LE(top + row.height(), scroller->viewport()->height());
  }
}

TEST_F(FormsTest, RowsAre18PixelsHighWhateverTheFont) {
  tree.Write("a.txt", "needle\r\nneedle\r\n");
  frmKensaku->cbMoji->addItem(QStringLiteral("history"));
  Search(QStringLiteral("needle"), tree.Root());
  Settle();
  // The window's face is taller than the designed line.
  ASSERT_NE(QFontMetrics(frmKekka->ListBox1->font()).height(), 18);
  QListWidget* list = frmKekka->ListBox1;
  EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 18);
  EXPECT_EQ(frmKensaku->Session.TotalHitHeight, 2 * 18 + 3);
  QAbstractItemView* history = frmKensaku->cbMoji->view();
  EXPECT_EQ(history->sizeHintForRow(0), 18);
  TDirectoryListBox* directories = frmKensaku->DirectoryListBox1;
  EXPECT_EQ(directories->visualItemRect(directories->item(0)).height(), 18);
}

// The first and last pixel rows of `image` with ink in the `columns`
// columns that end with its last inked one; its top left pixel is the
// background.
std::pair<int, int> InkRowsAtTheEnd(const QImage& image, int columns) {
  const QRgb background = image.pixel(0, 0);
  const auto inked = [&](int x, int y) { return image.pixel(x, y) != background; };
  int right = image.width() - 1;
  for (; right >= 0; --right) {
    bool any = false;
    for (int y = 0; y < image.height() && !any; ++y) any = inked(right, y);
    if (any) break;
  }
  int first = -1;
  int last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = std::max(0, right - columns + 1); x <= right; ++x)
      if (inked(x, y)) {
        if (first < 0) first = y;
        last = y;
      }
  return {first, last};
}

TEST_F(FormsTest, RowsHoldingControlsAreDrawnAsPlainOnes) {
  // A TAB or another control drawn as its picture, from a face that reaches
  // lower than the list's, set that row's text 3 pixels higher.
  tree.Write("lines.txt", std::string("plain MARK\n"
                                      "tab\there MARK\n"
                                      "a\tb\tcc\tddd\tMARK\n"
                                      "esc\x1B[31m bel\a nul") +
                              '\0' + " del\x7F MARK\n\x93\xFA\t MARK\n");
  tree.Write("new\nline.txt", "MARK\n");
  tree.Write("n\x1B\r\t\a.txt", "MARK\n");
  for (const char* showing : {"first showing", "a later one"}) {
    SCOPED_TRACE(showing);
    Search(QStringLiteral("MARK"), tree.Root());
    Settle();
    QListWidget* list = frmKekka->ListBox1;
    ASSERT_EQ(list->count(), 7);
    list->clearSelection();
    list->setCurrentRow(-1);
    for (int row = 0; row < list->count(); ++row) {
      SCOPED_TRACE(list->item(row)->text().toStdString());
      const QRect rect = list->visualItemRect(list->item(row));
      EXPECT_EQ(rect.height(), 18);
      // The capitals of "MARK" that end every row.
      const QImage drawn = list->viewport()->grab(rect).toImage();
      EXPECT_EQ(InkRowsAtTheEnd(drawn, 20), std::make_pair(5, 14));
    }
    frmKekka->close();
  }
}

TEST_F(FormsTest, ControlPicturesHaveAFaceToBeDrawnIn) {
  QTextLayout layout(QStringLiteral("a\u2409b\u2400\u240C"), frmKekka->ListBox1->font());
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  for (const char16_t picture : {u'\u2409', u'\u2400', u'\u240C'}) {
    bool drawn = false;
    for (const QGlyphRun& run : layout.glyphRuns())
      drawn = drawn || run.rawFont().supportsCharacter(QChar(picture));
    EXPECT_TRUE(drawn) << std::hex << int(picture);
  }
}

}  // namespace

namespace {

TEST_F(FormsTest, EntryExtentsAreThoseOfTheListsOwnFont) {
  struct Case {
    const char* what;
    std::string path;
    std::string line;  // code page 932
  };
  const Case cases[] = {
      {"ascii with kerning pairs", "/tmp/AVA/To.txt", "VAWAYA To Ta office ffi 1,000.00"},
      {"kanji and kana", "/tmp/a.txt",
       "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67"},
      {"half-width katakana", "/tmp/a.txt", "\xb1\xb2\xb3 needle"},
      {"undecodable and control bytes", "/tmp/a.txt", "needle \x93\t\x1b"},
      {"combining mark in the name", "/tmp/e\xcc\x81.txt", "needle"},
      {"astral character in the name", "/tmp/\xf0\x9f\x98\x80.txt", "needle"},
  };
  KensakuHost host(frmKensaku->Controls(), *frmKekka);
  const QFontMetrics metrics(frmKekka->ListBox1->font());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const mizutori::HitRecord hit = mizutori::MakeHitEntry(12, c.path, 34, c.line);
    ASSERT_TRUE(host.AppendHit(hit));
    EXPECT_EQ(host.TextWidth(hit), metrics.horizontalAdvance(TfrmKekka::EntryText(hit)));
    EXPECT_EQ(host.TextHeight(hit), 18);
  }
  // Characters measured before are measured again once the list's font is
  // another.
  QFont larger = frmKekka->ListBox1->font();
  larger.setPixelSize(2 * larger.pixelSize());
  frmKekka->ListBox1->setFont(larger);
  const mizutori::HitRecord hit = mizutori::MakeHitEntry(12, "/tmp/a.txt", 34, "needle");
  EXPECT_EQ(host.TextWidth(hit), QFontMetrics(larger).horizontalAdvance(TfrmKekka::EntryText(hit)));
}

}  // namespace
