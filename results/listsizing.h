#pragma once
// How big the results list is made: as big as its contents, but never
// smaller than the window's client area less one pixel. All values are
// 16-bit signed, so a total height of 32768 or more counts as negative and
// the list then takes the client area's height.

#include <cstdint>

namespace mizutori {

struct ListExtent {
  std::int16_t Width;
  std::int16_t Height;
};

// One side of the list: the client side less one when it is larger than the
// contents, else the contents less one (16-bit arithmetic).
constexpr std::int16_t ListSide(std::int16_t client, std::int16_t contents) {
  return static_cast<std::int16_t>((client > contents ? client : contents) - 1);
}

constexpr ListExtent SizeList(std::int16_t clientWidth, std::int16_t clientHeight,
                              std::int16_t maxHitWidth, std::int16_t totalHitHeight) {
  return {ListSide(clientWidth, maxHitWidth), ListSide(clientHeight, totalHitHeight)};
}

// Contents smaller than the window: one pixel short of the client area.
static_assert(ListSide(400, 120) == 399);
// Contents exactly as large as the window count as not fitting.
static_assert(ListSide(400, 400) == 399);
// Contents larger: the list takes their size and the window scrolls.
static_assert(ListSide(400, 900) == 899);
// A total of 32768 or more wraps negative: back to the client area.
static_assert(ListSide(300, static_cast<std::int16_t>(-32768)) == 299);

}  // namespace mizutori
