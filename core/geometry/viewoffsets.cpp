/*
 * Spends the byte offset character by character while adding up view units; a range is two such
 * walks, its start rounded down and its end up.
 */
#include "core/geometry/viewoffsets.h"

#include "core/text/displaytext.h"

namespace mizutori {

std::size_t ViewPosition(const std::vector<std::string>& lines, std::size_t byteOffset,
                         bool roundUp, LineEncoding hitLine) {
  std::size_t position = 0;
  std::size_t remaining = byteOffset;
  for (const std::string& text : lines) {
    for (const DisplayChar& c : LineDisplayAs(text, ExcerptLineEncoding(text, hitLine)).Chars) {
      if (remaining == 0) return position;
      // With 2 bytes left at a 3-byte, one-unit character at position 5, the result is 5, or 6
      // rounded up.
      if (remaining < c.Bytes) return roundUp ? position + c.Units : position;
      remaining -= c.Bytes;
      position += c.Units;
    }
    // The line end: two bytes, one character.
    if (remaining == 0) return position;
    if (remaining == 1) return roundUp ? position + 1 : position;
    // At least 2 here, so the unsigned count cannot wrap.
    remaining -= 2;
    position += 1;
  }
  return position;
}

ViewRange ViewRangeOf(const std::vector<std::string>& lines, std::size_t byteOffset,
                      std::size_t length, LineEncoding hitLine) {
  ViewRange range;
  range.Start = ViewPosition(lines, byteOffset, false, hitLine);
  // Rounding up an empty range inside a character would select that character.
  range.End = length == 0 ? range.Start : ViewPosition(lines, byteOffset + length, true, hitLine);
  return range;
}

}  // namespace mizutori
