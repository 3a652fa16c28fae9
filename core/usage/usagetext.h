#pragma once
// The usage text that the help window scrolls, one entry per line. Lines
// that look empty hold blanks: an empty line would not draw.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mizutori {

inline constexpr std::size_t kUsageLineCount = 81;

// The lines as written here, UTF-8.
const std::array<std::string_view, kUsageLineCount>& UsageTextUtf8();

// The same lines as code page 932 bytes, ready for the scroller.
std::vector<std::string> UsageText();

}  // namespace mizutori
