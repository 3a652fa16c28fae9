#pragma once
// How big the results list is made: as big as its contents, but never
// smaller than the part of the window it is seen through less one pixel.
// All values are 16-bit signed, so a total height of 32768 or more counts
// as negative and the list then takes the visible height.

#include <cstdint>

namespace mizutori {

struct ListExtent {
  std::int16_t Width;
  std::int16_t Height;
  friend constexpr bool operator==(const ListExtent&, const ListExtent&) = default;
};

// One side of the list: the visible side less one when it is larger than
// the contents, else the contents less one (16-bit arithmetic).
constexpr std::int16_t ListSide(std::int16_t visible, std::int16_t contents) {
  return static_cast<std::int16_t>((visible > contents ? visible : contents) - 1);
}

// `client` is the window's client area, `bar` the thickness of a scroll
// bar. The window shows a scroll bar along an edge only where the list
// reaches beyond what is visible, and such a bar takes its room from the
// other direction: a list that needs a bar across the bottom is measured
// against the height left above it, and one that needs a bar at the side
// against the width left beside it. A bar in one direction can call for one
// in the other, so the test is repeated until it settles.
constexpr ListExtent SizeList(ListExtent client, std::int16_t bar, std::int16_t maxHitWidth,
                              std::int16_t totalHitHeight) {
  bool across = false;  // a bar along the bottom edge
  bool down = false;    // a bar along the right edge
  ListExtent list{};
  for (int round = 0; round < 3; ++round) {
    const auto width = static_cast<std::int16_t>(client.Width - (down ? bar : 0));
    const auto height = static_cast<std::int16_t>(client.Height - (across ? bar : 0));
    list = {ListSide(width, maxHitWidth), ListSide(height, totalHitHeight)};
    across = list.Width > width;
    down = list.Height > height;
  }
  return list;
}

// Contents smaller than the window: one pixel short of the client area.
static_assert(ListSide(400, 120) == 399);
// Contents exactly as large as the window still fit, one pixel short.
static_assert(ListSide(400, 400) == 399);
// Contents larger: the list takes their size and the window scrolls.
static_assert(ListSide(400, 900) == 899);
// A total of 32768 or more wraps negative: back to the visible height.
static_assert(ListSide(300, static_cast<std::int16_t>(-32768)) == 299);

}  // namespace mizutori
