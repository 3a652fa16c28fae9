#pragma once
// The texts a search run shows, exactly as the user sees them. UTF-8.

#include <string_view>

namespace mizutori::msg {

inline constexpr std::string_view kNoSearchText = "検索文字列を指定してください";
// Our own: a search text that is not valid UTF-8 (only the console tool can
// be given one) has neither form to look for.
inline constexpr std::string_view kNotCp932 =
    "検索文字列にシフトJIS(コードページ932)で表せない文字が含まれています";
// Our own: the C library here cannot convert code page 932, so neither the
// typed text nor the lines found could be read right.
inline constexpr std::string_view kNoCp932Converter =
    "このシステムではシフトJIS(コードページ932)の文字コード変換が使えないため、検索できません";
inline constexpr std::string_view kTooDeep = "Directory Level too deep!";
inline constexpr std::string_view kNothingFound = "該当なし";
inline constexpr std::string_view kPrompt = "検索条件を指定してください。";
inline constexpr std::string_view kSearching = "検索中:";
inline constexpr std::string_view kLine = " Line: ";
inline constexpr std::string_view kAddFailed = "リソースがたりません。\r\n検索対象を絞ってください";
inline constexpr std::string_view kMeasureFailed =
    "該当件数が多すぎて表示できません。\r\n検索範囲を絞ってください";
inline constexpr std::string_view kOpenErrorHead = "File Open Error.\r\nFile Name = ";
inline constexpr std::string_view kOpenErrorTail = "\r\nこのファイルを無視します。";
inline constexpr std::string_view kReadErrorHead = "File Read Error.\r\nFile Name = ";
inline constexpr std::string_view kTooManyLinesHead = "行が多すぎます。\r\n";
inline constexpr std::string_view kTooManyLinesTail = "の検索は途中で中断されました。";
inline constexpr std::string_view kTooManyHits =
    "バッファーオーバーフロー\r\n検索範囲を絞ってください";

}  // namespace mizutori::msg
