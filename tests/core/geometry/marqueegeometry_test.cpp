/*
 * Checks the arithmetic of a scrolling text marquee: rectangles, start offsets, line positions,
 * single steps and the copy into the view. Tables of hand-worked cases feed the layout and step
 * functions directly, while RunToEnd chains steps, giving each returned offset to the next call
 * until one reports done. Offsets and edges are signed 16-bit, so several rows pin down what
 * happens when a value wraps.
 */
#include "core/geometry/marqueegeometry.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mizutori {
namespace {

// One control and the geometry expected of it. The image is the text with a blank band of the
// control's height above and below: 3 x 16 + 2 x 75 = 198.
struct Layout {
  const char* name;
  int width, height, bevel, lines, lineHeight;
  Rect16 image, view;
  std::int16_t upStart, downStart, limit;
};

TEST(MarqueeGeometry, ImageViewStartAndLimit) {
  const Layout cases[] = {
      {"3 lines of 16 in 100 x 75",
       100,
       75,
       3,
       3,
       16,
       {0, 0, 100, 198},
       {3, 3, 94, 69},
       0,
       123,
       121},
      {"help window, line height 18",
       233,
       129,
       3,
       81,
       18,
       {0, 0, 233, 1716},
       {3, 3, 227, 123},
       0,
       1587,
       1585},
      {"no bevel", 50, 20, 0, 1, 10, {0, 0, 50, 50}, {0, 0, 50, 20}, 0, 30, 28},
      // 2000 x 17 + 20 = 34020 rows do not fit 16 bits: they wrap negative.
      {"too tall for 16 bits",
       10,
       10,
       1,
       2000,
       17,
       {0, 0, 10, -31516},
       {1, 1, 8, 8},
       0,
       -31526,
       -31528},
  };
  for (const Layout& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect16 image = MarqueeImageRect(c.width, c.height, c.lines, c.lineHeight);
    EXPECT_EQ(image, c.image);
    EXPECT_EQ(MarqueeViewRect(c.width, c.height, c.bevel), c.view);
    // Upward runs start at 0, downward ones at the image's height less the control's: 198 - 75 =
    // 123.
    EXPECT_EQ(MarqueeStartOffset(false, image, c.height), c.upStart);
    EXPECT_EQ(MarqueeStartOffset(true, image, c.height), c.downStart);
    // The limit is text height plus control height less one step of 2: 48 + 75 - 2 = 121.
    EXPECT_EQ(MarqueeUpwardLimit(c.lines, c.lineHeight, c.height), c.limit);
  }
}

TEST(MarqueeGeometry, LineTopsFollowTheUpperBand) {
  const std::int16_t tops[] = {75, 91, 107};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(MarqueeLineTop(75, i, 16), tops[i]) << "line " << i;
}

// Drives a whole run the way the ticks do; returns the moves made before the
// end and the offset the run ended at.
struct RunResult {
  int moves = 0;
  std::int16_t last = 0;
};

RunResult RunToEnd(bool scrollDown, std::int16_t start, int lines, int lineHeight,
                   int clientHeight) {
  RunResult run;
  run.last = start;
  // A step of 2 can visit at most 32768 different 16-bit offsets, so a run still moving after
  // 100000 ticks is going round in circles.
  for (int tick = 0; tick < 100000; ++tick) {
    const MarqueeMove move =
        MarqueeStepOffset(scrollDown, run.last, lines, lineHeight, clientHeight);
    // The finishing tick is not counted as a move and leaves the last offset as it was.
    if (move.done) return run;
    // The sum is computed as int, so the cast is needed to wrap it as the 16-bit offset does.
    EXPECT_EQ(move.offset, static_cast<std::int16_t>(run.last + (scrollDown ? -2 : 2)));
    run.last = move.offset;
    ++run.moves;
  }
  ADD_FAILURE() << "the run never ends";
  return run;
}

// Upward from 0 with limit 121, the offsets 0 to 120 each move, giving 61 moves and ending at 122.
// Downward from 123, the last move is from 3 to 1.
TEST(MarqueeGeometry, RunsEndOnTheTickAfterTheLastMove) {
  struct Case {
    const char* name;
    bool down;
    std::int16_t start;
    int lines, lineHeight, clientHeight;
    int moves;
    std::int16_t last;
  } const cases[] = {
      // The end lands on Limit + 1 or Limit + 2, depending on its parity.
      {"up, odd limit 121", false, 0, 3, 16, 75, 61, 122},
      {"up, even limit 122", false, 0, 3, 16, 76, 62, 124},
      {"down from 123", true, 123, 3, 16, 75, 61, 1},
      {"down from 124", true, 124, 3, 16, 76, 62, 0},
      {"help window, line height 18", false, 0, 81, 18, 129, 793, 1586},
      {"down from 0 ends at once", true, 0, 3, 16, 75, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult run = RunToEnd(c.down, c.start, c.lines, c.lineHeight, c.clientHeight);
    EXPECT_EQ(run.moves, c.moves);
    EXPECT_EQ(run.last, c.last);
  }
}

TEST(MarqueeGeometry, StepComparesSigned16Bit) {
  struct Case {
    const char* name;
    bool down;
    std::int16_t offset;
    int lines, lineHeight, clientHeight;
    MarqueeMove want;
  } const cases[] = {
      {"down at 2 still moves", true, 2, 3, 16, 75, {false, 0}},
      {"down at 1 ends", true, 1, 3, 16, 75, {true, 1}},
      {"down below zero ends", true, -7, 3, 16, 75, {true, -7}},
      {"up at the limit still moves", false, 121, 3, 16, 75, {false, 123}},
      {"up past the limit ends", false, 122, 3, 16, 75, {true, 122}},
      // A limit that wrapped negative is below every offset from 0 up.
      {"wrapped limit ends at once", false, 0, 2000, 17, 10, {true, 0}},
      {"up wraps at 32767", false, 32766, 1, 32767, 2, {false, -32768}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the offset too, so a finished step must hand back the one it was given.
    EXPECT_EQ(MarqueeStepOffset(c.down, c.offset, c.lines, c.lineHeight, c.clientHeight), c.want);
  }
}

// Right 227 and bottom 123 pass through as width and height without subtracting the corner at 3,
// and the scroll offset becomes the source row.
TEST(MarqueeGeometry, CopyTakesViewRightAndBottomAsSize) {
  // The copy starts at the control's corner, not at the view's.
  EXPECT_EQ(MarqueeCopySource(40, Rect16{3, 3, 227, 123}), (MarqueeCopy{0, 40, 227, 123}));
  EXPECT_EQ(MarqueeCopySource(0, Rect16{3, 3, 94, 69}), (MarqueeCopy{0, 0, 94, 69}));
}

}  // namespace
}  // namespace mizutori
