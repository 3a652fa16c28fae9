/*
 * Counts the process's open descriptors through /proc and builds repeated strings.
 */
#include "tests/core/run/fixture.h"

#include <filesystem>

namespace mizutori::test {

int OpenDescriptors() {
  int count = 0;
  // The listing holds a descriptor itself while it runs, so compare two counts.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.append(piece);
  return out;
}

}  // namespace mizutori::test
