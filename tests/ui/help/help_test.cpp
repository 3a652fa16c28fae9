/*
 * Tests the help window through the text that scrolls in it: showing the window starts a run,
 * ticks given by hand move it on, and the end of the run closes the window. HelpTest puts its own
 * handler in front of the window's, so that done counts the ends before they are passed on. The
 * window closes through the event loop and not inside the tick, which is why tests call
 * processEvents before they look at its visibility. Messages go into a list instead of onto the
 * screen.
 */
#include "ui/help/help.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTimer>
#include <QtTest/QTest>
#include <memory>

#include "core/usage/usagetext.h"
#include "ui/help/marquee.h"
#include "ui/platform/platform.h"

namespace {

// The hint names what the next click will do, so this one belongs to a moving text and kRestart to
// a stopped one.
const QString kStop = QStringLiteral("Click to stop motion");
const QString kRestart = QStringLiteral("Click to restart motion");

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the window is built, so that messages from its construction are caught too. The
    // hook holds this, so TearDown has to remove it.
    mizutori::platform::SetMessageHook(
        [this](const QString&, const QString& text, bool) { messages.push_back(text); });
    frm = std::make_unique<TfrmHelp>();
    // Count the ends of runs on the way to the window's own handler.
    frm->Marquee1->SetOnDone([this](TMarquee* sender) {
      ++done;
      // The fixture's handler has taken the place of the window's, so the window learns of the end
      // only through this call.
      frm->Marquee1Done(sender);
    });
  }
  void TearDown() override {
    // The window goes first, while the hook can still take a message from its destruction.
    frm.reset();
    mizutori::platform::SetMessageHook(nullptr);
  }

  void Show() {
    frm->show();
    QApplication::processEvents();
  }
  // Ticks until the run has ended by itself; returns the ticks it took.
  int RunToEnd() {
    int ticks = 0;
    // The limit keeps a run that never ends from hanging the test; the returned count then fails
    // the comparison. The last tick, the one that finds the end, is counted too.
    while (frm->Marquee1->Active() && ticks < 100000) {
      frm->Marquee1->TimerTick();
      ++ticks;
    }
    return ticks;
  }

  std::vector<QString> messages;
  std::unique_ptr<TfrmHelp> frm;
  // Adds up over all showings within one test.
  int done = 0;
};

TEST_F(HelpTest, WindowAndScrollerSettings) {
  EXPECT_EQ(frm->windowTitle(), QStringLiteral("Mizutori Help"));
  EXPECT_EQ(frm->size(), QSize(258, 199));
  EXPECT_EQ(frm->minimumSize(), frm->maximumSize()) << "fixed size";
  const Qt::WindowFlags flags = frm->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(frm->Running());

  TMarquee* m = frm->Marquee1;
  EXPECT_EQ(m->geometry(), QRect(12, 8, 233, 129));
  EXPECT_EQ(m->Color(), QColor(Qt::black));
  EXPECT_EQ(m->FontColor(), QColor(192, 192, 192));
  EXPECT_EQ(m->font().pixelSize(), 15) << "its own font, not the window's 13";
  EXPECT_EQ(frm->font().pixelSize(), 13);
  EXPECT_EQ(m->TimerInterval(), 100);
  EXPECT_EQ(m->BevelOuter(), bvNone);
  EXPECT_EQ(m->BevelWidth(), 3);
  EXPECT_FALSE(m->ScrollDown());
  EXPECT_EQ(m->Justify(), mizutori::tjCenter);
  EXPECT_EQ(m->Items(), mizutori::UsageText());
  EXPECT_TRUE(m->toolTip().isEmpty()) << "it shows the window's hint";
  // The frame lies 4 pixels outside the scroller on every side: 12 - 8 and 8 - 4 at the top left,
  // 241 - 233 = 8 and 137 - 129 = 8 across. Clicks on this strip do not toggle the motion.
  EXPECT_EQ(frm->Bevel1->geometry(), QRect(8, 4, 241, 137));
  EXPECT_EQ(frm->Image1->geometry(), QRect(122, 156, 32, 32));
}

TEST_F(HelpTest, LabelsAndTheirFonts) {
  struct Case {
    QLabel* label;
    QString text;
    QPoint at;
    int pixels;
    bool bold, italic;
  } const cases[] = {
      {frm->Label1, QStringLiteral("Mizutori "), {12, 152}, 19, true, false},
      {frm->Label4, QStringLiteral("for Linux"), {48, 176}, 13, true, false},
      {frm->Label2, QString(), {148, 156}, 13, false, false},
      {frm->Label3, QString(), {162, 176}, 13, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label->objectName().toStdString());
    // Label2 and Label3 have no fixed text here; for them it is enough that the text is not blank.
    if (!c.text.isEmpty()) {
      EXPECT_EQ(c.label->text(), c.text);
    }
    EXPECT_FALSE(c.label->text().trimmed().isEmpty());
    EXPECT_EQ(c.label->pos(), c.at);
    EXPECT_EQ(c.label->font().pixelSize(), c.pixels);
    EXPECT_EQ(c.label->font().bold(), c.bold);
    EXPECT_EQ(c.label->font().italic(), c.italic);
    // The whole text fits the label, whatever the face.
    EXPECT_GE(c.label->width(), c.label->sizeHint().width());
    // right() is the last column inside the label, so in a window 258 wide it may be at most 257.
    EXPECT_LE(c.label->geometry().right(), 257) << "inside the client area";
  }
}

TEST_F(HelpTest, EveryShowingRunsTheWholeTextFromTheTop) {
  // The second pass shows that a window closed by the end of its run can be shown again and starts
  // over from the top.
  for (int showing = 1; showing <= 2; ++showing) {
    SCOPED_TRACE(showing);
    Show();
    TMarquee* m = frm->Marquee1;
    ASSERT_TRUE(m->Active());
    EXPECT_TRUE(frm->Running());
    EXPECT_EQ(frm->toolTip(), kStop);
    EXPECT_EQ(m->Offset(), 0);
    EXPECT_TRUE(m->TimerEnabled());
    // The view starts at the bevel width of 3 and ends at the size less twice that width: 233 - 6
    // = 227 and 129 - 6 = 123.
    EXPECT_EQ(m->ViewRect(), (mizutori::Rect16{3, 3, 227, 123}));
    const int lh = m->LineHeight();
    // 81 lines, with an empty band of the scroller's height, 129, above and below them: 258
    // together.
    EXPECT_EQ(m->Bitmap()->size(), QSize(233, 81 * lh + 258));

    // From 0 past 81 * lh + 127, then one more tick to see the end.
    EXPECT_EQ(RunToEnd(), (81 * lh + 127) / 2 + 2);
    EXPECT_EQ(done, showing);
    // The close waits until the tick has returned.
    EXPECT_TRUE(frm->isVisible());
    QApplication::processEvents();
    EXPECT_FALSE(frm->isVisible());
    EXPECT_EQ(done, showing) << "closing after the end reports no second end";
  }
  EXPECT_TRUE(messages.empty()) << "every usage line draws";
}

TEST_F(HelpTest, ModalShowingEndsByItself) {
  bool closedInsideTick = false;
  // exec blocks, so the run is driven by a timer that fires inside its event loop. The whole run
  // passes in that one call, and a close that did not wait for the tick to return would set the
  // flag.
  QTimer::singleShot(0, frm.get(), [&] {
    while (frm->Marquee1->Active()) {
      frm->Marquee1->TimerTick();
      if (!frm->isVisible()) closedInsideTick = true;
    }
  });
  EXPECT_EQ(frm->exec(), QDialog::Rejected);
  EXPECT_FALSE(closedInsideTick);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(frm->Marquee1->Active());
}

TEST_F(HelpTest, StoppedThenClosedStartsMovingNextTime) {
  Show();
  for (int i = 0; i < 50; ++i) frm->Marquee1->TimerTick();
  frm->Marquee1Click(frm->Marquee1);
  EXPECT_FALSE(frm->Running());
  EXPECT_EQ(frm->toolTip(), kRestart);
  EXPECT_FALSE(frm->Marquee1->TimerEnabled());
  // 50 ticks of 2 pixels each.
  EXPECT_EQ(frm->Marquee1->Offset(), 100);

  frm->close();
  EXPECT_FALSE(frm->isVisible());
  EXPECT_FALSE(frm->Marquee1->Active());
  // Closing ends a stopped run just as it would a moving one, and at once. The count must stay at
  // 1 when the waiting events have run.
  EXPECT_EQ(done, 1);
  QApplication::processEvents();
  EXPECT_EQ(done, 1);

  Show();
  EXPECT_TRUE(frm->isVisible()) << "a close left over from the last showing does not hit this one";
  EXPECT_TRUE(frm->Running());
  EXPECT_EQ(frm->toolTip(), kStop);
  EXPECT_TRUE(frm->Marquee1->TimerEnabled());
  EXPECT_EQ(frm->Marquee1->Offset(), 0);
}

TEST_F(HelpTest, ClicksAnywhereButTheFrameToggleTheMotion) {
  struct Case {
    const char* name;
    QPoint at;  // in the window's client area
    bool toggles;
  } const cases[] = {
      {"scroller", {128, 72}, true},  {"picture", {138, 172}, true},
      {"Label1", {20, 162}, true},    {"Label2", {160, 162}, true},
      {"Label3", {170, 182}, true},   {"Label4", {55, 182}, true},
      {"background", {4, 195}, true}, {"background right", {252, 150}, true},
      {"frame strip", {9, 5}, false},
  };
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sent to the native window and not to a widget, so Qt itself finds what lies under the point,
    // as with a real mouse.
    QTest::mouseClick(frm->windowHandle(), Qt::LeftButton, Qt::NoModifier, c.at);
    EXPECT_EQ(frm->Running(), !c.toggles);
    EXPECT_EQ(frm->Marquee1->TimerEnabled(), !c.toggles);
    EXPECT_EQ(frm->toolTip(), c.toggles ? kRestart : kStop);
    // For a place that toggles, the second click sets the text moving again, so each case starts
    // from the same state.
    QTest::mouseClick(frm->windowHandle(), Qt::LeftButton, Qt::NoModifier, c.at);
    EXPECT_TRUE(frm->Running());
    EXPECT_EQ(frm->toolTip(), kStop);
  }
}

// Counts the hint requests that reach the window itself.
class HintCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ToolTip) ++count;
    // False lets the event go on to the window; the filter only counts.
    return false;
  }
};

TEST_F(HelpTest, OnlyTheWindowsHintIsShownAndNotOverLabels) {
  Show();
  HintCounter counter;
  frm->installEventFilter(&counter);
  struct Case {
    QWidget* widget;
    bool reachesWindow;
  } const cases[] = {
      {frm->Marquee1, true}, {frm->Bevel1, true},  {frm->Image1, false}, {frm->Label1, false},
      {frm->Label2, false},  {frm->Label3, false}, {frm->Label4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget->objectName().toStdString());
    counter.count = 0;
    QHelpEvent hint(QEvent::ToolTip, QPoint(2, 2), c.widget->mapToGlobal(QPoint(2, 2)));
    // Qt passes a hint request that a widget ignores on to its parent. A count of 1 means the
    // widget let it through, 0 that it was stopped there.
    QApplication::sendEvent(c.widget, &hint);
    EXPECT_EQ(counter.count, c.reachesWindow ? 1 : 0);
  }
  frm->removeEventFilter(&counter);
}

TEST_F(HelpTest, EscapeDoesNotClose) {
  Show();
  // QDialog closes on Escape by default, so the window has to hold the key back.
  QTest::keyClick(frm.get(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(frm->isVisible());
  EXPECT_TRUE(frm->Marquee1->Active());
}

TEST_F(HelpTest, ButtonsStartAndEndARunByHand) {
  Show();
  frm->Button2Click(frm.get());
  EXPECT_FALSE(frm->Marquee1->Active());
  EXPECT_EQ(done, 1);
  QApplication::processEvents();
  EXPECT_FALSE(frm->isVisible()) << "an ended run closes the window";
  // Starts a run while the window is hidden; a run does not depend on the window being shown.
  frm->Button1Click(frm.get());
  EXPECT_TRUE(frm->Marquee1->Active());
  EXPECT_EQ(frm->Marquee1->Offset(), 0);
}

TEST_F(HelpTest, DestroyedWhileRunning) {
  Show();
  frm->Marquee1->TimerTick();
  frm.reset();  // must not reach the half-destroyed window
  // Gives anything still queued its chance to run now that the window is gone.
  QApplication::processEvents();
}

}  // namespace
