#pragma once
// Where the arrangement buttons put the browse windows. Only windows that
// are visible and not minimized take part; the others are neither counted
// nor moved. All values are outer window geometry in screen pixels.

#include <cstddef>
#include <vector>

namespace mizutori {

enum class Arrangement {
  kCascade,         // 30-pixel steps from the top-left corner, half-screen windows
  kTileVertical,    // one below the other, full screen width
  kTileHorizontal,  // side by side, full screen height
};

struct WindowPlace {
  std::size_t Index = 0;  // position in the list of browse windows
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

// The new places of the arrangeable windows among `arrangeable` (one flag per
// browse window, in creation order), in the order in which they are placed
// and brought to the front: the last one ends in front.
std::vector<WindowPlace> Arrange(Arrangement how, int screenWidth, int screenHeight,
                                 const std::vector<bool>& arrangeable);

// How many of the windows are arrangeable.
std::size_t CountArrangeable(const std::vector<bool>& arrangeable);

}  // namespace mizutori
