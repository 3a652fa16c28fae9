#include "core/geometry/arrangement.h"

namespace mizutori {

std::size_t CountArrangeable(const std::vector<bool>& arrangeable) {
  std::size_t n = 0;
  for (bool a : arrangeable)
    if (a) ++n;
  return n;
}

std::vector<WindowPlace> Arrange(Arrangement how, int screenWidth, int screenHeight,
                                 const std::vector<bool>& arrangeable) {
  std::vector<WindowPlace> places;
  const int n = static_cast<int>(CountArrangeable(arrangeable));
  if (n == 0) return places;
  places.reserve(static_cast<std::size_t>(n));

  int x = 0;
  int y = 0;
  int next = 0;  // top or left of the next tile
  const int tileHeight = screenHeight / n;
  const int tileWidth = screenWidth / n;
  for (std::size_t i = 0; i < arrangeable.size(); ++i) {
    if (!arrangeable[i]) continue;
    WindowPlace place;
    place.Index = i;
    switch (how) {
      case Arrangement::kCascade:
        // x and y move together, so the offset wraps at the smaller of the
        // two limits.
        if (x >= screenWidth - 30 || y >= screenHeight - 30) x = y = 0;
        place.Left = x;
        place.Top = y;
        place.Width = screenWidth / 2;
        place.Height = screenHeight / 2;
        x += 30;
        y += 30;
        break;
      case Arrangement::kTileVertical:
        // The rows left over by the division stay uncovered at the bottom.
        place.Left = 0;
        place.Top = next;
        place.Width = screenWidth;
        place.Height = tileHeight;
        next += tileHeight;
        break;
      case Arrangement::kTileHorizontal:
        // The columns left over stay uncovered at the right.
        place.Left = next;
        place.Top = 0;
        place.Width = tileWidth;
        place.Height = screenHeight;
        next += tileWidth;
        break;
    }
    places.push_back(place);
  }
  return places;
}

}  // namespace mizutori
