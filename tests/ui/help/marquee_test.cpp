/*
 * Follows a scrolling text panel from its idle defaults through a run: starting, ticking, pausing,
 * ending, painting and what a screen reader is given. The fixture builds a fresh panel for each
 * test, counts its end-of-run reports and collects its messages. Ticks are called directly, so
 * expected offsets can be computed exactly. Pixel tests read the prepared image or a grab of the
 * panel and find text by its difference from a plain background. A run has to end before another
 * Activate takes effect, so tests that loop over cases finish one run before starting the next.
 */
#include "ui/help/marquee.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "ui/platform/platform.h"

namespace {

using mizutori::Rect16;

// Records the rectangles it is asked to paint.
class RecordingMarquee : public TMarquee {
 public:
  using TMarquee::TMarquee;
  // Holds the bounding rectangle of each paint event in order; clearing it drops the paints that
  // came before the step under test.
  std::vector<QRect> painted;

 protected:
  // Records first, then lets the panel paint, so grabs of this subclass still show the panel's own
  // drawing.
  void paintEvent(QPaintEvent* event) override {
    painted.push_back(event->rect());
    TMarquee::paintEvent(event);
  }
};

class MarqueeTest : public ::testing::Test {
 protected:
  // The hook and the end-of-run callback both capture the fixture, so TearDown has to undo them
  // before the fixture goes.
  void SetUp() override {
    mizutori::platform::SetMessageHook(
        [this](const QString&, const QString& text, bool) { messages.push_back(text); });
    marquee = std::make_unique<RecordingMarquee>();
    // The callback compares with this plain pointer because unique_ptr::reset empties itself
    // before it deletes: when a running panel is destroyed, marquee.get() is already null while
    // the report arrives.
    TMarquee* self = marquee.get();
    marquee->SetOnDone([this, self](TMarquee* sender) {
      ++done;
      EXPECT_EQ(sender, self);
      // The run is still on while its end is reported.
      EXPECT_TRUE(sender->Active());
      EXPECT_NE(sender->Bitmap(), nullptr);
    });
  }
  void TearDown() override {
    // The panel goes first: destroying it during a run still calls the callback, which needs the
    // fixture's members alive.
    marquee.reset();
    mizutori::platform::SetMessageHook(nullptr);
  }

  // Calls the tick handler without waiting for the timer. One tick moves the offset by 2 rows, so
  // 5 ticks of an upward run lead from 0 to 10.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) marquee->TimerTick();
  }
  // Finds the real timer among the panel's children, so a test can check that it runs and not just
  // what TimerEnabled() says.
  QTimer* Timer() const { return marquee->findChild<QTimer*>(); }

  std::vector<QString> messages;
  std::unique_ptr<RecordingMarquee> marquee;
  int done = 0;
};

// Three lines make the text 3 * lh rows high, the term that recurs in the expected sizes and
// offsets.
const std::vector<std::string> kThree = {"one", "two", "three"};

// Later tests compute from these numbers: a 100 by 75 panel with a bevel of 3 and a timer interval
// of 50 ms.
TEST_F(MarqueeTest, StartsIdleWithThePanelDefaults) {
  EXPECT_EQ(marquee->width(), 100);
  EXPECT_EQ(marquee->height(), 75);
  EXPECT_EQ(marquee->BevelWidth(), 3);
  EXPECT_EQ(marquee->TimerInterval(), 50);
  EXPECT_EQ(marquee->Justify(), mizutori::tjCenter);
  EXPECT_EQ(marquee->BevelOuter(), bvRaised);
  EXPECT_EQ(marquee->BevelInner(), bvNone);
  EXPECT_EQ(marquee->Color(), marquee->palette().color(QPalette::Button));
  EXPECT_FALSE(marquee->ScrollDown());
  EXPECT_FALSE(marquee->Active());
  EXPECT_TRUE(marquee->Items().empty());
}

TEST_F(MarqueeTest, ActivateWithoutLinesDoesNothing) {
  marquee->Activate();
  EXPECT_FALSE(marquee->Active());
  EXPECT_FALSE(marquee->TimerEnabled());
  EXPECT_EQ(marquee->Bitmap(), nullptr);
  // Ending a run that did not start must not be reported, so the count stays 0.
  marquee->Deactivate();
  EXPECT_EQ(done, 0);
}

TEST_F(MarqueeTest, ActivateBuildsTheImageAndStartsTheTimer) {
  for (const bool down : {false, true}) {
    SCOPED_TRACE(down ? "down" : "up");
    marquee->SetItems(kThree);
    marquee->SetScrollDown(down);
    marquee->Activate();
    ASSERT_TRUE(marquee->Active());
    const int lh = marquee->LineHeight();
    const QFontMetrics metrics(marquee->font());
    // Character height plus internal leading: more than the font's spacing.
    EXPECT_GT(lh, metrics.ascent() + metrics.descent() - 1);
    ASSERT_NE(marquee->Bitmap(), nullptr);
    // The text has one panel height of blank rows above it and one below, 2 * 75 = 150. With a
    // line height of 16 the image is 48 + 150 = 198 rows high.
    EXPECT_EQ(marquee->Bitmap()->size(), QSize(100, 3 * lh + 150));
    EXPECT_EQ(marquee->ImageRect(), (Rect16{0, 0, 100, static_cast<std::int16_t>(3 * lh + 150)}));
    EXPECT_EQ(marquee->ViewRect(), (Rect16{3, 3, 94, 69}));
    // An upward run starts on the blank rows above the text, a downward one on those below it.
    // With a line height of 16 the latter is 48 + 75 = 123, the first row after the text.
    EXPECT_EQ(marquee->Offset(), down ? 3 * lh + 75 : 0);
    EXPECT_TRUE(marquee->TimerEnabled());
    EXPECT_TRUE(Timer()->isActive());
    EXPECT_EQ(Timer()->interval(), 50);
    // Without this the second pass would find the panel active, and its Activate would change
    // nothing.
    marquee->Deactivate();
  }
  EXPECT_EQ(done, 2);
}

TEST_F(MarqueeTest, SecondActivateChangesNothing) {
  marquee->SetItems(kThree);
  marquee->Activate();
  Ticks(5);
  // The pointer is compared, not the pixels: a second Activate must not even rebuild an identical
  // image.
  const QImage* image = marquee->Bitmap();
  marquee->Activate();
  EXPECT_EQ(marquee->Offset(), 10);
  EXPECT_EQ(marquee->Bitmap(), image);
  marquee->Pause();
  marquee->Activate();  // a paused run is not restarted either
  EXPECT_FALSE(marquee->TimerEnabled());
  EXPECT_EQ(marquee->Offset(), 10);
}

TEST_F(MarqueeTest, TwoDeactivatesFireOnDoneOnce) {
  marquee->SetItems(kThree);
  marquee->Activate();
  marquee->Deactivate();
  marquee->Deactivate();
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(marquee->Active());
  EXPECT_EQ(marquee->Bitmap(), nullptr);
  EXPECT_FALSE(Timer()->isActive());
}

TEST_F(MarqueeTest, PauseKeepsTheFrameAndResumeGoesOn) {
  marquee->SetItems(kThree);
  marquee->Activate();
  Ticks(20);
  const QImage before = marquee->grab().toImage();
  marquee->Pause();
  EXPECT_FALSE(Timer()->isActive());
  EXPECT_TRUE(marquee->Active());
  // Grabbing paints the panel again, so the frame has to survive a repaint while the timer is off.
  EXPECT_EQ(marquee->grab().toImage(), before);
  marquee->Resume();
  EXPECT_TRUE(Timer()->isActive());
  EXPECT_EQ(marquee->Offset(), 40);
  Ticks(1);
  EXPECT_EQ(marquee->Offset(), 42);
  EXPECT_EQ(done, 0);
}

TEST_F(MarqueeTest, DestroyingARunningMarqueeFiresOnDone) {
  marquee->SetItems(kThree);
  marquee->Activate();
  Ticks(3);
  // TearDown resets the pointer once more, which does nothing on an empty one, so the count of 1
  // comes from this line.
  marquee.reset();
  EXPECT_EQ(done, 1);
}

TEST_F(MarqueeTest, RunEndsByItselfOnce) {
  struct Case {
    const char* name;
    bool down;
  } const cases[] = {{"up", false}, {"down", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    done = 0;
    marquee->SetItems(kThree);
    marquee->SetScrollDown(c.down);
    marquee->Activate();
    const int lh = marquee->LineHeight();
    // Up: from 0 past 3 * lh + 73; down: from 3 * lh + 75 to 0 or 1.
    const int moves = c.down ? (3 * lh + 75) / 2 : (3 * lh + 73) / 2 + 1;
    // Take a line height of 16. Up, the limit is 48 + 73 = 121 and 61 ticks reach 122; down, 61
    // ticks lead from 123 to 1. The run is still active there, because the tick that finds no
    // further move is the one that ends it.
    Ticks(moves);
    EXPECT_TRUE(marquee->Active());
    EXPECT_EQ(done, 0);
    Ticks(1);
    EXPECT_FALSE(marquee->Active());
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(Timer()->isActive());
    Ticks(3);  // a late tick on an idle marquee does nothing
    EXPECT_EQ(done, 1);
  }
}

TEST_F(MarqueeTest, ChangesDuringARunReachTheEndTest) {
  // Direction and line count are read afresh on every tick.
  marquee->SetItems(kThree);
  marquee->Activate();
  Ticks(4);
  // Four ticks up reached 8. Three ticks down lead back to 2, one more to 0, and the next ends the
  // run.
  marquee->SetScrollDown(true);
  Ticks(3);
  EXPECT_EQ(marquee->Offset(), 2);
  Ticks(2);
  EXPECT_EQ(done, 1);

  marquee->SetScrollDown(false);
  marquee->Activate();
  // A copy, so that the comparison after SetItems is with the pixels as they were before it.
  const QImage image = *marquee->Bitmap();
  marquee->SetItems({"one"});
  EXPECT_EQ(*marquee->Bitmap(), image);
  const int lh = marquee->LineHeight();
  // The image still shows three lines, but the end test already counts one. With a line height of
  // 16 the limit is 16 + 73 = 89, passed at 90 after 45 ticks; the tick after that ends the run.
  Ticks((lh + 73) / 2 + 1);
  EXPECT_EQ(done, 1);
  Ticks(1);
  EXPECT_EQ(done, 2);
}

// A QTimer with interval 0 would fire whenever the event loop is idle, so the panel must leave it
// off, on Resume as well as on Activate. The run still counts as active and reports its end.
TEST_F(MarqueeTest, ZeroIntervalShowsButNeverMoves) {
  marquee->SetItems(kThree);
  marquee->SetTimerInterval(0);
  marquee->Activate();
  EXPECT_TRUE(marquee->Active());
  EXPECT_FALSE(Timer()->isActive());
  marquee->Resume();
  EXPECT_FALSE(Timer()->isActive());
  marquee->Deactivate();
  EXPECT_EQ(done, 1);
}

TEST_F(MarqueeTest, AnEmptyLineReportsItsIndexAndTheRunGoesOn) {
  marquee->SetItems({"a", "", "b"});
  marquee->Activate();
  ASSERT_EQ(messages.size(), 1u);
  // The index counts from 0, so the empty second line is number 1.
  EXPECT_EQ(messages[0], QStringLiteral("Error LineNo := 1"));
  EXPECT_TRUE(marquee->Active());
  EXPECT_TRUE(Timer()->isActive());
}

// Columns of the image row band [top, bottom) that differ from the background.
struct Ink {
  int left = -1, right = -1;  // right is exclusive
};

// Scans column by column. If only columns 10 and 20 have ink, the result is left 10 and right 21;
// a blank band leaves both at -1.
Ink InkColumns(const QImage& image, const QColor& background, int top, int bottom) {
  Ink ink;
  for (int x = 0; x < image.width(); ++x)
    for (int y = top; y < bottom; ++y)
      if (image.pixel(x, y) != background.rgb()) {
        if (ink.left < 0) ink.left = x;
        ink.right = x + 1;
        // Leaves only the inner loop: one differing pixel is enough for a column.
        break;
      }
  return ink;
}

TEST_F(MarqueeTest, LinesArePlacedAndClippedInTheViewBand) {
  struct Case {
    const char* name;
    std::string line;
    mizutori::TJustification justify;
    int wantLeft, wantRight;  // -1: any
  } const cases[] = {
      {"left", "MMM", mizutori::tjLeft, 3, -1},
      {"right", "MMM", mizutori::tjRight, -1, 94},
      {"too wide, left", std::string(60, 'M'), mizutori::tjLeft, 3, 94},
      {"too wide, centred loses both ends", std::string(60, 'M'), mizutori::tjCenter, 3, 94},
  };
  // Against plain black, even the faint edge pixels of white text count as ink.
  marquee->SetColor(Qt::black);
  marquee->SetFontColor(Qt::white);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    marquee->SetItems({c.line});
    marquee->SetJustify(c.justify);
    marquee->Activate();
    const int lh = marquee->LineHeight();
    // A single line fills the rows from 75 to 75 + lh, right after the blank rows above it.
    const Ink ink = InkColumns(*marquee->Bitmap(), Qt::black, 75, 75 + lh);
    // Nothing leaks out of the line into the bands.
    EXPECT_EQ(InkColumns(*marquee->Bitmap(), Qt::black, 0, 75).left, -1);
    EXPECT_EQ(InkColumns(*marquee->Bitmap(), Qt::black, 75 + lh, 150 + lh).left, -1);
    if (c.wantLeft >= 0) {
      EXPECT_NEAR(ink.left, c.wantLeft, 1);
    }
    if (c.wantRight >= 0) {
      EXPECT_NEAR(ink.right, c.wantRight, 1);
    }
    EXPECT_GE(ink.left, 3);
    EXPECT_LE(ink.right, 94);
    marquee->Deactivate();
  }
}

TEST_F(MarqueeTest, CentredLineSitsInTheMiddleOfTheBand) {
  marquee->SetColor(Qt::black);
  marquee->SetFontColor(Qt::white);
  marquee->SetItems({"MMM"});
  marquee->Activate();
  const Ink ink = InkColumns(*marquee->Bitmap(), Qt::black, 75, 75 + marquee->LineHeight());
  // The band runs from 3 to 94, so its middle is 48.5, not the control's 50.
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 48.5, 1.5);
}

TEST_F(MarqueeTest, AmpersandUnderlinesTheNextCharacter) {
  marquee->SetColor(Qt::black);
  marquee->SetFontColor(Qt::white);
  marquee->SetJustify(mizutori::tjLeft);
  auto render = [this](const std::string& line) {
    marquee->SetItems({line});
    marquee->Activate();
    // A deep copy, because Deactivate gives up the panel's image.
    QImage image = marquee->Bitmap()->copy();
    marquee->Deactivate();
    return image;
  };
  // Only the rows above the baseline are compared for equality, since the underline lies below
  // them. With an ascent of 12 the baseline is row 86, and rows 75 to 85 must match.
  const int baseline = 75 + QFontMetrics(marquee->font()).ascent() - 1;
  const QImage plain = render("A");
  const QImage prefixed = render("&A");
  EXPECT_EQ(plain.copy(0, 75, 100, baseline - 75), prefixed.copy(0, 75, 100, baseline - 75))
      << "\"&\" itself is not drawn";
  EXPECT_NE(plain, prefixed) << "the A is underlined";
  // "&&" draws a single "&", just as "&" escaped before a plain letter.
  EXPECT_EQ(render("&&"), render("&&&")) << "a trailing lone \"&\" adds nothing";
}

TEST_F(MarqueeTest, PaintCopiesFromTheOffsetToTheControlsCorner) {
  marquee->SetColor(Qt::darkBlue);
  marquee->SetFontColor(Qt::yellow);
  marquee->SetItems(kThree);
  marquee->Activate();
  Ticks(30);  // the first line is in view
  const QImage shown = marquee->grab().toImage();
  const QImage& image = *marquee->Bitmap();
  // Counting gives one failure with a total instead of a message for each wrong pixel.
  int mismatches = 0;
  for (int y = 0; y < 75; ++y)
    for (int x = 0; x < 100; ++x) {
      // After 30 ticks the offset is 60, so image row 75, the top of the first line, appears at
      // panel row 15. The copy is 94 by 69 and starts at the panel's corner, not inside the bevel;
      // the rest is plain background.
      const QRgb want =
          x < 94 && y < 69 ? image.pixel(x, y + marquee->Offset()) : QColor(Qt::darkBlue).rgb();
      if (shown.pixel(x, y) != want) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0);
  EXPECT_NE(InkColumns(shown, Qt::darkBlue, 3, 69).left, -1) << "text is in view";
}

TEST_F(MarqueeTest, IdleFaceIsThePanelsBevelAndColour) {
  marquee->SetColor(Qt::darkGreen);
  const QColor light = marquee->palette().color(QPalette::Light);
  const QColor dark = marquee->palette().color(QPalette::Dark);
  struct Case {
    TPanelBevel outer;
    QColor topLeft, bottomRight;
  } const cases[] = {
      {bvRaised, light, dark}, {bvLowered, dark, light}, {bvNone, Qt::darkGreen, Qt::darkGreen}};
  for (const Case& c : cases) {
    marquee->SetBevelOuter(c.outer);
    const QImage face = marquee->grab().toImage();
    // With a bevel of 3, column and row 2 are the last of the top left edge, while column 97 and
    // row 72 are the first of the bottom right one. Column 3 is already inside.
    EXPECT_EQ(face.pixel(2, 50), c.topLeft.rgb());
    EXPECT_EQ(face.pixel(50, 2), c.topLeft.rgb());
    EXPECT_EQ(face.pixel(97, 50), c.bottomRight.rgb());
    EXPECT_EQ(face.pixel(50, 72), c.bottomRight.rgb());
    EXPECT_EQ(face.pixel(3, 50), QColor(Qt::darkGreen).rgb());
    EXPECT_EQ(face.pixel(50, 40), QColor(Qt::darkGreen).rgb());
  }
}

TEST_F(MarqueeTest, ATickRepaintsOnlyTheView) {
  marquee->SetItems(kThree);
  marquee->show();
  QApplication::processEvents();
  marquee->Activate();
  // Drops the paints of showing and starting the panel, so that what remains belongs to the tick.
  marquee->painted.clear();
  marquee->TimerTick();
  QApplication::processEvents();
  ASSERT_EQ(marquee->painted.size(), 1u);
  // The view runs from 3 to 94 and from 3 to 69 with exclusive ends, hence 91 by 66.
  EXPECT_EQ(marquee->painted[0], QRect(3, 3, 91, 66));
  // With this attribute Qt does not erase the background before a paint event, so the panel has to
  // cover the whole area itself.
  EXPECT_TRUE(marquee->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(MarqueeTest, ClickReportsTheSender) {
  TMarquee* clicked = nullptr;
  marquee->SetOnClick([&](TMarquee* sender) { clicked = sender; });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(marquee.get(), &press);
  QApplication::sendEvent(marquee.get(), &release);
  EXPECT_EQ(clicked, marquee.get());
}

}  // namespace

// A screen reader reads the whole text the panel scrolls, each line as it is
// drawn; the panel itself shows only a few of them at a time.
TEST_F(MarqueeTest, AScreenReaderIsGivenEveryLineAsDrawn) {
  struct Case {
    const char* what;
    std::vector<std::string> items;  // code page 932 bytes
    QString text;
  } const cases[] = {
      {"lines joined", {"one", "two"}, QStringLiteral("one\ntwo")},
      {"\"&&\" is one \"&\", \"&\" alone marks the next",
       {"a&&b", "&x&y", "end&"},
       QStringLiteral("a&b\nxy\nend")},
      {"blank lines read empty",
       {"  ", "\x81\x40\x81\x40", "last  "},  // two U+3000
       QStringLiteral("\n\nlast")},
      {"only what is drawn: up to a NUL", {std::string("cut\0off", 7)}, QStringLiteral("cut")},
      {"Shift-JIS decoded", {"\x93\xfa\x96\x7b"}, QStringLiteral("日本")},
  };
  // The interface is fetched once and read again after each SetItems, so it has to follow the
  // current lines and not keep the first ones.
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(marquee.get());
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::StaticText);
  QAccessibleTextInterface* text = accessible->textInterface();
  ASSERT_NE(text, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    marquee->SetItems(c.items);
    EXPECT_EQ(marquee->ReadableText(), c.text);
    EXPECT_EQ(text->text(0, text->characterCount()), c.text);
    EXPECT_EQ(accessible->text(QAccessible::Description), c.text);
  }
}
