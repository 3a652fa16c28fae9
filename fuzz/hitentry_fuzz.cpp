// Entry texts: an entry made for a path without spaces, whose number part
// fits in the 255 bytes, parses back to that path and line; any other text
// parses or is refused with the one error, and never does more.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/excerpt/excerpt.h"
#include "core/search/searchrun.h"
#include "core/text/shorttext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int number = input.ConsumeIntegral<int>();
  const auto line = input.ConsumeIntegralInRange<unsigned>(
      0, static_cast<unsigned>(std::numeric_limits<std::int32_t>::max()));
  std::string path = input.ConsumeRandomLengthString(300);
  const std::string text = input.ConsumeRemainingBytesAsString();

  // Arbitrary bytes as an entry: a location or the not-an-integer error.
  try {
    (void)mizutori::ParseHitEntry(text);
  } catch (const std::runtime_error&) {
  }

  for (char& c : path) {
    if (c == ' ') c = '_';
  }
  const mizutori::HitRecord hit = mizutori::MakeHitEntry(number, path, line, text);
  const std::string head =
      std::to_string(number) + ": " + path + ": Line" + std::to_string(line) + ":";
  if (head.size() > mizutori::kShortTextMax) return 0;  // cut before the line number ends
  const mizutori::HitLocation back = mizutori::ParseHitEntry(hit.Entry);
  if (back.Path != path || back.Line != static_cast<std::int32_t>(line)) std::abort();
  return 0;
}
