#pragma once
// Texts the program shows (entries, the status line, messages) are byte
// strings of at most 255 bytes; anything longer is cut after its 255th byte,
// even inside a double-byte character.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace mizutori {

inline constexpr std::size_t kShortTextMax = 255;

// Returns the first 255 bytes of `text` (all of it when shorter).
std::string ShortText(std::string_view text);

// Joins the pieces in order and cuts the result after its 255th byte.
std::string ShortConcat(std::initializer_list<std::string_view> pieces);
// The same, made in `out` (which keeps its memory from one text to the
// next, for texts made for every file); returns `out`'s text.
std::string_view ShortConcatInto(std::string& out, std::initializer_list<std::string_view> pieces);

}  // namespace mizutori
