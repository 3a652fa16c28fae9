// How file names and whole results entries are shown: UTF-8 names as they
// are, names made on Windows decoded from code page 932, piece by piece.

#include <gtest/gtest.h>

#include <string>

#include "core/text/cp932.h"
#include "core/text/displaytext.h"

using namespace mizutori;

namespace {

TEST(FileNameDisplayText, EachPieceInTheEncodingItIsValidIn) {
  if (!Cp932Available()) GTEST_SKIP() << "no code page 932 converter";
  struct Case {
    const char* what;
    std::string bytes;
    std::string shown;
  } const cases[] = {
      {"ASCII", "/home/user/a.txt", "/home/user/a.txt"},
      {"UTF-8", "/home/ユーザー/メモ.txt", "/home/ユーザー/メモ.txt"},
      {"code page 932 name", "/tmp/\x83t\x83@\x83\x43\x83\x8b.txt", "/tmp/ファイル.txt"},
      {"UTF-8 folder, code page 932 name", "/ドキュメント/\x83t\x83@\x83\x43\x83\x8b.txt",
       "/ドキュメント/ファイル.txt"},
      {"half-width katakana", "/tmp/\xB1\xB2.txt", "/tmp/ｱｲ.txt"},
      {"neither",
       "/tmp/\xFF\xFE"
       "a.txt",
       "/tmp/\uFFFD\uFFFD"
       "a.txt"},
      {"UTF-8 cut short at the end", "/tmp/日\xE6\x9C", "/tmp/日\uFFFD"},
      {"empty pieces", "//a//", "//a//"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameDisplayText(c.bytes), c.shown) << c.what;
}

TEST(EntryDisplayText, PathAsANameLineAsALineControlsAsPictures) {
  if (!Cp932Available()) GTEST_SKIP() << "no code page 932 converter";
  struct Case {
    const char* what;
    std::string entry;
    std::size_t pathEnd;
    std::string shown;
  } const cases[] = {
      {"both code page 932",
       "1: /t/\x83t\x83@\x83\x43\x83\x8b.txt: Line2: \x93\xFA\x96\x7B\x8C\xEA", 18,
       "1: /t/ファイル.txt: Line2: 日本語"},
      {"UTF-8 folder, code page 932 line", "12: /ドキュメント/a.txt: Line9: \x93\xFA\x96\x7B", 29,
       "12: /ドキュメント/a.txt: Line9: 日本"},
      {"controls", "3: /a: Line1: a\tb\x1B[31m\x7F", 5, "3: /a: Line1: a␉b␛[31m␡"},
      {"path end past the entry", "4: /a", 99, "4: /a"},
  };
  for (const Case& c : cases) EXPECT_EQ(EntryDisplayText(c.entry, c.pathEnd), c.shown) << c.what;
}

// What a row of the results list shows and what is copied and saved of it.
TEST(EntryRowAndCopyText, TabsToTabStopsInTheRowTabsInTheCopyOtherControlsAsPictures) {
  if (!Cp932Available()) GTEST_SKIP() << "no code page 932 converter";
  struct Case {
    const char* what;
    std::string entry;
    std::size_t pathEnd;
    std::string row;
    std::string copied;
  } const cases[] = {
      {"plain", "1: /a: Line1: plain", 5, "1: /a: Line1: plain", "1: /a: Line1: plain"},
      // Drawn as its picture from a taller face, a TAB made the row taller.
      {"TAB after three columns", "1: /a: Line1: tab\there", 5, "1: /a: Line1: tab     here",
       "1: /a: Line1: tab\there"},
      {"TAB first", "12: /d/b.c: Line340: \tx", 10, "12: /d/b.c: Line340:         x",
       "12: /d/b.c: Line340: \tx"},
      {"TABs at several columns", "1: /a: Line1: a\tb\tcc\tddd\te", 5,
       "1: /a: Line1: a       b       cc      ddd     e", "1: /a: Line1: a\tb\tcc\tddd\te"},
      {"TAB on a tab stop", "1: /a: Line1: 12345678\tx\t\ty", 5,
       "1: /a: Line1: 12345678        x               y", "1: /a: Line1: 12345678\tx\t\ty"},
      {"wide UTF-8 characters take two columns", "1: /a: Line1: 日本\tx é\ty", 5,
       "1: /a: Line1: 日本    x é     y", "1: /a: Line1: 日本\tx é\ty"},
      {"code page 932 characters take their bytes", "1: /a: Line1: \x93\xFA\xB1\tx", 5,
       "1: /a: Line1: 日ｱ     x", "1: /a: Line1: 日ｱ\tx"},
      {"other controls in a line",
       std::string("1: /a: Line1: e\x1B[1m\a") + '\0' + "\x0B\x0C\x7F\tz", 5,
       "1: /a: Line1: e␛[1m␇␀␋␌␡      z", "1: /a: Line1: e␛[1m␇␀␋␌␡\tz"},
      {"controls in a name", "1: /n\nl/e\x1B\r\a\tt: Line1: x\ty", 14,
       "1: /n␊l/e␛␍␇␉t: Line1: x       y", "1: /n␊l/e␛␍␇\tt: Line1: x\ty"},
      {"separators in a name", "1: /a\u2028b\u2029: Line1: x", 13, "1: /a␤b␤: Line1: x",
       "1: /a␤b␤: Line1: x"},
      {"cut inside the line number", "1: /a: Lin", 5, "1: /a: Lin", "1: /a: Lin"},
      {"path end past the entry", "4: /a\t", 99, "4: /a␉", "4: /a\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EntryRowText(c.entry, c.pathEnd), c.row);
    EXPECT_EQ(EntryCopyText(c.entry, c.pathEnd), c.copied);
  }
}

TEST(CaptionText, OneLineWhateverTheNameHolds) {
  struct Case {
    const char* what;
    std::string text;
    std::string caption;
  } const cases[] = {
      {"plain", "/tmp/日本.txt:abc", "/tmp/日本.txt:abc"},
      // A newline of a file name broke the browse window's caption.
      {"newline and CR in a name", "/tmp/new\nline\r.txt:abc", "/tmp/new␊line␍.txt:abc"},
      {"TAB, ESC and DEL", "/tmp/a\tb\x1B\x7F:x\ty", "/tmp/a␉b␛␡:x␉y"},
      {"NUL", std::string("/a") + '\0' + "b:x", "/a␀b:x"},
      {"separators", "/a\u2028b\u2029c:x", "/a␤b␤c:x"},
  };
  for (const Case& c : cases) EXPECT_EQ(CaptionText(c.text), c.caption) << c.what;
}

}  // namespace
