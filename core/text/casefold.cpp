/*
 * Searches a line by plain trial from the left, comparing pieces as long as the text either
 * exactly or through the folding comparison.
 */
#include "core/text/casefold.h"

#include <cstring>

namespace mizutori {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldByte(static_cast<unsigned char>(a[i])) != FoldByte(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::size_t FindInLine(std::string_view line, std::string_view text, bool caseSensitive) {
  if (text.size() > line.size()) return std::string_view::npos;
  // Cannot wrap, as a text longer than the line has already returned; a 5-byte line and a 2-byte
  // text give 3, the last start that fits.
  const std::size_t last = line.size() - text.size();
  for (std::size_t j = 0; j <= last; ++j) {
    const std::string_view piece = line.substr(j, text.size());
    if (caseSensitive ? piece == text : EqualsIgnoreCase(piece, text)) return j;
  }
  return std::string_view::npos;
}

}  // namespace mizutori
