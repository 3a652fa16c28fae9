// Taking an entry apart and loading the lines around a hit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/excerpt/excerpt.h"
#include "core/geometry/viewoffsets.h"
#include "core/search/searchrun.h"
#include "tests/support/excerptsink.h"
#include "tests/support/temptree.h"

namespace fs = std::filesystem;
using namespace mizutori;

namespace {

using mizutori::test::TempTree;

// "line1 abc", "line2 abc", ...: every line holds its number and the text.
std::string NumberedLines(int count) {
  std::string text;
  for (int k = 1; k <= count; ++k) text += "line" + std::to_string(k) + " abc\r\n";
  return text;
}

using RecordingSink = mizutori::test::RecordingExcerptSink;

// The view's byte offset of the start of line `index` (0-based) of the sink.
int OffsetOfLine(const RecordingSink& sink, std::size_t index) {
  int offset = 0;
  for (std::size_t k = 0; k < index; ++k) offset += static_cast<int>(sink.lines[k].size()) + 2;
  return offset;
}

}  // namespace

TEST(ParseHitEntry, TakesPathAndLineOutOfTheEntry) {
  struct Case {
    std::string entry;
    std::string path;
    std::int32_t line;
  } cases[] = {
      {"12: C:\\DOC\\A.TXT: Line345: some text", "C:\\DOC\\A.TXT", 345},
      {"1: /tmp/a.txt: Line1: ", "/tmp/a.txt", 1},
      {"4000: /x/y: Line65534: a: b: c", "/x/y", 65534},
      // The line text may hold anything after the number's colon.
      {"7: /d/f: Line9:", "/d/f", 9},
      {"7: /d/f: Line-3: t", "/d/f", -3},
      {"7: /d/f: Line+8: t", "/d/f", 8},
  };
  for (const Case& c : cases) {
    const HitLocation hit = ParseHitEntry(c.entry);
    EXPECT_EQ(hit.Path, c.path) << c.entry;
    EXPECT_EQ(hit.Line, c.line) << c.entry;
  }
}

TEST(ParseHitEntry, ANumberThatIsNoIntegerNamesItsDigits) {
  struct Case {
    std::string entry;
    std::string message;
  } cases[] = {
      {"12: C:\\A.TXT: LineX5: t", "'X5' は整数ではありません"},
      {"12: C:\\A.TXT: Line: t", "'' は整数ではありません"},
      // No colon after the number: nothing is taken as digits.
      {"12: C:\\A.TXT: Line345", "'' は整数ではありません"},
      {"no-spaces-at-all", "'' は整数ではありません"},
      {"12: C:\\A.TXT: Line2147483648: t", "'2147483648' は整数ではありません"},
      {"12: C:\\A.TXT: Line1 2: t", "'1 2' は整数ではありません"},
      {"12: C:\\A.TXT: Line+-2: t", "'+-2' は整数ではありません"},
      {"12: C:\\A.TXT: Line-: t", "'-' は整数ではありません"},
  };
  for (const Case& c : cases) {
    try {
      ParseHitEntry(c.entry);
      ADD_FAILURE() << "no failure for " << c.entry;
    } catch (const std::runtime_error& failure) {
      EXPECT_EQ(failure.what(), c.message) << c.entry;
    }
  }
}

TEST(ParseHitEntry, ReadsBackTheEntriesTheScanWrites) {
  const HitRecord hit = MakeHitEntry(12, "/home/u/DOC/A.TXT", 345, "some text: more");
  const HitLocation parsed = ParseHitEntry(hit.Entry);
  EXPECT_EQ(parsed.Path, "/home/u/DOC/A.TXT");
  EXPECT_EQ(parsed.Line, 345);
}

TEST(LocateHit, PrefersThePathAndLineKeptBesideTheEntry) {
  // A path with spaces and ": " would be cut short by the parse.
  const std::string path = "/tmp/my docs/a: b.txt";
  const HitRecord kept = MakeHitEntry(3, path, 17, "text");
  EXPECT_THROW(ParseHitEntry(kept.Entry), std::runtime_error);
  const HitLocation located = LocateHit(kept);
  EXPECT_EQ(located.Path, path);
  EXPECT_EQ(located.Line, 17);

  // A path longer than the entry can hold.
  const std::string longPath = "/" + std::string(300, 'd') + "/f.txt";
  EXPECT_EQ(LocateHit(MakeHitEntry(1, longPath, 2, "t")).Path, longPath);

  HitRecord bare;
  bare.Entry = "12: C:\\DOC\\A.TXT: Line345: some text";
  EXPECT_EQ(LocateHit(bare).Path, "C:\\DOC\\A.TXT");
  EXPECT_EQ(LocateHit(bare).Line, 345);
}

TEST(LoadExcerpt, HoldsTheLinesAroundTheHit) {
  struct Case {
    const char* name;
    int fileLines;
    std::int32_t hitLine;
    std::string firstShown;
    std::string lastShown;
    std::size_t shown;
    std::int32_t linesBefore;
  } cases[] = {
      {"hit line 1", 400, 1, "line1 abc", "line101 abc", 101, 0},
      {"hit line 51", 400, 51, "line1 abc", "line101 abc", 101, 50},
      // From 52 on, the window is first line to first line + 99.
      {"hit line 52", 400, 52, "line2 abc", "line101 abc", 100, 50},
      {"hit line 345", 400, 345, "line295 abc", "line394 abc", 100, 50},
      {"near the end", 400, 380, "line330 abc", "line400 abc", 71, 50},
      {"short file", 30, 10, "line1 abc", "line30 abc", 30, 9},
      {"last line of a short file", 30, 30, "line1 abc", "line30 abc", 30, 29},
      // The file was shortened below the hit line but not below the first line.
      {"shortened below the hit line", 320, 345, "line295 abc", "line320 abc", 26, 26},
      {"shortened to the first line", 295, 345, "line295 abc", "line295 abc", 1, 1},
      {"hit line 0", 400, 0, "line1 abc", "line101 abc", 101, 0},
      {"negative hit line", 400, -5, "line1 abc", "line101 abc", 101, 0},
      // Hit line − 50 must not wrap around for the smallest number an entry
      // can carry.
      {"smallest hit line", 400, INT32_MIN, "line1 abc", "line101 abc", 101, 0},
  };
  const TempTree tree;
  for (const Case& c : cases) {
    const std::string path = tree.Write("f.txt", NumberedLines(c.fileLines));
    RecordingSink sink;
    ExcerptSelection sel;
    EXPECT_TRUE(LoadExcerpt(path, c.hitLine, std::string("abc"), true, sink, sel)) << c.name;
    EXPECT_TRUE(sink.messages.empty()) << c.name;
    ASSERT_EQ(sink.lines.size(), c.shown) << c.name;
    EXPECT_EQ(sink.lines.front(), c.firstShown) << c.name;
    EXPECT_EQ(sink.lines.back(), c.lastShown) << c.name;
    EXPECT_EQ(sel.LinesBeforeHit, c.linesBefore) << c.name;
    const bool hitShown = c.hitLine >= 1 && c.hitLine <= c.fileLines;
    // "lineN " is followed by abc: the selection starts after the number.
    const int expectedStart =
        OffsetOfLine(sink, static_cast<std::size_t>(c.linesBefore)) +
        (hitShown ? 5 + static_cast<int>(std::to_string(c.hitLine).size()) : 0);
    EXPECT_EQ(sel.HitSelStart, expectedStart) << c.name;
    EXPECT_EQ(sel.HitSelLength, hitShown ? 3 : 0) << c.name;
  }
}

TEST(LoadExcerpt, SelectsTheFirstOccurrenceOfTheTextOfTheMoment) {
  struct Case {
    const char* name;
    std::string file;
    std::int32_t hitLine;
    std::optional<std::string> text;
    bool caseSensitive;
    std::int16_t start;
    std::int16_t length;
  } cases[] = {
      {"text twice in the line", "ab\r\nxx abc abc\r\n", 2, "abc", true, 4 + 3, 3},
      {"case ignored", "ab\r\nxABC\r\n", 2, "abc", false, 4 + 1, 3},
      {"case told apart", "ab\r\nxABC\r\n", 2, "abc", true, 4, 0},
      {"only a-z fold", "ab\r\nx@[\r\n", 2, "`{", false, 4, 0},
      {"an empty line before adds 2", "ab\r\n\r\nxabc\r\n", 3, "abc", true, 4 + 2 + 1, 3},
      {"the text no longer in the line", "ab\r\nxyz\r\n", 2, "abc", true, 4, 0},
      {"line shorter than the text", "ab\r\nab\r\n", 2, "abc", true, 4, 0},
      {"empty text found at the start", "ab\r\nxyz\r\n", 2, "", true, 4, 0},
      {"a text code page 932 cannot hold", "ab\r\nxyz\r\n", 2, std::nullopt, true, 4, 0},
      // Bytes, not characters: ソ is 83 5C, so a backslash is found inside it.
      {"a match inside a double-byte character", "\x83\x5C\r\n", 1, "\\", true, 1, 1},
      {"Shift-JIS before the text",
       "\x82\xA0\x82\xA2"
       "abc\r\n",
       1, "abc", true, 4, 3},
      // Of a longer line only its first 255 bytes are searched and counted.
      {"beyond byte 255", "a\r\n" + std::string(253, 'x') + "abc\r\n", 2, "abc", true, 3, 0},
      {"ending at byte 255", "a\r\n" + std::string(252, 'x') + "abc\r\n", 2, "abc", true, 3 + 252,
       3},
      {"after a long line", std::string(300, 'x') + "\r\nabc\r\n", 2, "abc", true, 255 + 2, 3},
      // The lines end as the search's line reader says.
      {"lone line feeds and returns", "a\nb\rc\r\nabc", 4, "abc", true, 3 + 3 + 3, 3},
      {"nothing after 0x1A", "a\r\nb\x1A\r\nabc\r\n", 3, "abc", true, 6, 0},
  };
  const TempTree tree;
  for (const Case& c : cases) {
    const std::string path = tree.Write("f.txt", c.file);
    RecordingSink sink;
    ExcerptSelection sel;
    EXPECT_TRUE(LoadExcerpt(path, c.hitLine, c.text, c.caseSensitive, sink, sel)) << c.name;
    EXPECT_TRUE(sink.messages.empty()) << c.name;
    EXPECT_EQ(sel.HitSelStart, c.start) << c.name;
    EXPECT_EQ(sel.HitSelLength, c.length) << c.name;
    EXPECT_EQ(sel.LinesBeforeHit, c.hitLine - 1) << c.name;
  }
}

// Lines of chosen lengths and ends, each "L<number> abc" filled up with x
// (an empty line when its length is 0), so that what the window must hold
// is known line by line without reading the file by the rule again.
struct ShapedFile {
  std::string bytes;
  std::vector<std::string> shown;  // each line as the window shows it
};

ShapedFile Shaped(const std::vector<std::size_t>& lengths, const std::vector<std::string>& ends) {
  ShapedFile file;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    std::string line;
    if (lengths[k] > 0) {
      line = "L" + std::to_string(k + 1) + " abc";
      if (line.size() < lengths[k]) line.resize(lengths[k], 'x');
    }
    std::string end = ends[k % ends.size()];
    // A lone CR before an empty line ending in LF would make one line end.
    if (end == "\r" && k + 1 < lengths.size() && lengths[k + 1] == 0) end = "\r\n";
    file.bytes += line + end;
    file.shown.push_back(line.substr(0, 255));
  }
  return file;
}

// The same lengths over and over, `count` lines.
std::vector<std::size_t> Cycle(std::vector<std::size_t> lengths, std::size_t count) {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < count; ++k) out.push_back(lengths[k % lengths.size()]);
  return out;
}

// The lines on the way to the window are passed over by their ends alone,
// many bytes at a time; the window must still begin at the right line and
// hold the same bytes, whatever the lines before it look like.
TEST(LoadExcerpt, LinesOfEveryShapeOnTheWayToTheWindow) {
  const std::vector<std::string> allEnds = {"\r\n", "\r", "\n"};
  std::vector<std::size_t> blockEnd(120, 20);
  blockEnd[0] = 64 * 1024 - 1;  // its CR ends a read block, its LF begins the next
  struct Case {
    const char* name;
    std::vector<std::size_t> lengths;
    std::vector<std::string> ends;
    std::int32_t hitLine;
  } cases[] = {
      {"short and empty lines of every end", Cycle({0, 1, 7, 12, 0, 0, 19}, 300), allEnds, 200},
      {"lengths around the scan widths",
       Cycle({15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 254, 255, 256}, 400), allEnds,
       321},
      {"lines longer than a read block", Cycle({70000, 9, 140000, 0}, 80), {"\r\n", "\n"}, 70},
      {"CR LF across the block end", blockEnd, {"\r\n"}, 90},
      {"CR LF across the block end, no skipping", blockEnd, {"\r\n"}, 2},
      {"a long first line, hit on line 2", Cycle({300000, 10}, 20), {"\r\n"}, 2},
      {"a long first line, hit far after it", Cycle({300000, 10, 10, 10}, 200), {"\r"}, 150},
  };
  const TempTree tree;
  for (const Case& c : cases) {
    const ShapedFile file = Shaped(c.lengths, c.ends);
    const std::string path = tree.Write("f.txt", file.bytes);
    const std::size_t first = c.hitLine > 51 ? static_cast<std::size_t>(c.hitLine - 50) : 1;
    const std::size_t last =
        std::min(file.shown.size(), c.hitLine > 51 ? first + 99 : std::size_t{101});
    const std::vector<std::string> want(file.shown.begin() + static_cast<std::ptrdiff_t>(first - 1),
                                        file.shown.begin() + static_cast<std::ptrdiff_t>(last));
    int start = 0;
    for (std::size_t k = first; k < static_cast<std::size_t>(c.hitLine); ++k)
      start += static_cast<int>(file.shown[k - 1].size()) + 2;
    const std::size_t at = file.shown[static_cast<std::size_t>(c.hitLine) - 1].find("abc");

    RecordingSink sink;
    ExcerptSelection sel;
    EXPECT_TRUE(LoadExcerpt(path, c.hitLine, std::string("abc"), true, sink, sel)) << c.name;
    EXPECT_TRUE(sink.messages.empty()) << c.name;
    EXPECT_EQ(sink.lines, want) << c.name;
    EXPECT_EQ(sel.LinesBeforeHit, c.hitLine - static_cast<std::int32_t>(first)) << c.name;
    EXPECT_EQ(sel.HitSelStart,
              static_cast<std::int16_t>(start + (at == std::string::npos ? 0 : at)))
        << c.name;
    EXPECT_EQ(sel.HitSelLength, at == std::string::npos ? 0 : 3) << c.name;
  }
}

TEST(LoadExcerpt, LongLinesAreShownCut) {
  const TempTree tree;
  const std::string path =
      tree.Write("f.txt", "first\r\n" + std::string(300, 'y') + "\r\nnext\r\n");
  RecordingSink sink;
  ExcerptSelection sel;
  ASSERT_TRUE(LoadExcerpt(path, 1, std::string("first"), true, sink, sel));
  ASSERT_EQ(sink.lines.size(), 3u);
  EXPECT_EQ(sink.lines[1], std::string(255, 'y'));
  EXPECT_EQ(sink.lines[2], "next");
}

TEST(LoadExcerpt, FilesThatFailOrEndTooEarly) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nullopt: no such file
    std::int32_t hitLine;
    bool shown;
    std::vector<std::string> messages;
    std::size_t lines;
  } cases[] = {
      {"empty file, hit line 1", "", 1, true, {}, 0},
      {"empty file, hit line 51", "", 51, true, {}, 0},
      // From hit line 52 on the first line must be there.
      {"empty file, hit line 52", "", 52, false, {"Unexpected EOF"}, 0},
      {"shortened below the first line", NumberedLines(100), 345, false, {"Unexpected EOF"}, 0},
      {"one line short of the first line", NumberedLines(294), 345, false, {"Unexpected EOF"}, 0},
      {"largest hit line", NumberedLines(10), INT32_MAX, false, {"Unexpected EOF"}, 0},
      // Passing over the lines before the window stops at 0x1A as reading does.
      {"0x1A before the first line",
       NumberedLines(30) + "\x1A" + NumberedLines(400),
       345,
       false,
       {"Unexpected EOF"},
       0},
      {"the text ends with the first line", NumberedLines(295), 345, true, {}, 1},
      {"no such file", std::nullopt, 1, false, {"File Open Error\r\n"}, 0},
  };
  const TempTree tree;
  const fs::path dir = tree.Root();
  for (const Case& c : cases) {
    const std::string path = c.file ? tree.Write("f.txt", *c.file) : (dir / "missing.txt").string();
    std::vector<std::string> expected = c.messages;
    if (!c.file) expected[0] += path;
    RecordingSink sink;
    ExcerptSelection sel;
    EXPECT_EQ(LoadExcerpt(path, c.hitLine, std::string("abc"), true, sink, sel), c.shown) << c.name;
    EXPECT_EQ(sink.messages, expected) << c.name;
    EXPECT_EQ(sink.lines.size(), c.lines) << c.name;
    EXPECT_EQ(sel.HitSelLength, 0) << c.name;
  }
}

TEST(LoadExcerpt, ADirectoryIsNoFileToOpen) {
  const TempTree tree;
  const fs::path dir = tree.Root();
  RecordingSink sink;
  ExcerptSelection sel;
  EXPECT_FALSE(LoadExcerpt(dir.string(), 1, std::string("a"), true, sink, sel));
  EXPECT_EQ(sink.messages, std::vector<std::string>{"File Open Error\r\n" + dir.string()});
}

TEST(LoadExcerpt, LeavesTheFileAsItWas) {
  const TempTree tree;
  const std::string text = NumberedLines(200);
  const std::string path = tree.Write("f.txt", text);
  const auto before = fs::last_write_time(path);
  for (int round = 0; round < 2; ++round) {
    RecordingSink sink;
    ExcerptSelection sel;
    ASSERT_TRUE(LoadExcerpt(path, 120, std::string("abc"), true, sink, sel));
  }
  std::ifstream in(path, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, text);
  EXPECT_EQ(fs::last_write_time(path), before);
}

// The hit line may hold the text as code page 932 or as UTF-8; whichever
// form comes first is selected, by its own length in bytes.
TEST(LoadExcerpt, FindsTheHitByEitherForm) {
  const std::string sjisNihon = "\x93\xFA\x96\x7B";  // 日本 in code page 932
  struct Case {
    const char* name;
    std::string hitLine;
    std::string typed;
    bool caseSensitive;
    std::int16_t start;   // in the hit line
    std::int16_t length;  // 0: not found
  } cases[] = {
      {"UTF-8 after UTF-8", "日本語のテキスト", "テキスト", true, 12, 12},
      {"code page 932", "x" + sjisNihon, "日本", true, 1, 4},
      {"code page 932 first on the line", sjisNihon + " 日本", "日本", true, 0, 4},
      {"UTF-8 first on the line", "日本 " + sjisNihon, "日本", true, 0, 6},
      {"only UTF-8 holds it", "x Grüße", "Grüße", true, 2, 7},
      {"ASCII letters fold in both forms", "ABC日本 abc" + sjisNihon, "abc日本", false, 0, 9},
      {"told apart, the later form", "ABC日本 abc" + sjisNihon, "abc日本", true, 10, 7},
      {"neither form in the line", "日本語", "テキスト", true, 0, 0},
  };
  const TempTree tree;
  for (const Case& c : cases) {
    const std::string path = tree.Write("f.txt", "first\r\n" + c.hitLine + "\r\n");
    RecordingSink sink;
    ExcerptSelection sel;
    EXPECT_TRUE(LoadExcerpt(path, 2, SearchTextFormsOf(c.typed), c.caseSensitive, sink, sel))
        << c.name;
    EXPECT_EQ(sel.HitSelStart, 5 + 2 + c.start) << c.name;
    EXPECT_EQ(sel.HitSelLength, c.length) << c.name;
  }
}

// A hit line shown as EUC-JP: the EUC-JP form selected, and the lines
// around it shown as EUC-JP too, the view's range counting the characters
// they show. かな is A4 AB A4 CA in EUC-JP, 日本語 C6 FC CB DC B8 EC.
TEST(LoadExcerpt, AnEucJpHitLineAndTheLinesAroundIt) {
  const std::string before = "\xA4\xAB\xA4\xCA\x8E\xB1";                            // かなｱ
  const std::string hit = "\x8F\xAB\xE4 \xA4\xAB\xA4\xCA\xC6\xFC\xCB\xDC\xB8\xEC";  // ü かな日本語
  const std::string after = "\xB8\xEC";                                             // 語
  const TempTree tree;
  const std::string path = tree.Write("e.txt", before + "\r\n" + hit + "\r\n" + after + "\r\n");
  const std::vector<std::string> asEucJp = {"かなｱ", "ü かな日本語", "語"};
  const std::vector<std::string> asCp932 = {"､ｫ､ﾊ竺", "将\uFFFD ､ｫ､ﾊﾆ\uFFFDﾋﾜｸ\uFFFD", "ｸ\uFFFD"};
  constexpr auto e = LineEncoding::kEucJp;
  struct Case {
    const char* typed;
    bool caseSensitive;
    LineEncoding hitLine;
    std::int16_t start;  // bytes, lines ends two each
    std::int16_t length;
    std::size_t viewStart;  // characters of the view
    std::size_t viewEnd;
    const std::vector<std::string>* shown;
  } const cases[] = {
      {"日本語", true, e, 6 + 2 + 8, 6, 3 + 1 + 4, 3 + 1 + 7, &asEucJp},
      {"かな日", false, e, 6 + 2 + 4, 6, 3 + 1 + 2, 3 + 1 + 5, &asEucJp},
      // ü has no code page 932 form, so the line holds none: EUC-JP.
      {"ü", true, e, 6 + 2, 3, 3 + 1, 3 + 1 + 1, &asEucJp},
      // Not in the line: code page 932, the lines around it too.
      {"テキスト", true, LineEncoding::kCp932, 6 + 2, 0, 5 + 1, 5 + 1, &asCp932},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    RecordingSink sink;
    ExcerptSelection sel;
    ASSERT_TRUE(LoadExcerpt(path, 2, SearchTextFormsOf(c.typed), c.caseSensitive, sink, sel));
    EXPECT_EQ(sel.HitLine, c.hitLine);
    EXPECT_EQ(sel.HitSelStart, c.start);
    EXPECT_EQ(sel.HitSelLength, c.length);
    const ViewRange range = ViewRangeOf(sink.lines, static_cast<std::size_t>(sel.HitSelStart),
                                        static_cast<std::size_t>(sel.HitSelLength), sel.HitLine);
    EXPECT_EQ(range.Start, c.viewStart);
    EXPECT_EQ(range.End, c.viewEnd);
    std::vector<std::string> shown;
    for (const std::string& line : sink.lines)
      shown.push_back(LineDisplayAs(line, ExcerptLineEncoding(line, sel.HitLine)).Text);
    EXPECT_EQ(shown, *c.shown);
  }
}

// A file whose reading fails part-way: the text ends a page, the next page
// is unmapped, and the process's own memory is read through /proc/self/mem,
// which delivers what it could and then fails with EIO.
class FailingFile : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* map =
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    base_ = static_cast<char*>(map);
    ASSERT_EQ(munmap(base_ + page_, page_), 0);
    fd_ = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) GTEST_SKIP() << "/proc/self/mem cannot be read here";
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    if (base_) munmap(base_, page_);
  }
  // Puts `text` at the end of the readable page and positions the file on it.
  void Use(const std::string& text) {
    char* start = base_ + page_ - text.size();
    std::memcpy(start, text.data(), text.size());
    ASSERT_EQ(lseek(fd_, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(start)), SEEK_SET),
              static_cast<off_t>(reinterpret_cast<std::uintptr_t>(start)));
  }
  std::size_t page_ = 0;
  char* base_ = nullptr;
  int fd_ = -1;
};

TEST_F(FailingFile, AShownLineThatCannotBeReadEndsTheLoadingButTheWindowShows) {
  Use("a\r\nb abc\r\nc");
  RecordingSink sink;
  ExcerptSelection sel;
  EXPECT_TRUE(LoadExcerptFrom(fd_, 2, std::string("abc"), true, sink, sel));
  EXPECT_EQ(sink.messages, std::vector<std::string>{"File Read Error"});
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"a", "b abc"}));
  EXPECT_EQ(sel.LinesBeforeHit, 1);
  EXPECT_EQ(sel.HitSelStart, 3 + 2);
  EXPECT_EQ(sel.HitSelLength, 3);
}

TEST_F(FailingFile, ALineBeforeTheWindowThatCannotBeReadIsAGeneralFailure) {
  Use("a\r\nb\r\nc");
  RecordingSink sink;
  ExcerptSelection sel;
  EXPECT_THROW(LoadExcerptFrom(fd_, 60, std::string("abc"), true, sink, sel), std::runtime_error);
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_TRUE(sink.lines.empty());
}
