// The wide kernel for aarch64: Advanced SIMD, 16 bytes at a time, which
// every aarch64 processor has.

#include "core/scan/kernels/scankernel.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstring>

#include "core/text/casefold.h"
#include "core/text/linereader.h"
#include "core/text/shorttext.h"

namespace mizutori::scan {
namespace neon {
#define MIZUTORI_SCAN_TARGET

struct Vec {
  static constexpr int kBytes = 16;
  using Reg = uint8x16_t;
  static Reg Set1(unsigned char b) { return vdupq_n_u8(b); }
  static Reg Load(const unsigned char* p) { return vld1q_u8(p); }
  static Reg Or(Reg a, Reg b) { return vorrq_u8(a, b); }
  static Reg Eq(Reg a, Reg b) { return vceqq_u8(a, b); }
  static Reg MaskOr(Reg a, Reg b) { return vorrq_u8(a, b); }
  static Reg MaskAnd(Reg a, Reg b) { return vandq_u8(a, b); }
  static Reg MaskAndNot(Reg a, Reg b) { return vbicq_u8(b, a); }
  // There is no byte mask move: each byte keeps its own bit of eight, and
  // each half adds its eight up.
  static std::uint64_t Bits(Reg m) {
    static constexpr std::uint8_t kBit[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                              1, 2, 4, 8, 16, 32, 64, 128};
    const Reg bits = vandq_u8(m, vld1q_u8(kBit));
    return static_cast<std::uint64_t>(vaddv_u8(vget_low_u8(bits))) |
           static_cast<std::uint64_t>(vaddv_u8(vget_high_u8(bits))) << 8;
  }
  static unsigned CountOf(Reg m) { return vaddvq_u8(vshrq_n_u8(m, 7)); }
};

#include "core/scan/kernels/scanmasks.inc"
// After the masks it uses:
#include "core/scan/kernels/scankernel.inc"

#undef MIZUTORI_SCAN_TARGET
}  // namespace neon

const Kernel* NeonKernel() { return &neon::kKernel; }

}  // namespace mizutori::scan

#else

namespace mizutori::scan {

const Kernel* NeonKernel() { return nullptr; }

}  // namespace mizutori::scan

#endif
