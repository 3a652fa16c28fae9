// How file names and whole results entries are shown: UTF-8 names as they
// are, names made on Windows decoded from code page 932, piece by piece.

#include <gtest/gtest.h>

#include <string>

#include "core/text/cp932.h"
#include "core/text/displaytext.h"

using namespace mizutori;

namespace {

// The encoding is chosen between slashes, not for the whole path, so a UTF-8 folder can hold a
// file named in code page 932. Bytes valid in neither encoding become one U+FFFD each: FF FE gives
// two.
TEST(FileNameDisplayText, EachPieceInTheEncodingItIsValidIn) {
  // The expected texts need real decoding; without the converter, non-ASCII code page 932 names
  // could not be shown as listed.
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

}  // namespace
