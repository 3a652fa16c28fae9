// How a line's bytes are shown, what each shown character stands for, and
// the forms of a typed search text.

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
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    // Bytes of the form 10xxxxxx continue a character and are skipped, so each character counts
    // once, at its first byte.
    if ((c & 0xC0) != 0x80) ++units;
    // A first byte of 0xF0 or more starts a four-byte character, which UTF-16 stores as a
    // surrogate pair. "a" followed by F0 9F 98 80 gives 1 + 2 = 3 units.
    if (c >= 0xF0) ++units;
  }
  return units;
}

// The shown text and its characters agree with each other and with the line.
void ExpectConsistent(std::string_view bytes) {
  // Ties three functions together: LineDisplay must report the same text and encoding as
  // LineDisplayText and LineEncodingOf, and its characters must cover the line's bytes and the
  // text's UTF-16 units exactly. If either sum were off, an offset mapped through the characters
  // would land in the wrong place.
  const DisplayLine line = LineDisplay(bytes);
  EXPECT_EQ(line.Text, LineDisplayText(bytes));
  EXPECT_EQ(line.Encoding, LineEncodingOf(bytes));
  std::size_t byteCount = 0;
  std::size_t unitCount = 0;
  for (const DisplayChar& c : line.Chars) {
    // A character that stood for no bytes would share its byte offset with the next one.
    EXPECT_GT(c.Bytes, 0);
    byteCount += c.Bytes;
    unitCount += c.Units;
  }
  EXPECT_EQ(byteCount, bytes.size());
  EXPECT_EQ(unitCount, Utf16Length(line.Text));
  // Only here is there a second source to compare with: the plain converter has to give the same
  // text as the character-by-character reading.
  if (line.Encoding == LineEncoding::kCp932) {
    EXPECT_EQ(line.Text, Cp932ToUtf8(bytes));
  }
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Must be unsigned: with a signed char, bytes from 0x80 up would give a negative index into
  // kDigits.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
    out += ' ';
  }
  return out;
}

}  // namespace

// A line counts as UTF-8 only if it is valid throughout and holds at least one complete multi-byte
// character; a piece cut off at the very end is allowed. Everything else, including empty and pure
// ASCII lines, is reported as code page 932. So "日本" plus E8 AA is UTF-8 with one mark standing
// for the two left-over bytes, while "abc" plus E6 97 is not.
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
    // Rows without a list leave the split into characters to ExpectConsistent. For the empty line
    // that is already exact: byte counts above zero that add up to zero mean no characters.
    if (c.charBytes.empty()) continue;
    std::vector<int> charBytes;
    for (const DisplayChar& ch : LineDisplay(c.bytes).Chars) charBytes.push_back(ch.Bytes);
    EXPECT_EQ(charBytes, c.charBytes);
  }
}

TEST(DisplayText, FourByteCharactersTakeTwoViewUnits) {
  const DisplayLine line = LineDisplay("\xF0\x9F\x98\x80x");
  // Has to stop the test on a wrong size, since the next lines index into Chars.
  ASSERT_EQ(line.Chars.size(), 2u);
  EXPECT_EQ(line.Chars[0].Units, 2);
  EXPECT_EQ(line.Chars[1].Units, 1);
}

// The browse window inserts the text of LineDisplay and maps offsets by its
// characters, the results list shows LineDisplayText: every byte and every
// pair, alone and between ASCII, must give both the same text.
TEST(DisplayText, CharactersAgreeWithTheWholeLineForEveryPair) {
  // Covers all 256 single bytes and all 65536 pairs, so lead bytes, second bytes, undefined codes
  // and control bytes occur in every combination.
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    ExpectConsistent(one);
    for (int b = 0; b < 256; ++b) {
      const std::string pair = one + static_cast<char>(b);
      const DisplayLine line = LineDisplay(pair);
      // The frame changes what a pair means: a lead byte in second place ends the bare line as a
      // cut character, but here it can take the "y" (0x79) as its second byte.
      const DisplayLine framed = LineDisplay("x" + pair + "y");
      // ASSERT ends the test at the first bad pair, where EXPECT could print tens of thousands of
      // failures; Hex makes the pair readable.
      ASSERT_EQ(line.Text, LineDisplayText(pair)) << Hex(pair);
      ASSERT_EQ(framed.Text, LineDisplayText("x" + pair + "y")) << Hex(pair);
      // Starts from a std::size_t zero so that the sum is kept in that type and not in the type of
      // Units.
      const auto sum = [](const DisplayLine& l) {
        return std::accumulate(l.Chars.begin(), l.Chars.end(), std::size_t{0},
                               [](std::size_t n, const DisplayChar& c) { return n + c.Units; });
      };
      ASSERT_EQ(sum(line), Utf16Length(line.Text)) << Hex(pair);
      ASSERT_EQ(sum(framed), Utf16Length(framed.Text)) << Hex(pair);
    }
  }
}

TEST(SearchTextForms, EveryFormOfATypedText) {
  struct Case {
    const char* name;
    std::string typed;
    // nullopt means the typed bytes are not valid UTF-8 and have no forms at all. That differs
    // from an empty Cp932, which means the text is valid but code page 932 cannot hold it. Where a
    // row names just two forms, EucJp is left empty.
    std::optional<SearchTextForms> forms;
  } cases[] = {
      {"empty", "", SearchTextForms{"", ""}},
      {"ASCII has one form", "abc", SearchTextForms{"abc", ""}},
      {"kanji in all three", "日本語",
       SearchTextForms{"\x93\xFA\x96\x7B\x8C\xEA", "日本語", "\xC6\xFC\xCB\xDC\xB8\xEC"}},
      {"kana in all three", "かな",
       SearchTextForms{"\x82\xA9\x82\xC8", "かな", "\xA4\xAB\xA4\xCA"}},
      {"mixed with ASCII", "a日b",
       SearchTextForms{"a\x93\xFA"
                       "b",
                       "a日b",
                       "a\xC6\xFC"
                       "b"}},
      {"half-width katakana, after 0x8E in EUC-JP", "ｱｲｳ",
       SearchTextForms{"\xB1\xB2\xB3", "ｱｲｳ", "\x8E\xB1\x8E\xB2\x8E\xB3"}},
      {"ü and ß: no Shift-JIS, JIS X 0212 in EUC-JP", "Grüße",
       SearchTextForms{"", "Grüße",
                       "Gr\x8F\xAB\xE4\x8F\xA9\xCE"
                       "e"}},
      // The NEC and IBM extensions of code page 932 have EUC-JP forms too.
      {"① of NEC's row 13", "①", SearchTextForms{"\x87\x40", "①", "\xAD\xA1"}},
      {"髙 of IBM's", "髙", SearchTextForms{"\xFB\xFC", "髙", "\x8F\xF4\xFB"}},
      // Both tildes and both minus signs are the JIS X 0208 bytes files hold.
      {"fullwidth tilde", "～", SearchTextForms{"\x81\x60", "～", "\xA1\xC1"}},
      {"wave dash", "〜", SearchTextForms{"\x81\x60", "〜", "\xA1\xC1"}},
      {"fullwidth hyphen-minus", "－", SearchTextForms{"\x81\x7C", "－", "\xA1\xDD"}},
      {"only UTF-8 holds the euro sign", "5€", SearchTextForms{"", "5€"}},
      {"only UTF-8 holds Hangul", "한국어", SearchTextForms{"", "한국어"}},
      {"only UTF-8 holds an emoji", "x\xF0\x9F\x98\x80", SearchTextForms{"", "x\xF0\x9F\x98\x80"}},
      {"not UTF-8 at all", "\xFF", std::nullopt},
      {"cut inside a character", "日\xE6\x97", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SearchTextForms> forms = SearchTextFormsOf(c.typed);
    // Once this holds, both sides have forms or neither has, so the check below is enough before
    // reading c.forms.
    ASSERT_EQ(forms.has_value(), c.forms.has_value());
    if (!forms) continue;
    // Compared as hex because these bytes are not UTF-8 and would be unreadable in a failure
    // message; Utf8 can be compared and printed as it is.
    EXPECT_EQ(Hex(forms->Cp932), Hex(c.forms->Cp932));
    EXPECT_EQ(forms->Utf8, c.forms->Utf8);
    EXPECT_EQ(Hex(forms->EucJp), Hex(c.forms->EucJp));
    // "5€" has no code page 932 form and still must not count as empty, so Empty cannot be decided
    // by Cp932 alone.
    EXPECT_EQ(forms->Empty(), c.typed.empty());
  }
}

// The encoding a line is shown in by the search text's forms, and what it
// shows. 日本 is 93 FA 96 7B in code page 932 and C6 FC CB DC in EUC-JP.
TEST(DisplayText, ALineHoldingOnlyTheEucJpFormIsShownAsEucJp) {
  constexpr auto u = LineEncoding::kUtf8;
  constexpr auto s = LineEncoding::kCp932;
  constexpr auto e = LineEncoding::kEucJp;
  // The members are the code page 932 form, the EUC-JP form and whether case counts. The two ABC
  // variants differ only in that last flag, so the same line "abc日本" is EUC-JP for one and code
  // page 932 for the other.
  const SearchedForms nihon{"\x93\xFA\x96\x7B", "\xC6\xFC\xCB\xDC", false};
  const SearchedForms abcNihon{"ABC\x93\xFA\x96\x7B", "ABC\xC6\xFC\xCB\xDC", false};
  const SearchedForms abcNihonCase{"ABC\x93\xFA\x96\x7B", "ABC\xC6\xFC\xCB\xDC", true};
  const SearchedForms grusse{"",
                             "Gr\x8F\xAB\xE4\x8F\xA9\xCE"
                             "e",
                             false};
  const SearchedForms ascii{"abc", "", false};
  // EUC-JP is chosen only when four things hold: the line is not UTF-8, it contains the EUC-JP
  // form, it lacks the code page 932 form, and it is valid EUC-JP apart from a character cut off
  // at the end. The rows break these one at a time. Where code page 932 wins, C6 FC CB DC is read
  // byte by byte as ﾆ, a replacement mark, ﾋ and ﾜ, which gives four characters of one byte each.
  struct Case {
    const char* what;
    std::string bytes;
    SearchedForms forms;
    LineEncoding encoding;
    std::string shown;
    std::vector<int> charBytes;
  } const cases[] = {
      {"EUC-JP kanji", "x\xC6\xFC\xCB\xDC\xB8\xEC", nihon, e, "x日本語", {1, 2, 2, 2}},
      {"half-width katakana and JIS X 0212",
       "\xC6\xFC\xCB\xDC \x8E\xB1 \x8F\xAB\xE4",
       nihon,
       e,
       "日本 ｱ ü",
       {2, 2, 1, 2, 1, 3}},
      {"cut short after 0x8F at the end",
       "\xC6\xFC\xCB\xDC\x8F\xAB",
       nihon,
       e,
       "日本\uFFFD",
       {2, 2, 2}},
      {"cut short after a lead byte", "\xC6\xFC\xCB\xDC\xB8", nihon, e, "日本\uFFFD", {2, 2, 1}},
      {"Grüße in EUC-JP",
       "Gr\x8F\xAB\xE4\x8F\xA9\xCE"
       "e!",
       grusse,
       e,
       "Grüße!",
       {1, 1, 3, 3, 1, 1}},
      {"ASCII letters fold as in the line test",
       "abc\xC6\xFC\xCB\xDC",
       abcNihon,
       e,
       "abc日本",
       {1, 1, 1, 2, 2}},
      // Not a hit by its EUC-JP form when case counts: code page 932 reads it.
      {"told apart by case",
       "abc\xC6\xFC\xCB\xDC",
       abcNihonCase,
       s,
       "abcﾆ\uFFFDﾋﾜ",
       {1, 1, 1, 1, 1, 1, 1}},
      {"the code page 932 form too: code page 932",
       "\x93\xFA\x96\x7B/\xC6\xFC\xCB\xDC",
       nihon,
       s,
       "日本/ﾆ\uFFFDﾋﾜ",
       {2, 2, 1, 1, 1, 1, 1}},
      {"no valid EUC-JP: an undefined code",
       "\xC6\xFC\xCB\xDC\xA9\xA1",
       nihon,
       s,
       "ﾆ\uFFFDﾋﾜｩ｡",
       {1, 1, 1, 1, 1, 1}},
      {"no valid EUC-JP: a byte no character starts with",
       "\xC6\xFC\xCB\xDC\x80",
       nihon,
       s,
       "ﾆ\uFFFDﾋﾜ\uFFFD",
       {1, 1, 1, 1, 1}},
      // D0 A1 is a kanji in EUC-JP and С in UTF-8.
      {"valid UTF-8 comes first",
       "Сергей",
       SearchedForms{"", "\xD0\xA1", false},
       u,
       "Сергей",
       {2, 2, 2, 2, 2, 2}},
      {"an ASCII text has no EUC-JP form",
       "abc\xC6\xFC\xCB\xDC",
       ascii,
       s,
       "abcﾆ\uFFFDﾋﾜ",
       {1, 1, 1, 1, 1, 1, 1}},
      {"no forms: as before", "\xC6\xFC\xCB\xDC", SearchedForms{}, s, "ﾆ\uFFFDﾋﾜ", {1, 1, 1, 1}},
      {"UTF-8", "日本", nihon, u, "日本", {3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LineEncodingOf(c.bytes, c.forms), c.encoding);
    EXPECT_EQ(LineDisplayText(c.bytes, c.forms), c.shown);
    // The text is checked from LineDisplay as well, because it must decide on the encoding in the
    // same way as the two calls above.
    const DisplayLine line = LineDisplay(c.bytes, c.forms);
    EXPECT_EQ(line.Text, c.shown);
    if (c.charBytes.empty()) continue;
    std::vector<int> charBytes;
    for (const DisplayChar& ch : line.Chars) charBytes.push_back(ch.Bytes);
    EXPECT_EQ(charBytes, c.charBytes);
  }
}

// The lines around a hit line follow it: EUC-JP around an EUC-JP hit line,
// but a UTF-8 line stays UTF-8.
TEST(DisplayText, LinesAroundAnEucJpHitLineAreEucJp) {
  // The neighbouring lines need not contain the search text, so their encoding cannot be told from
  // its forms; the encoding of the hit line, hitLine, decides instead.
  struct Case {
    const char* what;
    std::string bytes;
    LineEncoding hitLine;
    LineEncoding encoding;
  } const cases[] = {
      {"EUC-JP kana around EUC-JP", "\xA4\xAB\xA4\xCA", LineEncoding::kEucJp, LineEncoding::kEucJp},
      {"invalid EUC-JP around EUC-JP", "\x80", LineEncoding::kEucJp, LineEncoding::kEucJp},
      {"UTF-8 around EUC-JP", "かな", LineEncoding::kEucJp, LineEncoding::kUtf8},
      {"EUC-JP kana around Shift-JIS", "\xA4\xAB\xA4\xCA", LineEncoding::kCp932,
       LineEncoding::kCp932},
      {"EUC-JP kana around UTF-8", "\xA4\xAB\xA4\xCA", LineEncoding::kUtf8, LineEncoding::kCp932},
      {"UTF-8 around Shift-JIS", "かな", LineEncoding::kCp932, LineEncoding::kUtf8},
  };
  // The line's own bytes come first: valid UTF-8 stays UTF-8 beside any hit line. Otherwise an
  // EUC-JP hit line makes its neighbours EUC-JP, even an invalid 0x80, and any other hit line
  // leaves them in code page 932.
  for (const Case& c : cases)
    EXPECT_EQ(ExcerptLineEncoding(c.bytes, c.hitLine), c.encoding) << c.what;
  // With the encoding given, nothing is chosen again: 0x80 starts no EUC-JP character and becomes
  // a mark, while the kana before it are still read as EUC-JP.
  EXPECT_EQ(LineDisplayAs("\xA4\xAB\xA4\xCA\x80", LineEncoding::kEucJp).Text, "かな\uFFFD");
}
