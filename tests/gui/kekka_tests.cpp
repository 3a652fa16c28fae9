// The results window: list sizing and its caption and hint at creation.

#include <QFontMetrics>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <cstdint>

#include "app/forms.h"
#include "results/kekka.h"
#include "results/listsizing.h"
#include "search/kensaku.h"
#include "search/kensakuhost.h"
#include "search/searchrun.h"
#include "tests/gui/guifixture.h"

namespace {

using guitest::FormsTest;

// A client size and the extents of the hits, with the list size expected from them. In each
// direction the list gets the larger of the two, less 1: a client 400 wide gives 899 for hits 900
// wide and 399 for hits 250 wide.
struct SizingCase {
  const char* what;
  QSize client;
  std::int16_t maxHitWidth;
  std::int16_t totalHitHeight;
  QSize list;
};

// The extents are signed 16-bit numbers: 40000 is stored as 40000 - 65536 = -25536, which is below
// the client height 300, so the list is 299 high.
const SizingCase kSizingCases[] = {
    {"fits", {400, 300}, 250, 120, {399, 299}},
    {"exactly as large counts as not fitting", {400, 300}, 400, 300, {399, 299}},
    {"wider", {400, 300}, 900, 120, {899, 299}},
    {"taller", {400, 300}, 250, 2000, {399, 1999}},
    {"wider and taller", {400, 300}, 1200, 5000, {1199, 4999}},
    // 32768 and more wrap negative: the list takes the client height.
    {"32768 counts as negative", {400, 300}, 250, static_cast<std::int16_t>(32768), {399, 299}},
    {"40000 counts as negative", {400, 300}, 250, static_cast<std::int16_t>(40000), {399, 299}},
    {"32767 is still positive", {400, 300}, 250, 32767, {399, 32766}},
};

TEST(ListSizing, Table) {
  for (const SizingCase& c : kSizingCases) {
    SCOPED_TRACE(c.what);
    const mizutori::ListExtent extent = mizutori::SizeList(
        static_cast<std::int16_t>(c.client.width()), static_cast<std::int16_t>(c.client.height()),
        c.maxHitWidth, c.totalHitHeight);
    EXPECT_EQ(QSize(extent.Width, extent.Height), c.list);
  }
}

// Puts the same table through the real window. The extents are written straight into the session,
// from where showing and resizing take them, so no search is needed.
TEST_F(FormsTest, ResultsWindowSizesItsListWhenShownAndResized) {
  EXPECT_EQ(frmKekka->windowTitle(), QStringLiteral("検索結果"));
  EXPECT_EQ(frmKekka->ListBox1->toolTip(),
            QStringLiteral("表示させたい行をダブルクリックしてください"));
  EXPECT_EQ(frmKekka->ListBox1->selectionMode(), QAbstractItemView::SingleSelection);
  for (const SizingCase& c : kSizingCases) {
    SCOPED_TRACE(c.what);
    frmKensaku->Session.MaxHitWidth = c.maxHitWidth;
    frmKensaku->Session.TotalHitHeight = c.totalHitHeight;
    frmKekka->resize(c.client);
    frmKekka->show();
    EXPECT_EQ(frmKekka->ListBox1->size(), c.list);
    EXPECT_EQ(frmKekka->ListBox1->pos(), QPoint(0, 0));
    // Resizing applies the same rule again.
    frmKekka->resize(c.client + QSize(10, 10));
    // The client grew by 10 each way, so the list must reach at least the old client size plus 9.
    // In the "wider" row 899x299 becomes 899x309: the hits still decide the width, the window now
    // decides the height.
    EXPECT_EQ(frmKekka->ListBox1->size(), c.list.expandedTo(c.client + QSize(9, 9)));
    frmKekka->close();
    // Closing shrinks the list to nothing, so the next row cannot pass on a size left over from
    // this one.
    EXPECT_EQ(frmKekka->ListBox1->size(), QSize(0, 0));
  }
}

TEST_F(FormsTest, ListOfFittingHitsShowsNoScrollBars) {
  std::string text;
  for (int i = 0; i < 5; ++i) text += "needle " + std::to_string(i) + "\r\n";
  tree.Write("a.txt", text);
  // Wide enough for the entries with their long fixture paths.
  frmKensaku->resize(1000, 400);
  Search(QStringLiteral("needle"), tree.Root());
  Settle();
  auto* scroller = frmKekka->findChild<QScrollArea*>();
  // findChild returns null when there is no such child, so the test stops here before using it.
  ASSERT_NE(scroller, nullptr);
  EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(scroller->verticalScrollBar()->isVisible());
  EXPECT_FALSE(frmKekka->ListBox1->verticalScrollBar()->isVisible());
  // Every line's own height adds up to the extent collected by the run.
  const int rows = frmKekka->ListBox1->count();
  const int rowHeight = frmKekka->ListBox1->visualItemRect(frmKekka->ListBox1->item(0)).height();
  // The total is the sum of the row heights plus 3: five rows 16 high would give 5 * 16 + 3 = 83.
  EXPECT_EQ(rows * rowHeight + 3, frmKensaku->Session.TotalHitHeight);
}

}  // namespace

namespace {

// Measures entries through the search's host and compares them with the metrics of the list's
// font. The whole entry text is measured at once, since adding up single characters can go wrong
// with kerning and combining marks.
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
  KensakuHost host(*frmKensaku, *frmKekka);
  const QFontMetrics metrics(frmKekka->ListBox1->font());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const mizutori::HitRecord hit = mizutori::MakeHitEntry(12, c.path, 34, c.line);
    ASSERT_TRUE(host.AppendHit(hit));
    EXPECT_EQ(host.TextWidth(hit), metrics.horizontalAdvance(TfrmKekka::EntryText(hit)));
    EXPECT_EQ(host.TextHeight(hit), metrics.height());
  }
}

}  // namespace
