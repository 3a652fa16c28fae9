#pragma once
// The comparison ignoring case: only the bytes 0x61-0x7A (a-z) fold, to
// 0x41-0x5A. Full-width letters, kana and kanji compare exactly, while a
// second byte of a double-byte character in 0x61-0x7A folds like a letter.

#include <cstddef>
#include <string_view>

namespace mizutori {

constexpr unsigned char FoldByte(unsigned char b) {
  return (b >= 0x61 && b <= 0x7A) ? static_cast<unsigned char>(b - 0x20) : b;
}

// True when both have the same length and equal bytes after folding.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The line test: the first byte position (from 0) at which `text` occurs in
// `line`, compared byte for byte or ignoring case; npos when it does not
// occur. Every start position is tried, with no regard to character
// boundaries. An empty text is found at position 0.
std::size_t FindInLine(std::string_view line, std::string_view text, bool caseSensitive);

}  // namespace mizutori
