#pragma once
// What the search tests share besides the temporary tree.

#include <cstddef>
#include <string>
#include <string_view>

#include "tests/support/temptree.h"

namespace mizutori::test {

// Descriptors this process holds open.
int OpenDescriptors();

// `piece` repeated `times` times.
std::string Repeat(std::string_view piece, std::size_t times);

}  // namespace mizutori::test
