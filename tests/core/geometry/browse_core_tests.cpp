// Where the arrangement buttons put the windows, how byte offsets of the
// loaded text become positions in the view, and how big the results list is
// made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/geometry/arrangement.h"
#include "core/geometry/listsizing.h"
#include "core/geometry/viewoffsets.h"
#include "core/text/displaytext.h"

using namespace mizutori;

namespace {

std::vector<bool> Visible(std::size_t n) { return std::vector<bool>(n, true); }

}  // namespace

TEST(Arrange, PlacesTheArrangeableWindowsInOrder) {
  using A = Arrangement;
  struct Case {
    const char* name;
    A how;
    int width;
    int height;
    std::vector<bool> arrangeable;
    std::vector<WindowPlace> places;
  } cases[] = {
      {"cascade of two",
       A::kCascade,
       640,
       480,
       Visible(2),
       {{0, 0, 0, 320, 240}, {1, 30, 30, 320, 240}}},
      {"tile vertical of three",
       A::kTileVertical,
       640,
       480,
       Visible(3),
       {{0, 0, 0, 640, 160}, {1, 0, 160, 640, 160}, {2, 0, 320, 640, 160}}},
      // 640 / 3 = 213; the rightmost column stays uncovered.
      {"tile horizontal of three",
       A::kTileHorizontal,
       640,
       480,
       Visible(3),
       {{0, 0, 0, 213, 480}, {1, 213, 0, 213, 480}, {2, 426, 0, 213, 480}}},
      // 480 / 7 = 68: the bottom 4 rows stay uncovered.
      {"tile vertical with a remainder",
       A::kTileVertical,
       640,
       480,
       Visible(7),
       {{0, 0, 0, 640, 68},
        {1, 0, 68, 640, 68},
        {2, 0, 136, 640, 68},
        {3, 0, 204, 640, 68},
        {4, 0, 272, 640, 68},
        {5, 0, 340, 640, 68},
        {6, 0, 408, 640, 68}}},
      {"a single window", A::kTileHorizontal, 1024, 768, Visible(1), {{0, 0, 0, 1024, 768}}},
      // Hidden and minimized windows are neither counted nor moved.
      {"only the arrangeable count",
       A::kTileVertical,
       640,
       480,
       {false, true, false, true},
       {{1, 0, 0, 640, 240}, {3, 0, 240, 640, 240}}},
      {"cascade skips the others",
       A::kCascade,
       640,
       480,
       {true, false, true},
       {{0, 0, 0, 320, 240}, {2, 30, 30, 320, 240}}},
      {"odd screen sizes round down", A::kCascade, 1023, 767, Visible(1), {{0, 0, 0, 511, 383}}},
      {"nothing to arrange", A::kCascade, 640, 480, {false, false}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Arrange(c.how, c.width, c.height, c.arrangeable), c.places) << c.name;
  }
}

TEST(Arrange, CascadeStartsAgainWhenTheStepReachesTheEdge) {
  struct Case {
    int width;
    int height;
    std::size_t windows;
    std::vector<int> offsets;  // left = top of each window in turn
  } cases[] = {
      // 420 is the last step below 480 - 30; the 16th window starts again.
      {640, 480, 17, {0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 360, 390, 420, 0, 30}},
      // The smaller limit decides: here the width.
      {100, 480, 5, {0, 30, 60, 0, 30}},
      // 60 >= 90 - 30: the wrap comes at the third window.
      {640, 90, 4, {0, 30, 0, 30}},
  };
  for (const Case& c : cases) {
    const std::vector<WindowPlace> places =
        Arrange(Arrangement::kCascade, c.width, c.height, Visible(c.windows));
    ASSERT_EQ(places.size(), c.offsets.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
      EXPECT_EQ(places[i].Left, c.offsets[i]) << c.width << "x" << c.height << " window " << i;
      EXPECT_EQ(places[i].Top, c.offsets[i]) << c.width << "x" << c.height << " window " << i;
    }
  }
}

TEST(ViewPosition, CountsCharactersAndOneBreakPerLine) {
  const std::vector<std::string> lines = {
      "abc",
      "\x82\xA0\x82\xA2"
      "x",            // あい x: 5 bytes, 3 characters
      "",             // an empty line: its line end only
      "\x81",         // a lone lead byte at the end of a line: one replacement character
      "\xB1\x83\x5C"  // half-width ｱ (one byte) and ソ (two bytes)
  };
  struct Case {
    std::size_t offset;
    std::size_t down;
    std::size_t up;
  } cases[] = {
      {0, 0, 0},     {2, 2, 2}, {3, 3, 3},  // the line end of "abc"
      {4, 3, 4},                            // inside the line end
      {5, 4, 4},                            // start of the second line
      {6, 4, 5},                            // inside あ
      {7, 5, 5},                            // い
      {9, 6, 6},                            // x
      {10, 7, 7},                           // the line end of the second line
      {12, 8, 8},                           // the empty line
      {14, 9, 9},                           // the lone lead byte
      {15, 10, 10},                         // its line end
      {17, 11, 11},                         // ｱ
      {18, 12, 12},                         // ソ
      {19, 12, 13},                         // inside ソ: its second byte is 0x5C
      {20, 13, 13},                         // the last line end
      {22, 14, 14},                         // the end of the text
      {500, 14, 14},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ViewPosition(lines, c.offset), c.down) << "offset " << c.offset;
    EXPECT_EQ(ViewPosition(lines, c.offset, true), c.up) << "offset " << c.offset << " rounded up";
  }
}

TEST(ViewPosition, AgreesWithTheDecodedLines) {
  // Whatever the bytes, the end of each line lies where the decoded text of
  // the lines before it ends: the view shows exactly these decoded lines.
  const std::vector<std::string> lines = {
      "plain ascii",
      "\x83\x5C\x83\x74\x83\x67",              // ソフト
      "\x81\x40\x88\x9F\x93\xFA\x96\x7B",      // full-width blank and kanji
      "\xFF\xFE\x80\xA0",                      // bytes that decode to nothing
      "\x82\xA0\x81",                          // a lead byte without its trail
      "\x81\x7F\x82\x20",                      // lead bytes with invalid trails
      std::string(250, 'x') + "\x82\xA0\x82",  // a double-byte character cut at 255 bytes
      "日本語のテキスト",                      // UTF-8
      "x\xF0\x9F\x98\x80y",                    // a character outside the 16-bit range
      "Grüße \xE6\x97",                        // UTF-8 cut inside its last character
      "日本\x93\xFA",                          // UTF-8 and Shift-JIS on one line
  };
  std::size_t bytes = 0;
  std::size_t characters = 0;
  for (const std::string& line : lines) {
    const std::string utf8 = LineDisplayText(line);
    std::size_t units = 0;
    for (unsigned char c : utf8) {
      if ((c & 0xC0) != 0x80) ++units;
      if (c >= 0xF0) ++units;
    }
    bytes += line.size();
    characters += units;
    EXPECT_EQ(ViewPosition(lines, bytes), characters) << "after " << line.size() << "-byte line";
    bytes += 2;
    characters += 1;
  }
}

TEST(ViewRangeOf, TakesInEveryCharacterTheBytesTouch) {
  const std::vector<std::string> lines = {"ab", "\x83\x5C\x83\x5C"};  // ソソ
  struct Case {
    std::size_t offset;
    std::size_t length;
    std::size_t start;
    std::size_t end;
  } cases[] = {
      {0, 2, 0, 2},  // ab
      {4, 2, 3, 4},  // the first ソ
      {4, 4, 3, 5},  // both
      {5, 1, 3, 4},  // a backslash found in the trail byte selects the whole ソ
      {5, 2, 3, 5},  // a match across two characters
      {4, 0, 3, 3},  // no length: the caret only
  };
  for (const Case& c : cases) {
    const ViewRange range = ViewRangeOf(lines, c.offset, c.length);
    EXPECT_EQ(range.Start, c.start) << c.offset << "+" << c.length;
    EXPECT_EQ(range.End, c.end) << c.offset << "+" << c.length;
  }
}

TEST(ViewRangeOf, SelectsUtf8TextAfterMultibyteCharacters) {
  const std::vector<std::string> lines = {
      "日本語のテキスト",         // 8 characters, 24 bytes
      "Grüße, 日本語!",           // 19 bytes: ü and ß two each, the kanji three
      "\xF0\x9F\x98\x80日本語",   // 😀 is four bytes and two view units
      "\x93\xFA\x96\x7B 日本語",  // Shift-JIS: the bytes 日本 E6 97 A5... are no UTF-8
  };
  struct Case {
    const char* name;
    std::size_t offset;
    std::size_t length;
    std::size_t start;
    std::size_t end;
  } cases[] = {
      {"テキスト after 日本語の", 12, 12, 4, 8},
      {"日本語 after ü and ß", 26 + 9, 9, 9 + 7, 9 + 10},
      {"Grüße itself", 26, 7, 9, 14},
      {"日本語 after an emoji", 26 + 21 + 4, 9, 9 + 12 + 2, 9 + 12 + 5},
      {"a match inside a character takes in the whole of it", 13, 1, 4, 5},
      // The last line is code page 932: each kanji two bytes, the UTF-8
      // bytes after the blank shown as what code page 932 makes of them.
      {"Shift-JIS 日本", 26 + 21 + 15, 4, 9 + 12 + 6, 9 + 12 + 8},
  };
  for (const Case& c : cases) {
    const ViewRange range = ViewRangeOf(lines, c.offset, c.length);
    EXPECT_EQ(range.Start, c.start) << c.name;
    EXPECT_EQ(range.End, c.end) << c.name;
  }
}

TEST(SizeList, ContentsSizeOrVisibleAreaLessOne) {
  struct Case {
    const char* what;
    ListExtent client;
    std::int16_t maxHitWidth;
    std::int16_t totalHitHeight;
    ListExtent list;
  } cases[] = {
      {"fits", {400, 300}, 250, 120, {399, 299}},
      {"exactly as large still fits", {400, 300}, 400, 300, {399, 299}},
      // The bar along the bottom leaves 285 rows: the list must not need a
      // side bar for the 15 it lost (one wide hit).
      {"wider", {400, 300}, 900, 21, {899, 284}},
      // The side bar leaves 385 columns (forty short hits).
      {"taller", {400, 300}, 250, 723, {384, 722}},
      {"wider and taller", {400, 300}, 1200, 5000, {1199, 4999}},
      // Fits beside the window's edge, not beside the side bar: both bars.
      {"taller and a little too wide for the bar", {400, 300}, 390, 723, {389, 722}},
      // A bar across the bottom makes it too tall, which brings the side bar.
      {"wider and just as tall", {400, 300}, 900, 295, {899, 294}},
      // 32768 and more wrap negative: the list takes the visible height and
      // needs no bar of the window's.
      {"32768 counts as negative", {400, 300}, 250, static_cast<std::int16_t>(32768), {399, 299}},
      {"40000 counts as negative", {400, 300}, 250, static_cast<std::int16_t>(40000), {399, 299}},
      {"32767 is still positive", {400, 300}, 250, 32767, {384, 32766}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ListExtent list = SizeList(c.client, 15, c.maxHitWidth, c.totalHitHeight);
    EXPECT_EQ(list.Width, c.list.Width);
    EXPECT_EQ(list.Height, c.list.Height);
  }
}
