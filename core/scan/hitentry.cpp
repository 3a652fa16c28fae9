/*
 * Formats a hit into one capped text and marks where the path ends in it.
 */
#include "core/scan/hitentry.h"

#include <string>

#include "core/text/shorttext.h"

namespace mizutori {

HitRecord MakeHitEntry(int number, const std::string& path, unsigned line, std::string_view text) {
  const std::string numberText = std::to_string(number);
  const std::string lineText = std::to_string(line);
  HitRecord hit;
  hit.Entry = ShortConcat({numberText, ": ", path, ": ", "Line", lineText, ": ", text});
  const std::size_t pathEnd = numberText.size() + 2 + path.size();
  // The cut can fall inside the path: number 7 and a 300-byte path give 303, held to the 255 bytes
  // of `Entry`.
  hit.PathEnd = pathEnd < hit.Entry.size() ? pathEnd : hit.Entry.size();
  hit.Path = path;
  hit.Line = line;
  hit.Number = number;
  return hit;
}

}  // namespace mizutori
