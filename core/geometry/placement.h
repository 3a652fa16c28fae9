#pragma once
// Centring one window over another (or over the screen), with outer sizes
// and division truncating toward zero, so a larger inner window gets a
// negative offset and overlaps both edges equally.

namespace mizutori {

constexpr int CentredStart(int outerStart, int outerSize, int innerSize) {
  return (outerSize - innerSize) / 2 + outerStart;
}

static_assert(CentredStart(0, 1024, 424) == 300);
static_assert(CentredStart(100, 400, 200) == 200);
// Larger inner window: truncation toward zero, not toward minus infinity.
static_assert(CentredStart(100, 400, 401) == 100);
static_assert(CentredStart(100, 400, 403) == 99);

}  // namespace mizutori
