#pragma once
// One entry of the results list and how its text is made.

#include <cstddef>
#include <string>
#include <string_view>

namespace mizutori {

// One entry of the results list. `Entry` is the text the list shows (at most
// 255 bytes, raw bytes: the path in the file system's encoding, the line as
// the file holds it, code page 932 or UTF-8). `Path` and `Line` are kept
// beside it so that a path with spaces, ": " or more than 255 bytes still
// leads back to its file and line.
struct HitRecord {
  std::string Entry;
  std::size_t PathEnd = 0;  // bytes of Entry up to the end of the path piece
  std::string Path;
  unsigned Line = 0;
  int Number = 0;
};

// The entry text: number, ": ", path, ": ", "Line", line number, ": ", line
// text; cut after its 255th byte.
HitRecord MakeHitEntry(int number, const std::string& path, unsigned line, std::string_view text);

}  // namespace mizutori
