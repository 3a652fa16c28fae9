/*
 * Holds the help text as one constant table of UTF-8 lines and hands it out in two encodings.
 * UsageTextUtf8 gives the table itself, while UsageText converts it line by line into a new vector
 * on each call. Both keep the same order and count, so an index means the same line in either.
 */
#include "core/usage/usagetext.h"

#include "core/text/cp932.h"

namespace mizutori {
namespace {

// U+3000, the full-width blank.
#define FW "\u3000"
#define STARS "☆☆☆☆☆☆☆☆☆☆☆☆☆☆☆"

// Entries count from 0, as the numbers in the comments below do, so the last is 80. An added line
// needs kUsageLineCount raised or this does not compile; a removed one without lowering it leaves
// an empty entry at the end.
constexpr std::array<std::string_view, kUsageLineCount> kLines = {
    "[本ソフトウェアの使い方]",
    "===========================",
    "指定されたディレクトリ下の",
    "サブディレクトリを含む",
    "すべてのファイルから、",
    "指定された文字列を",
    "検索します。",
    "検索するディレクトリと",
    "文字列を指定してください。",
    "検索対象とするファイルの",
    "名前を上桁から、ならびに",
    "下桁から限定できます。",
    "上下とも指定した場合は",
    "AND条件としてみなされます。",
    "    ",
    "検索結果ウインドウから",
    "ブラウズしたい行を",
    "ダブルクリックしてください。",
    "該当箇所の前後各50行を",
    "表示します。",
    FW FW FW FW,
    "ブラウズウインドウでは",
    "クリップボードとのコピー、",
    "ペーストが可能ですが、",
    "ここで変更した内容は",
    "実ファイルには",
    "反映されません。",
    "  ",
    "[制限事項]",
    "======================",
    "各行255文字を越える部分は",
    "検索・表示の対象外に",
    "なります。",
    FW FW,
    "非テキスト形式ファイル",
    "の場合は表示内容が",
    "正確でない場合が",
    "あります。",
    "  ",
    "文字列の検索は単純に",
    "8ビット単位の順序値の",
    "比較に基づいて行われます。",
    "  ",
    "Linuxでは",
    "長いファイル名のまま",
    "検索・表示します。",
    FW FW,
    // 47-51: copyright
    "[著作権]",
    "本ソフトウェアの著作権は",
    "Mizutori開発者にあります。",
    "無償で自由に複製・配布して",
    "かまいません。",
    "  ",
    "[免責事項]",
    "本ソフトウェアの運用結果の",
    "影響については、いっさい",
    "責任を負いかねますので",
    "ご了承ください。",
    "  " FW FW,
    // 59-62: where it was made
    "[開発環境]",
    "x86-64 パソコン",
    "POSIX準拠の64ビットOS",
    "C++20 コンパイラ",
    "  ",
    // 64-65, 67-68: when and how long
    "[開発期間]",
    "2026年12月20日",
    FW FW,
    "[開発工数]",
    "約8時間",
    "  ",
    "[その他]",
    "日本語の表示には",
    "Noto Sans CJKフォントを",
    "お薦めしますが、なくても",
    "機能的には問題ありません。",
    "   " FW "   ",
    // 76-80: closing
    STARS,
    "ご意見・ご要望をどうぞ。",
    "mizutori@example.org",
    "ありがとうございました。",
    STARS,
};

#undef FW
#undef STARS

}  // namespace

// The reference stays valid for the whole run, since the table is static.
const std::array<std::string_view, kUsageLineCount>& UsageTextUtf8() { return kLines; }

std::vector<std::string> UsageText() {
  std::vector<std::string> lines;
  lines.reserve(kLines.size());
  // Every line is plain code page 932; the tests hold each one to that.
  for (const std::string_view line : kLines) lines.push_back(Utf8ToCp932(line).value_or("?"));
  return lines;
}

}  // namespace mizutori
