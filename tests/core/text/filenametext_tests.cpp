// How file names and whole results entries are shown: UTF-8 names as they
// are, names made on Windows decoded from code page 932, names made on Unix
// systems of old from EUC-JP, piece by piece.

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
      // Most EUC-JP pairs are code page 932 text too (a byte from A1 to DF
      // is a half-width katakana there): a name both read whole is EUC-JP
      // only when that reading holds a kana.
      // FC CB is no code page 932 character.
      {"EUC-JP kanji", "/tmp/\xC6\xFC\xCB\xDC\xB8\xEC.txt", "/tmp/日本語.txt"},
      {"EUC-JP kana, also code page 932", "/tmp/\xA4\xD2\xA4\xE9\xA4\xAC\xA4\xCA.txt",
       "/tmp/ひらがな.txt"},
      {"UTF-8, EUC-JP and code page 932 folders",
       "/ドキュメント/\xC6\xFC\xCB\xDC/\x83t\x83@\x83\x43\x83\x8b.txt",
       "/ドキュメント/日本/ファイル.txt"},
      {"JIS X 0212 after EUC-JP kanji", "/tmp/\xC6\xFC\xCB\xDC\x8F\xAB\xE4", "/tmp/日本ü"},
      // Both read whole and no kana: code page 932, as before.
      {"code page 932 half-width katakana, an EUC-JP kanji too", "/tmp/\xB1\xB2.txt",
       "/tmp/ｱｲ.txt"},
      {"EUC-JP 資料, kanji alone: read as code page 932", "/tmp/\xBB\xF1\xCE\xC1", "/tmp/ｻ\uE149ﾁ"},
      {"EUC-JP half-width katakana: read as code page 932", "/tmp/\x8E\xB1\x8E\xB2", "/tmp/竺軸"},
      // The rule's cost: a code page 932 name with ､ before a kana.
      {"code page 932 ､ｱ, EUC-JP け", "/tmp/\xA4\xB1", "/tmp/け"},
      {"EUC-JP Grüße, JIS X 0212 alone: read as code page 932",
       "/tmp/Gr\x8F\xAB\xE4\x8F\xA9\xCE"
       "e",
       "/tmp/Gr将苡ｩﾎe"},
      {"code page 932 only, odd length", "/tmp/\xB1\xB2\xB3", "/tmp/ｱｲｳ"},
      {"neither, an undefined EUC-JP code", "/tmp/\xA9\xA1\x80", "/tmp/\uFFFD\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileNameDisplayText(c.bytes), c.shown) << c.what;
}

// The part up to pathEnd is decoded like a file name and the rest like a line, so the two may
// differ in encoding. Tab, escape and delete turn into visible symbols.
TEST(EntryDisplayText, PathAsANameLineAsALineControlsAsPictures) {
  if (!Cp932Available()) GTEST_SKIP() << "no code page 932 converter";
  struct Case {
    const char* what;
    std::string entry;
    // A byte offset just past the path: "1: /t/" is 6 bytes, the name 8 and ".txt" 4, which makes
    // 18. An offset beyond the entry is accepted.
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

// An entry's line shown as EUC-JP by the search text's forms, in the row,
// the copy and the terminal's text alike (the terminal's shows a TAB as its
// picture); its characters take the columns of what they show, not their
// bytes.
TEST(EntryRowAndCopyText, AnEucJpLineByTheSearchTextsForms) {
  if (!Cp932Available()) GTEST_SKIP() << "no code page 932 converter";
  const SearchedForms nihon{"\x93\xFA\x96\x7B", "\xC6\xFC\xCB\xDC", false};
  struct Case {
    const char* what;
    std::string entry;
    std::size_t pathEnd;
    SearchedForms forms;
    std::string row;
    std::string copied;
  } const cases[] = {
      {"EUC-JP line, EUC-JP name", "1: /\xC6\xFC\xCB\xDC: Line2: \xC6\xFC\xCB\xDC\xB8\xEC", 8,
       nihon, "1: /日本: Line2: 日本語", "1: /日本: Line2: 日本語"},
      {"half-width katakana one column, JIS X 0212 two",
       "1: /a: Line1: \x8E\xB1\t\xC6\xFC\xCB\xDC\x8F\xD4\xE3\tx", 5, nihon,
       "1: /a: Line1: ｱ       日本纊  x", "1: /a: Line1: ｱ\t日本纊\tx"},
      {"cut inside the last character", "1: /a: Line1: \xC6\xFC\xCB\xDC\x8F\xD4", 5, nihon,
       "1: /a: Line1: 日本\uFFFD", "1: /a: Line1: 日本\uFFFD"},
      {"the same line without the forms", "1: /a: Line1: \xC6\xFC\xCB\xDC", 5, SearchedForms{},
       "1: /a: Line1: ﾆ\uFFFDﾋﾜ", "1: /a: Line1: ﾆ\uFFFDﾋﾜ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EntryRowText(c.entry, c.pathEnd, c.forms), c.row);
    EXPECT_EQ(EntryCopyText(c.entry, c.pathEnd, c.forms), c.copied);
    if (c.copied.find('\t') == std::string::npos) {
      EXPECT_EQ(EntryDisplayText(c.entry, c.pathEnd, c.forms), c.copied);
    }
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
