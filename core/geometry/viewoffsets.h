#pragma once
// A browse window counts its selection in bytes of the file's text, the view
// in characters. The view shows each loaded line as its display text (UTF-8,
// else EUC-JP or code page 932 as the hit line is: ExcerptLineEncoding) and
// ends every line with one line break; here a byte offset becomes the view's
// character position: a character is as many bytes as it stands for, a line
// end two bytes and one character.

#include <cstddef>
#include <string>
#include <vector>

#include "core/text/displaytext.h"

namespace mizutori {

// The position, in UTF-16 code units of the view, of the byte at
// `byteOffset` of the loaded text (the lines, each followed by CR LF, around
// a hit line shown in `hitLine`). An
// offset inside a character or a line end maps to the character's start, or
// with `roundUp` to the position after it. Offsets past the end map to the
// end of the view.
std::size_t ViewPosition(const std::vector<std::string>& lines, std::size_t byteOffset,
                         bool roundUp = false, LineEncoding hitLine = LineEncoding::kCp932);

struct ViewRange {
  std::size_t Start = 0;
  std::size_t End = 0;
};

// The view's range for `length` bytes from `byteOffset`: every character
// that a byte of the range touches lies inside it.
ViewRange ViewRangeOf(const std::vector<std::string>& lines, std::size_t byteOffset,
                      std::size_t length, LineEncoding hitLine = LineEncoding::kCp932);

}  // namespace mizutori
