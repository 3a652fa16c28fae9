#include "core/geometry/marqueegeometry.h"

namespace mizutori {
namespace {

// A 100 x 75 marquee with a bevel of 3 and three lines 16 pixels apart.
constexpr Rect16 kImage = MarqueeImageRect(100, 75, 3, 16);
static_assert(kImage == Rect16{0, 0, 100, 198}, "two bands of 75 around 48 rows of text");
static_assert(MarqueeViewRect(100, 75, 3) == Rect16{3, 3, 94, 69}, "the bevel comes off twice");
static_assert(MarqueeStartOffset(true, kImage, 75) == 123,
              "downward runs start over the lower band");
static_assert(MarqueeUpwardLimit(3, 16, 75) == 121, "48 + 75 - 2");
// The help window's scroller: 233 x 129, bevel 3.
static_assert(MarqueeViewRect(233, 129, 3) == Rect16{3, 3, 227, 123});
// Heights past 32767 wrap instead of growing.
static_assert(MarqueeImageRect(10, 10, 2000, 17).bottom == -31516);

}  // namespace
}  // namespace mizutori
