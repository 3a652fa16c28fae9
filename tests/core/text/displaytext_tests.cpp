// How a line's bytes are shown, what each shown character stands for, and
// the two forms of a typed search text.

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "core/text/cp932.h"
#include "core/text/displaytext.h"
#include "core/text/searchtextforms.h"

using namespace mizutori;

namespace {

// UTF-16 code units of a UTF-8 text.
std::size_t Utf16Length(std::string_view utf8) {
  // Works on bytes without decoding, so it relies on well-formed UTF-8. The text "a" plus the
  // emoji F0 9F 98 80 gives 1 + 2 = 3 units.
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    // Bytes of the form 10xxxxxx continue a character and add nothing, so a character is counted
    // once, at its first byte.
    if ((c & 0xC0) != 0x80) ++units;
    // A lead byte of F0 or above starts a four-byte character beyond U+FFFF, which UTF-16 writes
    // as a surrogate pair, hence the second unit.
    if (c >= 0xF0) ++units;
  }
  return units;
}

// The shown text and its characters agree with each other and with the line.
void ExpectConsistent(std::string_view bytes) {
  // LineDisplay, LineDisplayText and LineEncodingOf are separate ways to ask about the same bytes.
  // Offsets are mapped through the first while others show the second, so a difference between
  // them would put a selection in the wrong place.
  const DisplayLine line = LineDisplay(bytes);
  EXPECT_EQ(line.Text, LineDisplayText(bytes));
  EXPECT_EQ(line.Encoding, LineEncodingOf(bytes));
  std::size_t byteCount = 0;
  std::size_t unitCount = 0;
  for (const DisplayChar& c : line.Chars) {
    // A character standing for no bytes would give two shown positions the same place in the line.
    EXPECT_GT(c.Bytes, 0);
    byteCount += c.Bytes;
    unitCount += c.Units;
  }
  // The characters have to cover the line's bytes without gap or overlap, and their units the
  // shown text, or offsets drift from the first wrong character on.
  EXPECT_EQ(byteCount, bytes.size());
  EXPECT_EQ(unitCount, Utf16Length(line.Text));
  // Holds for code page 932 lines alone: a UTF-8 line would be garbled by this conversion, and its
  // U+2028 and U+2029 are shown as U+2424.
  if (line.Encoding == LineEncoding::kCp932) {
    EXPECT_EQ(line.Text, Cp932ToUtf8(bytes));
  }
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned because a plain char may be negative from 0x80 up, and the shift would then
  // index before the digits. 0x83 gives "83 ".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

}  // namespace

// A line counts as UTF-8 when it is valid throughout and holds at least one whole multi-byte
// character; just the last character may be cut. So E6 97 E5 and the like in the middle fall back
// to code page 932, as does "abc" followed by a cut piece, while 日本 followed by E8 AA stays UTF-8
// and shows one mark for the two leftover bytes.
TEST(DisplayText, ChoosesTheEncodingLineByLine) {
  constexpr auto u = LineEncoding::kUtf8;
  constexpr auto s = LineEncoding::kCp932;
  struct Case {
    const char* name;
    std::string bytes;
    LineEncoding encoding;
    std::string shown;
    std::vector<int> charBytes;  // bytes each shown character stands for
  } cases[] = {
      {"empty", "", s, "", {}},
      {"ASCII reads the same either way", "abc", s, "abc", {1, 1, 1}},
      {"UTF-8 Japanese", "日本語", u, "日本語", {3, 3, 3}},
      {"Shift-JIS Japanese", "\x93\xFA\x96\x7B\x8C\xEA", s, "日本語", {2, 2, 2}},
      {"UTF-8 beyond code page 932", "Grüße", u, "Grüße", {1, 1, 2, 2, 1}},
      {"Latin-1 is no UTF-8",
       "Gr\xFC\xDF"
       "e",
       s,
       Cp932ToUtf8("Gr\xFC\xDF"
                   "e"),
       {}},
      {"four-byte character", "a\xF0\x9F\x98\x80", u, "a\xF0\x9F\x98\x80", {1, 4}},
      // A line is cut after 255 bytes, often inside a character.
      {"UTF-8 cut short at the end", "日本\xE8\xAA", u, "日本\xEF\xBF\xBD", {3, 3, 2}},
      {"only a cut piece is not enough", "abc\xE6\x97", s, Cp932ToUtf8("abc\xE6\x97"), {}},
      {"cut short in the middle",
       "\xE6\x97"
       "abc日",
       s,
       Cp932ToUtf8("\xE6\x97"
                   "abc日"),
       {}},
      {"both encodings on one line", "日本\x93\xFA", s, Cp932ToUtf8("日本\x93\xFA"), {}},
      {"overlong form",
       "\xC0\xAF"
       "日",
       s,
       Cp932ToUtf8("\xC0\xAF"
                   "日"),
       {}},
      {"surrogate",
       "\xED\xA0\x80"
       "日",
       s,
       Cp932ToUtf8("\xED\xA0\x80"
                   "日"),
       {}},
      {"beyond U+10FFFF",
       "\xF4\x90\x80\x80"
       "日",
       s,
       Cp932ToUtf8("\xF4\x90\x80\x80"
                   "日"),
       {}},
      // Half-width katakana ﾃｩ are C3 A9 in code page 932, which is also é in
      // UTF-8: such lines are rare and shown as UTF-8.
      {"half-width katakana that are UTF-8", "\xC3\xA9", u, "é", {2}},
      {"separators that would break the line",
       "a\u2028b\u2029c",
       u,
       "a\u2424b\u2424c",
       {1, 3, 1, 3, 1}},
      {"control bytes stay as they are",
       std::string("\t日\0", 5),
       u,
       std::string("\t日\0", 5),
       {1, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LineEncodingOf(c.bytes), c.encoding);
    EXPECT_EQ(LineDisplayText(c.bytes), c.shown);
    ExpectConsistent(c.bytes);
    // Rows without a list skip the exact grouping; ExpectConsistent has already checked that their
    // byte and unit counts add up.
    if (c.charBytes.empty()) continue;
    std::vector<int> charBytes;
    for (const DisplayChar& ch : LineDisplay(c.bytes).Chars) charBytes.push_back(ch.Bytes);
    EXPECT_EQ(charBytes, c.charBytes);
  }
}

TEST(DisplayText, FourByteCharactersTakeTwoViewUnits) {
  // The browse window counts in UTF-16 units, so the "x" after the emoji begins at offset 2 there,
  // though it is the second character and the fifth byte.
  const DisplayLine line = LineDisplay("\xF0\x9F\x98\x80x");
  ASSERT_EQ(line.Chars.size(), 2u);
  EXPECT_EQ(line.Chars[0].Units, 2);
  EXPECT_EQ(line.Chars[1].Units, 1);
}

// The browse window inserts the text of LineDisplay and maps offsets by its
// characters, the results list shows LineDisplayText: every byte and every
// pair, alone and between ASCII, must give both the same text.
TEST(DisplayText, CharactersAgreeWithTheWholeLineForEveryPair) {
  // Runs through 256 single bytes and 65,536 pairs. The pair checks use ASSERT, so the first bad
  // pair ends the test instead of flooding the log.
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    ExpectConsistent(one);
    for (int b = 0; b < 256; ++b) {
      const std::string pair = one + static_cast<char>(b);
      const DisplayLine line = LineDisplay(pair);
      // The frame changes what the bytes mean: a trailing lead byte such as 0x83 stands alone in
      // the pair but can take the "y" (0x79) as its second byte here, so both groupings are tried.
      const DisplayLine framed = LineDisplay("x" + pair + "y");
      ASSERT_EQ(line.Text, LineDisplayText(pair)) << Hex(pair);
      ASSERT_EQ(framed.Text, LineDisplayText("x" + pair + "y")) << Hex(pair);
      const auto sum = [](const DisplayLine& l) {
        // The start value is a std::size_t because accumulate keeps its running sum in that type,
        // which then compares with Utf16Length without a sign mismatch.
        return std::accumulate(l.Chars.begin(), l.Chars.end(), std::size_t{0},
                               [](std::size_t n, const DisplayChar& c) { return n + c.Units; });
      };
      ASSERT_EQ(sum(line), Utf16Length(line.Text)) << Hex(pair);
      ASSERT_EQ(sum(framed), Utf16Length(framed.Text)) << Hex(pair);
    }
  }
}

// A typed text is turned into the bytes to look for in lines of either encoding. ASCII needs one
// form since both encodings write it alike; a text code page 932 cannot hold keeps just its UTF-8
// form. Input that is not whole, valid UTF-8 gives no forms at all.
TEST(SearchTextForms, BothFormsOfATypedText) {
  struct Case {
    const char* name;
    std::string typed;
    std::optional<SearchTextForms> forms;
  } cases[] = {
      {"empty", "", SearchTextForms{"", ""}},
      {"ASCII has one form", "abc", SearchTextForms{"abc", ""}},
      {"Japanese has both", "日本語", SearchTextForms{"\x93\xFA\x96\x7B\x8C\xEA", "日本語"}},
      {"mixed with ASCII", "a日b",
       SearchTextForms{"a\x93\xFA"
                       "b",
                       "a日b"}},
      {"only UTF-8 holds ü and ß", "Grüße", SearchTextForms{"", "Grüße"}},
      {"only UTF-8 holds Hangul", "한국어", SearchTextForms{"", "한국어"}},
      {"only UTF-8 holds an emoji", "x\xF0\x9F\x98\x80", SearchTextForms{"", "x\xF0\x9F\x98\x80"}},
      {"not UTF-8 at all", "\xFF", std::nullopt},
      {"cut inside a character", "日\xE6\x97", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SearchTextForms> forms = SearchTextFormsOf(c.typed);
    // Has to stop the test on a mismatch, as the lines below dereference both optionals. When both
    // are absent the row is done.
    ASSERT_EQ(forms.has_value(), c.forms.has_value());
    if (!forms) continue;
    // Compared as hex because raw code page 932 bytes would be unreadable in a failure message.
    EXPECT_EQ(Hex(forms->Cp932), Hex(c.forms->Cp932));
    EXPECT_EQ(forms->Utf8, c.forms->Utf8);
    // One missing form does not make the search text empty: "Grüße" lacks the code page 932 form
    // and still must not count as empty.
    EXPECT_EQ(forms->Empty(), c.typed.empty());
  }
}
