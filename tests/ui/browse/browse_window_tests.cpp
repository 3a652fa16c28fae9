// The browse window on real widgets (offscreen): its layout, the show step,
// the clipboard buttons, the arrangement and the button update.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ui/browse/browse.h"
#include "ui/browse/buttonupdate.h"
#include "ui/platform/platform.h"

namespace {

// Records which windows were brought to the front, in order.
class FrontRecorder : public QObject {
 public:
  // A filter on the application object sees the events of every object in the thread, so windows
  // need no hooks of their own. It records only while the recorder lives, so tests build it after
  // showing their windows and those raises stay out of the list.
  FrontRecorder() { qApp->installEventFilter(this); }
  ~FrontRecorder() override { qApp->removeEventFilter(this); }
  std::vector<QWidget*> raised;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ZOrderChange) {
      auto* widget = qobject_cast<QWidget*>(watched);
      // Child widgets get this event too when they are raised, so only top-level windows are kept.
      if (widget && widget->isWindow()) raised.push_back(widget);
    }
    // Returning true would swallow the event for the whole application.
    return false;
  }
};

// The test is the owner of its browse windows, as the search window is.
class BrowseWindowTest : public ::testing::Test, public BrowseOwner {
 protected:
  // The clipboard is shared by the whole process. Text left by an earlier case would enable the
  // paste button here.
  void SetUp() override { QGuiApplication::clipboard()->clear(); }
  // Each window refers to this fixture as its owner, so the windows are destroyed here, while the
  // fixture is still whole.
  void TearDown() override { windows_.clear(); }

  // The pointers are borrowed and come in the order of creation. The arrangement tests rely on
  // that order: the first in the list gets the first place, whichever window's button was clicked.
  std::vector<TfrmBrowse*> BrowseWindows() const override {
    std::vector<TfrmBrowse*> list;
    for (const auto& w : windows_) list.push_back(w.get());
    return list;
  }
  QWidget* ResultsWindow() const override { return results_; }
  QWidget* SearchWindow() const override { return search_; }
  // A window reaches this from inside its own close(), so it must leave the list at once but stay
  // alive until that call has returned. Ownership therefore passes to released_, which destroys it
  // later.
  void ReleaseBrowseWindow(TfrmBrowse* window) override {
    const auto found = std::find_if(windows_.begin(), windows_.end(),
                                    [window](const auto& w) { return w.get() == window; });
    ASSERT_NE(found, windows_.end()) << "released twice, or never ours";
    // The pointer is moved out before the slot is erased. Erasing a slot that still owns the
    // window would destroy it in the middle of its close.
    std::unique_ptr<TfrmBrowse> released = std::move(*found);
    windows_.erase(found);
    released_.Add(std::move(released));
  }

  // A window holding `lines` (code page 932 bytes), not yet shown.
  TfrmBrowse* Add(const std::vector<std::string>& lines = {"alpha", "beta"}) {
    windows_.push_back(std::make_unique<TfrmBrowse>(*this));
    TfrmBrowse* w = windows_.back().get();
    // The view is emptied first, then filled line by line. Hit fields have to be set after this
    // and before show(), because showing is what places the selection.
    w->ClearView();
    for (const std::string& line : lines) w->AppendLine(line);
    return w;
  }
  TfrmBrowse* AddShown(int left = 100, int top = 100) {
    TfrmBrowse* w = Add();
    // The outer size includes the window frame. It is set before show(), so the first layout
    // already has it.
    mizutori::platform::SetOuterGeometry(w, left, top, 300, 200);
    w->show();
    return w;
  }
  std::vector<TfrmBrowse*> All() { return BrowseWindows(); }

  // Declared before windows_, so it is destroyed after it, and a release during the destruction of
  // windows_ would still find its keeper.
  ReleasedWindows released_;
  std::vector<std::unique_ptr<TfrmBrowse>> windows_;
  QWidget* results_ = nullptr;
  QWidget* search_ = nullptr;
};

std::vector<std::string> Numbered(int count) {
  std::vector<std::string> lines;
  for (int k = 1; k <= count; ++k) lines.push_back("line " + std::to_string(k) + " abc");
  return lines;
}

}  // namespace

TEST_F(BrowseWindowTest, ToolPanelAndViewAsDesigned) {
  TfrmBrowse* w = AddShown();
  EXPECT_TRUE(w->isWindow());
  EXPECT_EQ(w->parentWidget(), nullptr);
  EXPECT_EQ(w->Panel1->geometry(), QRect(0, 0, w->width(), 33));
  // The panel keeps a fixed 33 pixels at the top and the view takes all the rest, with no margin.
  EXPECT_EQ(w->Memo1->geometry(), QRect(0, 33, w->width(), w->height() - 33));
  // The hint shows the key; a screen reader calls the button by its words.
  struct Button {
    QToolButton* button;
    int left;
    const char* name;
    const char* hint;
    const char* key;
  } buttons[] = {
      {w->SpeedButtonCopy, 8, "コピー", "コピー", ""},
      {w->SpeedButtonPaste, 45, "ペースト", "ペースト", ""},
      {w->SpeedButtonCascade, 82, "カスケード", "カスケード (Alt+C)", "Alt+C"},
      {w->SpeedButtonTileV, 118, "垂直タイル", "垂直タイル (Alt+V)", "Alt+V"},
      {w->SpeedButtonTileH, 155, "水平タイル", "水平タイル (Alt+H)", "Alt+H"},
      {w->SpeedButton1, 192, "検索画面表示", "検索画面表示 (Alt+S)", "Alt+S"},
  };
  for (const Button& b : buttons) {
    EXPECT_EQ(b.button->geometry(), QRect(b.left, 4, 25, 25)) << b.hint;
    EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.hint));
    EXPECT_EQ(b.button->accessibleName(), QString::fromUtf8(b.name));
    EXPECT_EQ(b.button->shortcut().toString(), QString::fromUtf8(b.key)) << b.hint;
    // Without a focus policy a click on a button leaves the keyboard in the view, and Tab finds no
    // button to move to.
    EXPECT_EQ(b.button->focusPolicy(), Qt::NoFocus) << b.hint;
    EXPECT_FALSE(b.button->icon().pixmap(16, 16, QIcon::Disabled).isNull()) << b.hint;
  }
  EXPECT_EQ(w->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_FALSE(w->Memo1->isReadOnly());
  EXPECT_EQ(w->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(w->Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // The found text stays highlighted while another window is active.
  const QPalette palette = w->Memo1->palette();
  EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight),
            palette.color(QPalette::Active, QPalette::Highlight));
  EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::HighlightedText),
            palette.color(QPalette::Active, QPalette::HighlightedText));
  // The view follows the window's size.
  w->resize(500, 400);
  QCoreApplication::processEvents();
  // Only the view takes up the change: 400 less the panel's 33 leaves 367.
  EXPECT_EQ(w->Memo1->geometry(), QRect(0, 33, 500, 367));
}

// One picture a button for all windows: a picture of its own in every
// window would leave copies of the same pixmaps in the cache after the
// window has gone.
TEST_F(BrowseWindowTest, EveryWindowSharesTheButtonPictures) {
  TfrmBrowse* a = Add();
  TfrmBrowse* b = Add();
  const auto buttons = [](TfrmBrowse* w) {
    return std::vector<QToolButton*>{w->SpeedButtonCopy,    w->SpeedButtonPaste,
                                     w->SpeedButtonCascade, w->SpeedButtonTileV,
                                     w->SpeedButtonTileH,   w->SpeedButton1};
  };
  const std::vector<QToolButton*> first = buttons(a);
  const std::vector<QToolButton*> second = buttons(b);
  for (std::size_t k = 0; k < first.size(); ++k) {
    // Copies of one QIcon share their cache key, while icons built separately get different keys
    // even from the same picture. Equal keys therefore prove sharing, not mere likeness.
    EXPECT_EQ(first[k]->icon().cacheKey(), second[k]->icon().cacheKey()) << k;
    // Comparing each button with its neighbour rules out the trivial pass in which one picture
    // serves them all.
    if (k > 0) {
      EXPECT_NE(first[k]->icon().cacheKey(), first[k - 1]->icon().cacheKey()) << k;
    }
  }
}

TEST_F(BrowseWindowTest, EachLoadedLineIsOneLineOfTheView) {
  // The third line is four bytes in code page 932 that decode to two characters. The empty second
  // line must survive as a line, and every line, the last included, ends with a break.
  TfrmBrowse* w = Add({"abc", "", "\x82\xA0\x82\xA2", std::string(40, 'x')});
  EXPECT_EQ(w->Memo1->toPlainText(),
            QStringLiteral("abc\n\nあい\n") + QString(40, QLatin1Char('x')) + QStringLiteral("\n"));
  // Loading is no edit the user could undo.
  EXPECT_FALSE(w->Memo1->document()->isUndoAvailable());
  w->ClearView();
  EXPECT_TRUE(w->Memo1->toPlainText().isEmpty());
}

TEST_F(BrowseWindowTest, ShowStepScrollsTheHitLineSecondAndSelectsTheHit) {
  struct Case {
    const char* name;
    std::int32_t linesBefore;
    int topLine;  // first visible line after the show step
  } cases[] = {
      {"fifty lines before", 50, 49},
      {"one line before", 1, 0},
      {"hit on the first line", 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Numbered(100);
    TfrmBrowse* w = Add(lines);
    int offset = 0;
    // The hit offset counts two characters for each line end, while the document counts one. For
    // 50 lines before the hit that is 9 lines of 12 and 41 of 13, 641 in all. Column 8 makes it
    // 649, which is position 599 in the document, so the show step must take off one for each line
    // before the hit.
    for (int k = 0; k < c.linesBefore; ++k) offset += static_cast<int>(lines[k].size()) + 2;
    const int column = static_cast<int>(lines[c.linesBefore].find("abc"));
    w->LinesBeforeHit = c.linesBefore;
    // The field holds 16 bits, so the offset must stay at or below 32767. The largest here is 649.
    w->HitSelStart = static_cast<std::int16_t>(offset + column);
    w->HitSelLength = 3;
    mizutori::platform::SetOuterGeometry(w, 0, 0, 400, 300);
    w->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Memo1->verticalScrollBar()->value(), c.topLine) << c.name;
    const QTextCursor cursor = w->Memo1->textCursor();
    EXPECT_EQ(cursor.selectedText(), QStringLiteral("abc")) << c.name;
    EXPECT_EQ(w->Memo1->document()->findBlock(cursor.selectionStart()).blockNumber(), c.linesBefore)
        << c.name;
    // The caret sits at the end of the selection.
    EXPECT_EQ(cursor.position(), cursor.selectionEnd()) << c.name;
  }
}

TEST_F(BrowseWindowTest, ControlBytesAndUndecodableBytesKeepTheSelectionInPlace) {
  // Each of these bytes is one character of the view; a slip would move the
  // selection off the found text.
  TfrmBrowse* w = Add({std::string("\x01\t\x0B\x0C", 4) + std::string(1, '\0') + "\xFF\x81",
                       "\x81\x7F"
                       "abc"});
  // The first line holds seven bytes: four control bytes, a NUL, and two that decode to nothing.
  // Its line end adds 2, and the two bytes before "abc" add 2 more, because 0x7F cannot be the
  // second half of a double-byte character. The hit therefore starts at 11.
  w->HitSelStart = 7 + 2 + 2;
  w->HitSelLength = 3;
  w->show();
  // Two lines and the empty block after the last break. A vertical tab or form feed taken as a
  // line end would raise this count.
  EXPECT_EQ(w->Memo1->document()->blockCount(), 3);
  EXPECT_EQ(w->Memo1->textCursor().selectedText(), QStringLiteral("abc"));
}

TEST_F(BrowseWindowTest, ShowStepBringsAHitFarRightIntoView) {
  TfrmBrowse* w = Add({std::string(240, 'x') + "abc"});
  // No line end comes before the hit, so the offset is simply its column.
  w->HitSelStart = 240;
  w->HitSelLength = 3;
  mizutori::platform::SetOuterGeometry(w, 0, 0, 300, 200);
  w->show();
  QCoreApplication::processEvents();
  EXPECT_GT(w->Memo1->horizontalScrollBar()->value(), 0);
  // The scroll value alone would not show that the view moved far enough. The caret stands at the
  // end of the hit, so its rectangle inside the viewport shows that the end can be seen.
  const QRect caret = w->Memo1->cursorRect();
  EXPECT_TRUE(w->Memo1->viewport()->rect().contains(caret.center()));
}

TEST_F(BrowseWindowTest, ShowStepWithoutSelectionPutsTheCaretAtTheEnd) {
  // Loading stopped before the hit line: the offset is the end of the text.
  TfrmBrowse* w = Add({"ab", "cd"});
  // Two lines of two characters, each with a two-character end, make 8. The document has one
  // position for each break, so its end is 6, as expected below.
  w->HitSelStart = 8;
  w->show();
  const QTextCursor cursor = w->Memo1->textCursor();
  EXPECT_FALSE(cursor.hasSelection());
  EXPECT_EQ(cursor.position(), 6);
}

TEST_F(BrowseWindowTest, ClosingHandsTheWindowBackToItsOwner) {
  TfrmBrowse* kept = AddShown();
  // A QPointer turns null when its object is destroyed, which is how the test tells a window that
  // is merely closed from one that is gone.
  QPointer<TfrmBrowse> w = AddShown();
  // Closing the last browse window must not end the application.
  EXPECT_FALSE(w->testAttribute(Qt::WA_QuitOnClose));
  EXPECT_TRUE(w->close());
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(All(), std::vector<TfrmBrowse*>{kept}) << "out of the list at once";
  ASSERT_FALSE(w.isNull()) << "still in its close";
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.isNull()) << "destroyed once the close is over";
  EXPECT_TRUE(kept->isVisible());
}

// Each window given up is destroyed once: after the handler that gave it
// up, or with the keeper if that goes first.
TEST_F(BrowseWindowTest, ReleasedWindowsAreDestroyedOnceAndNeverLeftBehind) {
  // These start without an owner. Each is handed over through a unique_ptr exactly once, and the
  // QPointer only watches it.
  QPointer<QWidget> early = new QWidget;
  QPointer<QWidget> late = new QWidget;
  {
    ReleasedWindows released;
    // Adding from a timer puts the release inside a running event handler, as with a window that
    // gives itself up in its close.
    QTimer::singleShot(0, [&] { released.Add(std::unique_ptr<QWidget>(early.data())); });
    // One pass runs the timer and a later one may be needed for the destruction. The bound keeps a
    // window that is never destroyed from hanging the test.
    for (int i = 0; i < 3 && !early.isNull(); ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(early.isNull()) << "gone once the event loop is back";
    // No events run between this and the end of the scope, so only the keeper's destructor can
    // destroy the window.
    released.Add(std::unique_ptr<QWidget>(late.data()));
    EXPECT_FALSE(late.isNull());
  }
  EXPECT_TRUE(late.isNull()) << "still waiting: destroyed with the keeper";
}

TEST_F(BrowseWindowTest, ButtonUpdateFollowsSelectionClipboardAndArrangeableCount) {
  TfrmBrowse* a = AddShown();
  TfrmBrowse* hidden = Add();
  // Checks that the three arrangement buttons agree and returns their common state, so one call
  // stands for all three.
  auto arrangement = [](TfrmBrowse* w) {
    const bool on = w->SpeedButtonCascade->isEnabled();
    EXPECT_EQ(w->SpeedButtonTileV->isEnabled(), on);
    EXPECT_EQ(w->SpeedButtonTileH->isEnabled(), on);
    return on;
  };

  // No timer runs the update in this fixture, so each change below shows on the buttons only after
  // another call.
  UpdateBrowseButtons(All());
  EXPECT_FALSE(arrangement(a)) << "one visible window";
  EXPECT_FALSE(arrangement(hidden));
  EXPECT_FALSE(a->SpeedButtonCopy->isEnabled());
  EXPECT_FALSE(a->SpeedButtonPaste->isEnabled());

  TfrmBrowse* b = AddShown();
  UpdateBrowseButtons(All());
  EXPECT_TRUE(arrangement(a)) << "two visible windows";
  EXPECT_TRUE(arrangement(b));
  EXPECT_TRUE(arrangement(hidden)) << "hidden windows share the state";

  b->showMinimized();
  UpdateBrowseButtons(All());
  EXPECT_FALSE(arrangement(a)) << "a minimized window does not count";
  b->showNormal();
  UpdateBrowseButtons(All());
  EXPECT_TRUE(arrangement(a));
  b->showMaximized();
  UpdateBrowseButtons(All());
  EXPECT_TRUE(arrangement(a)) << "a maximized window counts";
  // The window leaves the list at once, so All() no longer returns it. The pointer b must not be
  // used once events have run.
  b->close();
  UpdateBrowseButtons(All());
  EXPECT_FALSE(arrangement(a)) << "a closed window does not count";

  // Copy follows the view's selection.
  QTextCursor cursor = a->Memo1->textCursor();
  cursor.setPosition(0);
  cursor.setPosition(1, QTextCursor::KeepAnchor);
  // textCursor() returns a copy, so a selection made on it has no effect on the view until it is
  // set back.
  a->Memo1->setTextCursor(cursor);
  UpdateBrowseButtons(All());
  EXPECT_TRUE(a->SpeedButtonCopy->isEnabled());
  EXPECT_FALSE(hidden->SpeedButtonCopy->isEnabled());
  cursor.clearSelection();
  a->Memo1->setTextCursor(cursor);
  UpdateBrowseButtons(All());
  EXPECT_FALSE(a->SpeedButtonCopy->isEnabled());

  // Paste follows the clipboard, in every window.
  QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
  UpdateBrowseButtons(All());
  for (TfrmBrowse* w : All()) EXPECT_TRUE(w->SpeedButtonPaste->isEnabled());
  auto* image = new QMimeData;
  image->setData(QStringLiteral("application/octet-stream"), QByteArray("\x01\x02", 2));
  // The clipboard takes ownership of the data, so the test must not delete it.
  QGuiApplication::clipboard()->setMimeData(image);
  UpdateBrowseButtons(All());
  EXPECT_FALSE(a->SpeedButtonPaste->isEnabled()) << "something on the clipboard, but no text";
}

TEST_F(BrowseWindowTest, CopyThenPasteThroughTheClipboard) {
  TfrmBrowse* from = Add({"copy \x82\xA0\x82\xA2 me"});
  TfrmBrowse* to = Add({"replace THIS here"});
  QTextCursor cursor = from->Memo1->textCursor();
  // Positions count characters, not bytes: the two kana fill four bytes in the loaded line but
  // only positions 5 and 6 in the view.
  cursor.setPosition(5);
  cursor.setPosition(7, QTextCursor::KeepAnchor);
  from->Memo1->setTextCursor(cursor);
  from->SpeedButtonCopyClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("あい"));

  cursor = to->Memo1->textCursor();
  // "THIS" covers positions 8 to 12, and pasting replaces the selection instead of inserting
  // beside it.
  cursor.setPosition(8);
  cursor.setPosition(12, QTextCursor::KeepAnchor);
  to->Memo1->setTextCursor(cursor);
  to->SpeedButtonPasteClick();
  EXPECT_EQ(to->Memo1->toPlainText(), QStringLiteral("replace あい here\n"));
  EXPECT_EQ(from->Memo1->toPlainText(), QStringLiteral("copy あい me\n"));

  // Copy without a selection leaves the clipboard as it is.
  cursor.clearSelection();
  to->Memo1->setTextCursor(cursor);
  to->SpeedButtonCopyClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("あい"));
}

// CTest runs this program on a 640 x 480 offscreen screen (see CMakeLists.txt).
TEST_F(BrowseWindowTest, CascadeOfTwoPutsTheSecondInFront) {
  ASSERT_EQ(mizutori::platform::ScreenSize(), QSize(640, 480)) << "needs the 640 x 480 test screen";
  TfrmBrowse* first = AddShown(200, 150);
  TfrmBrowse* second = AddShown(10, 250);
  FrontRecorder front;
  first->SpeedButtonCascadeClick();
  // Each window gets half the screen in both directions, 320 by 240, and each one after the first
  // moves 30 pixels right and down.
  EXPECT_EQ(mizutori::platform::OuterGeometry(first), QRect(0, 0, 320, 240));
  EXPECT_EQ(mizutori::platform::OuterGeometry(second), QRect(30, 30, 320, 240));
  // The last window raised ends up in front, so raising follows the order of the list.
  EXPECT_EQ(front.raised, (std::vector<QWidget*>{first, second}));
}

TEST_F(BrowseWindowTest, TilesOfThreeOnTheSmallScreen) {
  ASSERT_EQ(mizutori::platform::ScreenSize(), QSize(640, 480)) << "needs the 640 x 480 test screen";
  std::vector<TfrmBrowse*> three = {AddShown(), AddShown(), AddShown()};
  three[1]->SpeedButtonTileVClick();
  // The vertical tile stacks full-width rows: 480 / 3 = 160 pixels each. The middle window was
  // clicked, yet it keeps the second place.
  EXPECT_EQ(mizutori::platform::OuterGeometry(three[0]), QRect(0, 0, 640, 160));
  EXPECT_EQ(mizutori::platform::OuterGeometry(three[1]), QRect(0, 160, 640, 160));
  EXPECT_EQ(mizutori::platform::OuterGeometry(three[2]), QRect(0, 320, 640, 160));
  three[2]->SpeedButtonTileHClick();
  // The horizontal tile sets full-height columns side by side: 640 / 3 is 213 in whole pixels, so
  // the three cover 639 and the last pixel column stays free.
  EXPECT_EQ(mizutori::platform::OuterGeometry(three[0]), QRect(0, 0, 213, 480));
  EXPECT_EQ(mizutori::platform::OuterGeometry(three[1]), QRect(213, 0, 213, 480));
  EXPECT_EQ(mizutori::platform::OuterGeometry(three[2]), QRect(426, 0, 213, 480));
}

TEST_F(BrowseWindowTest, MinimizedAndClosedWindowsAreNeitherCountedNorMoved) {
  const QSize screen = mizutori::platform::ScreenSize();
  TfrmBrowse* top = AddShown();
  TfrmBrowse* minimized = AddShown(50, 60);
  QPointer<TfrmBrowse> closed = AddShown(70, 80);
  // Still being filled, as the loader's window is before it is shown.
  TfrmBrowse* hidden = Add();
  mizutori::platform::SetOuterGeometry(hidden, 90, 100, 300, 200);
  TfrmBrowse* bottom = AddShown();
  minimized->showMinimized();
  closed->close();
  QCoreApplication::processEvents();
  ASSERT_TRUE(closed.isNull());
  // Taken after minimizing, so the comparison below sees only what the arrangement itself changes.
  const QRect minimizedBefore = mizutori::platform::OuterGeometry(minimized);
  const QRect hiddenBefore = mizutori::platform::OuterGeometry(hidden);
  FrontRecorder front;

  top->SpeedButtonTileVClick();
  // Five windows were made, but only top and bottom count, so the height is divided by two.
  // Counting any of the others would leave a gap on the screen.
  const int h = screen.height() / 2;
  EXPECT_EQ(mizutori::platform::OuterGeometry(top), QRect(0, 0, screen.width(), h));
  EXPECT_EQ(mizutori::platform::OuterGeometry(bottom), QRect(0, h, screen.width(), h));
  EXPECT_EQ(mizutori::platform::OuterGeometry(minimized), minimizedBefore);
  EXPECT_EQ(mizutori::platform::OuterGeometry(hidden), hiddenBefore);
  // Leaving the geometry alone is not enough: the arrangement must not restore a minimized window
  // or show a hidden one either.
  EXPECT_TRUE(minimized->isMinimized());
  EXPECT_FALSE(hidden->isVisible());
  EXPECT_EQ(front.raised, (std::vector<QWidget*>{top, bottom}));

  bottom->SpeedButtonTileHClick();
  const int w = screen.width() / 2;
  EXPECT_EQ(mizutori::platform::OuterGeometry(top), QRect(0, 0, w, screen.height()));
  EXPECT_EQ(mizutori::platform::OuterGeometry(bottom), QRect(w, 0, w, screen.height()));
  EXPECT_EQ(mizutori::platform::OuterGeometry(minimized), minimizedBefore);
}

// A window cannot be maximized and elsewhere at once: it is made normal.
TEST_F(BrowseWindowTest, AMaximizedWindowIsArrangedAsANormalOne) {
  const QSize screen = mizutori::platform::ScreenSize();
  TfrmBrowse* normal = AddShown();
  TfrmBrowse* maximized = AddShown();
  maximized->showMaximized();
  QCoreApplication::processEvents();
  FrontRecorder front;
  normal->SpeedButtonCascadeClick();
  QCoreApplication::processEvents();
  // The whole list is compared, so a window brought forward a second time, for example while being
  // made normal, would fail the test.
  EXPECT_EQ(front.raised, (std::vector<QWidget*>{normal, maximized}));
  EXPECT_EQ(mizutori::platform::OuterGeometry(normal),
            QRect(0, 0, screen.width() / 2, screen.height() / 2));
  EXPECT_EQ(mizutori::platform::OuterGeometry(maximized),
            QRect(30, 30, screen.width() / 2, screen.height() / 2));
  EXPECT_FALSE(maximized->isMaximized());
}

TEST_F(BrowseWindowTest, SearchScreenButtonBringsResultsOrElseSearchForward) {
  QWidget results;
  QWidget search;
  // The owner's accessors hand out these two, where other tests leave them null.
  results_ = &results;
  search_ = &search;
  TfrmBrowse* w = AddShown();
  struct Case {
    const char* name;
    bool resultsVisible;
    bool searchVisible;
    QWidget* expected;
  } cases[] = {
      {"results visible", true, false, &results},
      {"results hidden", false, true, &search},
      // Neither is made visible by the button.
      {"both hidden", false, false, nullptr},
  };
  for (const Case& c : cases) {
    results.setVisible(c.resultsVisible);
    search.setVisible(c.searchVisible);
    // A new recorder for each case, made after the visibility changes, so that showing a window is
    // not mistaken for the button bringing it forward.
    FrontRecorder front;
    w->SpeedButton1Click();
    const std::vector<QWidget*> expected =
        c.expected ? std::vector<QWidget*>{c.expected} : std::vector<QWidget*>{};
    EXPECT_EQ(front.raised, expected) << c.name;
    EXPECT_EQ(results.isVisible(), c.resultsVisible) << c.name;
    EXPECT_EQ(search.isVisible(), c.searchVisible) << c.name;
  }
}

// Every button but the clipboard's has a key of its own, pressed in the view
// (the only control that takes the keyboard): the arrangement buttons'
// keys arrange as the buttons do, 検索画面表示's brings the results forward.
TEST_F(BrowseWindowTest, ArrangementAndSearchScreenKeysWorkFromTheView) {
  ASSERT_EQ(mizutori::platform::ScreenSize(), QSize(640, 480)) << "needs the 640 x 480 test screen";
  QWidget results;
  results_ = &results;
  results.show();
  std::vector<TfrmBrowse*> two = {AddShown(200, 150), AddShown(10, 250)};
  // A disabled button ignores its shortcut, and no timer enables the arrangement buttons here.
  UpdateBrowseButtons(All());
  // The cases build on each other: the search screen key moves nothing, so it expects the places
  // the horizontal tile left.
  struct Case {
    const char* name;
    Qt::Key key;
    QRect first;
    QRect second;
    QWidget* front;
  } const cases[] = {
      {"cascade", Qt::Key_C, QRect(0, 0, 320, 240), QRect(30, 30, 320, 240), two[1]},
      {"vertical tile", Qt::Key_V, QRect(0, 0, 640, 240), QRect(0, 240, 640, 240), two[1]},
      {"horizontal tile", Qt::Key_H, QRect(0, 0, 320, 480), QRect(320, 0, 320, 480), two[1]},
      {"search screen", Qt::Key_S, QRect(0, 0, 320, 480), QRect(320, 0, 320, 480), &results},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shortcuts go to the active window, and the case before brought another window to the front,
    // so this one is activated again each time.
    two[0]->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(two[0], 1000));
    FrontRecorder front;
    QTest::keyClick(two[0]->Memo1, c.key, Qt::AltModifier);
    // A key clicks its button, which shows the press for a moment.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !front.raised.empty(); }, 1000));
    EXPECT_EQ(mizutori::platform::OuterGeometry(two[0]), c.first);
    EXPECT_EQ(mizutori::platform::OuterGeometry(two[1]), c.second);
    // An arrangement raises both windows, so the last one recorded is the one in front. The search
    // screen key raises only the results.
    EXPECT_EQ(front.raised.back(), c.front);
    EXPECT_EQ(two[0]->Memo1->toPlainText(), QStringLiteral("alpha\nbeta\n")) << "typed into";
  }
}

// Guards a fault: three Tabs replaced the selected hit with three tab
// characters.
TEST_F(BrowseWindowTest, TabTypesNothingIntoTheView) {
  TfrmBrowse* w = AddShown();
  w->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(w, 1000));
  QTextCursor cursor = w->Memo1->textCursor();
  // "alpha" and its break fill positions 0 to 5, so "beta" runs from 6 to 10. It stands for the
  // selected hit, which any typed character would replace.
  cursor.setPosition(6);
  cursor.setPosition(10, QTextCursor::KeepAnchor);
  w->Memo1->setTextCursor(cursor);
  for (const auto& [key, modifiers] :
       {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
    // Shift+Tab arrives as a key of its own, Backtab, so both are pressed, three times each.
    for (int i = 0; i < 3; ++i) QTest::keyClick(w->Memo1, key, modifiers);
  }
  EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("alpha\nbeta\n"));
  EXPECT_EQ(w->Memo1->textCursor().selectedText(), QStringLiteral("beta"));
  EXPECT_TRUE(w->Memo1->hasFocus());
  // Typing still edits the view, as it always did.
  QTest::keyClicks(w->Memo1, QStringLiteral("x"));
  // The selection is still in place after the Tabs, so the typed character replaces all of "beta".
  EXPECT_EQ(w->Memo1->toPlainText(), QStringLiteral("alpha\nx\n"));
}
