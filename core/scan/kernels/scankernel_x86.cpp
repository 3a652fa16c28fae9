// The wide kernels for x86 processors: one vector type per instruction set,
// the masks and the loop compiled for each with its own target attribute, so
// that one build runs on any x86-64 processor and uses what it has.

#include "core/scan/kernels/scankernel.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#include "core/text/casefold.h"
#include "core/text/linereader.h"
#include "core/text/shorttext.h"

namespace mizutori::scan {

// 16 bytes at a time; the masks are vectors, turned into bits last.
namespace sse2 {
#define MIZUTORI_SCAN_TARGET __attribute__((target("sse2")))

struct Vec {
  static constexpr int kBytes = 16;
  using Reg = __m128i;
  MIZUTORI_SCAN_TARGET static Reg Set1(unsigned char b) {
    return _mm_set1_epi8(static_cast<char>(b));
  }
  MIZUTORI_SCAN_TARGET static Reg Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  MIZUTORI_SCAN_TARGET static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
  MIZUTORI_SCAN_TARGET static Reg Eq(Reg a, Reg b) { return _mm_cmpeq_epi8(a, b); }
  MIZUTORI_SCAN_TARGET static Reg MaskOr(Reg a, Reg b) { return _mm_or_si128(a, b); }
  MIZUTORI_SCAN_TARGET static Reg MaskAnd(Reg a, Reg b) { return _mm_and_si128(a, b); }
  MIZUTORI_SCAN_TARGET static Reg MaskAndNot(Reg a, Reg b) { return _mm_andnot_si128(a, b); }
  MIZUTORI_SCAN_TARGET static std::uint64_t Bits(Reg m) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
  }
  // No bit count instruction: a set byte is 0xFF, minus one, and the sums
  // of absolute differences from zero add up each half's bytes.
  MIZUTORI_SCAN_TARGET static Reg Tally0() { return _mm_setzero_si128(); }
  MIZUTORI_SCAN_TARGET static Reg Tally(Reg t, Reg m) { return _mm_sub_epi8(t, m); }
  MIZUTORI_SCAN_TARGET static Reg AddUp(Reg s, Reg t) {
    return _mm_add_epi32(s, _mm_sad_epu8(t, _mm_setzero_si128()));
  }
  MIZUTORI_SCAN_TARGET static unsigned Total(Reg s) {
    return static_cast<unsigned>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
  }
};

#include "core/scan/kernels/scanmasks.inc"
// After the masks it uses:
#include "core/scan/kernels/scankernel.inc"

#undef MIZUTORI_SCAN_TARGET
}  // namespace sse2

// 32 bytes at a time, as SSE2 does 16.
namespace avx2 {
#define MIZUTORI_SCAN_TARGET __attribute__((target("avx2,bmi,popcnt")))

struct Vec {
  static constexpr int kBytes = 32;
  using Reg = __m256i;
  MIZUTORI_SCAN_TARGET static Reg Set1(unsigned char b) {
    return _mm256_set1_epi8(static_cast<char>(b));
  }
  MIZUTORI_SCAN_TARGET static Reg Load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  MIZUTORI_SCAN_TARGET static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
  MIZUTORI_SCAN_TARGET static Reg Eq(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
  MIZUTORI_SCAN_TARGET static Reg MaskOr(Reg a, Reg b) { return _mm256_or_si256(a, b); }
  MIZUTORI_SCAN_TARGET static Reg MaskAnd(Reg a, Reg b) { return _mm256_and_si256(a, b); }
  MIZUTORI_SCAN_TARGET static Reg MaskAndNot(Reg a, Reg b) { return _mm256_andnot_si256(a, b); }
  MIZUTORI_SCAN_TARGET static std::uint64_t Bits(Reg m) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(m)));
  }
};

#include "core/scan/kernels/scanmasks.inc"
// After the masks it uses:
#include "core/scan/kernels/scankernel.inc"

#undef MIZUTORI_SCAN_TARGET
}  // namespace avx2

// The whole chunk in one vector; comparisons give bit masks directly.
namespace avx512 {
#define MIZUTORI_SCAN_TARGET __attribute__((target("avx512f,avx512bw,popcnt,bmi,bmi2")))

struct Vec {
  static constexpr int kBytes = 64;
  using Reg = __m512i;
  MIZUTORI_SCAN_TARGET static Reg Set1(unsigned char b) {
    return _mm512_set1_epi8(static_cast<char>(b));
  }
  MIZUTORI_SCAN_TARGET static Reg Load(const unsigned char* p) { return _mm512_loadu_si512(p); }
  MIZUTORI_SCAN_TARGET static Reg Or(Reg a, Reg b) { return _mm512_or_si512(a, b); }
  MIZUTORI_SCAN_TARGET static std::uint64_t Eq(Reg a, Reg b) {
    return _mm512_cmpeq_epi8_mask(a, b);
  }
  MIZUTORI_SCAN_TARGET static std::uint64_t MaskOr(std::uint64_t a, std::uint64_t b) {
    return a | b;
  }
  MIZUTORI_SCAN_TARGET static std::uint64_t MaskAnd(std::uint64_t a, std::uint64_t b) {
    return a & b;
  }
  MIZUTORI_SCAN_TARGET static std::uint64_t MaskAndNot(std::uint64_t a, std::uint64_t b) {
    return ~a & b;
  }
  MIZUTORI_SCAN_TARGET static std::uint64_t Bits(std::uint64_t m) { return m; }
};

#include "core/scan/kernels/scanmasks.inc"
// After the masks it uses:
#include "core/scan/kernels/scankernel.inc"

#undef MIZUTORI_SCAN_TARGET
}  // namespace avx512

const Kernel* Sse2Kernel() { return &sse2::kKernel; }
const Kernel* Avx2Kernel() { return &avx2::kKernel; }
const Kernel* Avx512Kernel() { return &avx512::kKernel; }

}  // namespace mizutori::scan

#else

namespace mizutori::scan {

const Kernel* Sse2Kernel() { return nullptr; }
const Kernel* Avx2Kernel() { return nullptr; }
const Kernel* Avx512Kernel() { return nullptr; }

}  // namespace mizutori::scan

#endif
