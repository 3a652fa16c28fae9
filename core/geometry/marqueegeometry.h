#pragma once
// The arithmetic of the scrolling-text panel, apart from any drawing: where
// the lines lie in the off-screen image, which part of it the view shows and
// how the offset moves tick by tick. Every value is a 16-bit signed pixel
// coordinate, like the panel's own fields, and wraps on overflow.

#include <cstdint>

namespace mizutori {

// Horizontal placement of every line of a marquee.
enum TJustification : std::uint8_t { tjCenter = 0, tjLeft = 1, tjRight = 2 };

// left, top, right, bottom; right and bottom lie just outside the rectangle.
struct Rect16 {
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
  friend constexpr bool operator==(const Rect16&, const Rect16&) = default;
};

// Cuts a value to 16 bits the way the panel's arithmetic does (modulo 65536).
constexpr std::int16_t Wrap16(long value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// Distance between the tops of two lines: the character height plus the
// internal leading, so that lines stand wider apart than the font's own
// spacing.
constexpr std::int16_t MarqueeLineHeight(int charHeight, int internalLeading) {
  return Wrap16(charHeight + internalLeading);
}

// The whole image: a blank band one control high, the lines, another band.
constexpr Rect16 MarqueeImageRect(int width, int height, int lineCount, int lineHeight) {
  return {0, 0, Wrap16(width), Wrap16(static_cast<long>(lineCount) * lineHeight + 2L * height)};
}

// The part of the control the text moves through. Right and bottom take the
// bevel off twice, so the band is narrower on the right than on the left.
constexpr Rect16 MarqueeViewRect(int width, int height, int bevelWidth) {
  return {Wrap16(bevelWidth), Wrap16(bevelWidth), Wrap16(width - 2L * bevelWidth),
          Wrap16(height - 2L * bevelWidth)};
}

// Image row of the top of line `index` (counting from 0).
constexpr std::int16_t MarqueeLineTop(int height, int index, int lineHeight) {
  return Wrap16(height + static_cast<long>(index) * lineHeight);
}

// Where a run starts: over the top band when moving up, over the bottom band
// (the image's height less one control height) when moving down.
constexpr std::int16_t MarqueeStartOffset(bool scrollDown, const Rect16& imageRect, int height) {
  return scrollDown ? Wrap16(imageRect.bottom - height) : std::int16_t{0};
}

// An upward run ends on the tick after its offset has passed this value.
constexpr std::int16_t MarqueeUpwardLimit(int lineCount, int lineHeight, int clientHeight) {
  return Wrap16(static_cast<long>(lineCount) * lineHeight + clientHeight - 2);
}

// Pixels the text moves on every tick.
inline constexpr std::int16_t kMarqueeStep = 2;

struct MarqueeMove {
  bool done = false;        // the run ends on this tick; offset is unchanged
  std::int16_t offset = 0;  // the offset after the tick
  friend constexpr bool operator==(const MarqueeMove&, const MarqueeMove&) = default;
};

// One tick of a run. The line count and client height are the current ones,
// so a list or a control changed during an upward run moves its end.
constexpr MarqueeMove MarqueeStepOffset(bool scrollDown, std::int16_t offset, int lineCount,
                                        int lineHeight, int clientHeight) {
  if (scrollDown) {
    if (offset < kMarqueeStep) return {true, offset};
    return {false, Wrap16(offset - kMarqueeStep)};
  }
  if (offset > MarqueeUpwardLimit(lineCount, lineHeight, clientHeight)) return {true, offset};
  return {false, Wrap16(offset + kMarqueeStep)};
}

// The block of the image that a paint copies to the control's corner (0, 0):
// it starts at image row `offset` and takes the view's right and bottom as
// its width and height.
struct MarqueeCopy {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t width = 0;
  std::int16_t height = 0;
  friend constexpr bool operator==(const MarqueeCopy&, const MarqueeCopy&) = default;
};

constexpr MarqueeCopy MarqueeCopySource(std::int16_t offset, const Rect16& viewRect) {
  return {0, offset, viewRect.right, viewRect.bottom};
}

}  // namespace mizutori
