#include "browse/viewoffsets.h"

#include <string_view>

#include "common/cp932.h"

namespace mizutori {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// UTF-16 code units of a UTF-8 text: one per code point, two above U+FFFF.
std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a code point
    if (c >= 0xF0) ++units;           // four-byte sequences need a surrogate pair
  }
  return units;
}

// True when `utf8` is exactly one code point.
bool OneCodePoint(std::string_view utf8) {
  std::size_t points = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++points;
  return points == 1;
}

// One character of a line as the decoder sees it.
struct Unit {
  std::size_t bytes;
  std::size_t units;
};

// The character that starts at `at`: the same steps the decoder takes over
// the whole line, a single byte, else a pair, else one undecodable byte.
Unit UnitAt(std::string_view line, std::size_t at) {
  const std::string one = Cp932ToUtf8(line.substr(at, 1));
  if (one != kReplacement) return {1, Utf16Length(one)};
  if (at + 1 < line.size()) {
    const std::string two = Cp932ToUtf8(line.substr(at, 2));
    if (two != kReplacement && OneCodePoint(two)) return {2, Utf16Length(two)};
  }
  return {1, 1};
}

}  // namespace

std::size_t ViewPosition(const std::vector<std::string>& lines, std::size_t byteOffset,
                         bool roundUp) {
  std::size_t position = 0;
  std::size_t remaining = byteOffset;
  for (const std::string& text : lines) {
    const std::string_view line = text;
    std::size_t at = 0;
    while (at < line.size()) {
      if (remaining == 0) return position;
      const Unit unit = UnitAt(line, at);
      if (remaining < unit.bytes) return roundUp ? position + unit.units : position;
      remaining -= unit.bytes;
      position += unit.units;
      at += unit.bytes;
    }
    // The line end: two bytes, one character.
    if (remaining == 0) return position;
    if (remaining == 1) return roundUp ? position + 1 : position;
    remaining -= 2;
    position += 1;
  }
  return position;
}

ViewRange ViewRangeOf(const std::vector<std::string>& lines, std::size_t byteOffset,
                      std::size_t length) {
  ViewRange range;
  range.Start = ViewPosition(lines, byteOffset);
  range.End = length == 0 ? range.Start : ViewPosition(lines, byteOffset + length, true);
  return range;
}

}  // namespace mizutori
