/*
 * Builds byte strings cut at kShortTextMax; ShortConcat joins through ShortConcatInto.
 */
#include "core/text/shorttext.h"

namespace mizutori {

std::string ShortText(std::string_view text) { return std::string(text.substr(0, kShortTextMax)); }

std::string ShortConcat(std::initializer_list<std::string_view> pieces) {
  std::string out;
  ShortConcatInto(out, pieces);
  return out;
}

std::string_view ShortConcatInto(std::string& out, std::initializer_list<std::string_view> pieces) {
  // No piece may view `out`, whose text is dropped here.
  out.clear();
  out.reserve(kShortTextMax);
  for (std::string_view piece : pieces) {
    // Cannot wrap below zero: after 250 bytes, a 10-byte piece adds only 5.
    const std::size_t room = kShortTextMax - out.size();
    if (room == 0) break;
    out.append(piece.substr(0, room));
  }
  return out;
}

}  // namespace mizutori
