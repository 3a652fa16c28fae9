/*
 * Checks the fixed usage text in its two forms, the UTF-8 source lines and the code page 932 lines
 * made from them. The first test ties the forms together by converting each source line afresh,
 * which lets the other two look at whichever form suits them: exact bytes for blanks and rules,
 * readable UTF-8 for headings and sentences. Lines are addressed by index from 0, so inserting or
 * dropping one shifts the indices after it in both tables.
 */
#include "core/usage/usagetext.h"

#include <gtest/gtest.h>

#include <string>

#include "core/text/cp932.h"

namespace mizutori {
namespace {

const std::string kFw = "\x81\x40";  // the full-width blank in code page 932

std::string Repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(UsageText, EveryLineIsNonEmptyShortCodePage932) {
  const auto& utf8 = UsageTextUtf8();
  const std::vector<std::string> lines = UsageText();
  ASSERT_EQ(lines.size(), kUsageLineCount);
  for (std::size_t i = 0; i < kUsageLineCount; ++i) {
    SCOPED_TRACE(i);
    // An empty line would make the scroller report a drawing error.
    EXPECT_FALSE(utf8[i].empty());
    const auto converted = Utf8ToCp932(utf8[i]);
    // Stops here on failure, since the next line dereferences the result.
    ASSERT_TRUE(converted.has_value()) << "not code page 932: " << utf8[i];
    EXPECT_EQ(lines[i], *converted);
    EXPECT_LE(lines[i].size(), 255u);
  }
}

TEST(UsageText, BlankLinesAndRulesHoldTheirExactBytes) {
  // Counted characters are easy to get wrong by one; these say how many.
  struct Case {
    std::size_t index;
    // Code page 932 bytes, not characters: index 58 is 2 + 2 * 2 = 6 bytes, index 76 is 15 * 2 =
    // 30.
    std::string bytes;
  } const cases[] = {
      {1, std::string(27, '=')},
      {14, "    "},
      {20, Repeat(kFw, 4)},
      {27, "  "},
      {29, std::string(22, '=')},
      {33, Repeat(kFw, 2)},
      {38, "  "},
      {42, "  "},
      {46, Repeat(kFw, 2)},
      {52, "  "},
      {58, "  " + Repeat(kFw, 2)},
      {63, "  "},
      {66, Repeat(kFw, 2)},
      {69, "  "},
      {75, "   " + kFw + "   "},
      {76, Repeat("\x81\x99", 15)},  // white stars
      {80, Repeat("\x81\x99", 15)},
  };
  const std::vector<std::string> lines = UsageText();
  for (const Case& c : cases) EXPECT_EQ(lines[c.index], c.bytes) << "line " << c.index;
}

TEST(UsageText, SectionsStandAtTheirPlaces) {
  struct Case {
    std::size_t index;
    std::string_view utf8;
  } const cases[] = {
      {0, "[本ソフトウェアの使い方]"},
      {13, "AND条件としてみなされます。"},
      {28, "[制限事項]"},
      {30, "各行255文字を越える部分は"},
      {43, "Linuxでは"},
      {44, "長いファイル名のまま"},
      {45, "検索・表示します。"},
      {53, "[免責事項]"},
      {57, "ご了承ください。"},
      {70, "[その他]"},
      {71, "日本語の表示には"},
      {72, "Noto Sans CJKフォントを"},
      {73, "お薦めしますが、なくても"},
      {74, "機能的には問題ありません。"},
  };
  // Compared in UTF-8 so that a failure prints readable text.
  for (const Case& c : cases) EXPECT_EQ(UsageTextUtf8()[c.index], c.utf8) << "line " << c.index;
  // The free sections open with a bracketed heading.
  for (const std::size_t heading : {47u, 59u, 64u, 67u})
    EXPECT_EQ(UsageTextUtf8()[heading].front(), '[') << "line " << heading;
}

}  // namespace
}  // namespace mizutori
