#pragma once
// The search window's design sizes that its handlers keep to as well.

namespace mizutori::kensaku {

inline constexpr int kClientWidth = 424;
inline constexpr int kClientHeight = 378;
// The status line along the bottom edge, whatever the window's height.
inline constexpr int kPanelHeight = 29;
// The directory label: its width follows its text, its height stays.
inline constexpr int kLabel2Height = 20;

}  // namespace mizutori::kensaku
