// The kernel for any processor: the masks built eight bytes at a time in
// 64-bit words, with no vector instructions of its own (where the baseline
// instruction set has vector registers, the compiler may take the word loops
// of a chunk two words a step).
//
// A byte that equals a given value is a zero byte of the word XORed with that
// value repeated. ZeroBytes marks exactly those with their high bit; NotByte
// marks the others, which spares a complement where the tests are ANDed. A
// plain chunk, the common one, is looked at in one pass that tells it holds
// no candidate and no 0x1A and counts its line ends; the exact masks are
// built only for the other chunks.

#include <cstring>

#include "core/scan/kernels/scankernel.h"
#include "core/text/casefold.h"
#include "core/text/linereader.h"
#include "core/text/shorttext.h"

namespace mizutori::scan {
namespace portable {
#define MIZUTORI_SCAN_TARGET

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

constexpr std::uint64_t Repeat(unsigned char b) { return kOnes * b; }

// Before a loop over the words of a chunk whose steps are alike and only
// add up: kept a loop, it is one the compiler may take several words a step;
// unrolled early, it leaves the words one at a time.
#define MIZUTORI_WORD_LOOP _Pragma("GCC unroll 1")

// Eight bytes from p, p[0] in the lowest byte whatever the byte order.
inline std::uint64_t Word(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap64(w);
#endif
  return w;
}

// The high bit of every byte of w that is zero, and of no other: no carry
// crosses a byte, since no byte sum exceeds 0xFF.
inline std::uint64_t ZeroBytes(std::uint64_t w) { return ~(((w & kLow7) + kLow7) | w | kLow7); }

// In the high bits, exactly: the bytes of w other than v, for a value v
// below 0x80, with wl = w & kLow7 (only the low seven bits of each byte take
// part in the sum, so no carry crosses a byte; a byte with its high bit set
// is not v); the other bits are noise.
inline std::uint64_t NotByte(std::uint64_t w, std::uint64_t wl, std::uint64_t v) {
  return ((wl ^ v) + kLow7) | w;
}

// The high bits of the eight bytes as bits 0..7: each lands on its own
// place in the top byte of the product, and no two products overlap.
inline std::uint64_t Pack(std::uint64_t high) {
  return ((high >> 7) * 0x0102040810204080ULL) >> 56;
}

class ChunkMasks {
 public:
  explicit ChunkMasks(const Needles& needles) : exact_(needles.exact) {
    for (int f = 0; f < needles.count; ++f) {
      const Needle& needle = needles.form[f];
      if (!needle.searchable) continue;
      Form& form = forms_[count_++];
      form.firstOr = Repeat(needle.firstOr);
      form.firstVal = Repeat(needle.firstVal);
      form.lastOr = Repeat(needle.lastOr);
      form.lastVal = Repeat(needle.lastVal);
      form.tail = needle.length == 0 ? 0 : needle.length - 1;
    }
  }

  std::uint64_t Starts(const unsigned char* p) const {
    std::uint64_t starts = 0;
    for (std::ptrdiff_t k = 0; k < 8; ++k) {
      const std::uint64_t prev = Word(p + 8 * k - 1);
      const std::uint64_t cur = Word(p + 8 * k);
      const std::uint64_t start =
          ZeroBytes(prev ^ kLf) | (ZeroBytes(prev ^ kCr) & ~ZeroBytes(cur ^ kLf));
      starts |= Pack(start) << (8 * k);
    }
    return starts;
  }

  std::uint64_t Ends(const unsigned char* p) const {
    std::uint64_t ends = 0;
    for (std::ptrdiff_t k = 0; k < 8; ++k) ends |= Pack(EndBytes(p + 8 * k)) << (8 * k);
    return ends;
  }

  // The line ends of the chunk. Byte i is taken with byte i + 1: either an
  // LF after it or a CR at it makes an end, of one byte or the other, and
  // never two (a CR before an LF is not one). So the pairs count the LFs of
  // bytes 1..64 with the lone CRs of 0..63; bytes 0 and 64 set that right.
  // The bytes that are neither are summed in byte lanes: at most 8 a lane,
  // 64 in all, so one product adds the lanes up.
  unsigned EndCount(const unsigned char* p) const {
    std::uint64_t lanes = 0;
    MIZUTORI_WORD_LOOP
    for (std::ptrdiff_t k = 0; k < 8; ++k) {
      const unsigned char* q = p + 8 * k;
      const std::uint64_t w = Word(q);
      lanes += (NotEnd(w, w & kLow7, Word(q + 1)) >> 7) & kOnes;
    }
    return 64 - static_cast<unsigned>((lanes * kOnes) >> 56) + (p[0] == '\n') - (p[64] == '\n');
  }

  // The wide kernels' other way to count; this one has a single way.
  unsigned EndCountOfBits(const unsigned char* p) const { return EndCount(p); }

  // False only when the chunk holds neither a 0x1A nor a candidate.
  bool Any(const unsigned char* p) const {
    switch (count_ * 2 + (exact_ ? 1 : 0)) {
      case 2:
        return AnyOf<false, 1>(p);
      case 3:
        return AnyOf<true, 1>(p);
      case 4:
        return AnyOf<false, 2>(p);
      case 5:
        return AnyOf<true, 2>(p);
      case 6:
        return AnyOf<false, 3>(p);
      case 7:
        return AnyOf<true, 3>(p);
      default:
        return AnyOf<true, 0>(p);
    }
  }

  std::uint64_t Finds(const unsigned char* p, std::uint64_t& stops) const {
    std::uint64_t candidates = 0;
    stops = 0;
    for (std::ptrdiff_t k = 0; k < 8; ++k) {
      const std::uint64_t w = Word(p + 8 * k);
      stops |= Pack(ZeroBytes(w ^ kEot)) << (8 * k);
      std::uint64_t found = 0;
      for (int f = 0; f < count_; ++f) {
        const Form& form = forms_[f];
        const std::uint64_t end = Word(p + 8 * k + form.tail);
        found |= ZeroBytes((w | form.firstOr) ^ form.firstVal) &
                 ZeroBytes((end | form.lastOr) ^ form.lastVal);
      }
      candidates |= Pack(found) << (8 * k);
    }
    return candidates;
  }

  std::ptrdiff_t SkipPlain(const unsigned char* data, std::ptrdiff_t chunk,
                           std::ptrdiff_t lastWhole, unsigned& ends) const {
    switch (count_ * 2 + (exact_ ? 1 : 0)) {
      case 2:
        return SkipPlainOf<false, 1>(data, chunk, lastWhole, ends);
      case 3:
        return SkipPlainOf<true, 1>(data, chunk, lastWhole, ends);
      case 4:
        return SkipPlainOf<false, 2>(data, chunk, lastWhole, ends);
      case 5:
        return SkipPlainOf<true, 2>(data, chunk, lastWhole, ends);
      case 6:
        return SkipPlainOf<false, 3>(data, chunk, lastWhole, ends);
      case 7:
        return SkipPlainOf<true, 3>(data, chunk, lastWhole, ends);
      default:
        return SkipPlainOf<true, 0>(data, chunk, lastWhole, ends);
    }
  }

 private:
  static constexpr std::uint64_t kLf = Repeat('\n');
  static constexpr std::uint64_t kCr = Repeat('\r');
  static constexpr std::uint64_t kEot = Repeat(kEndOfText);

  struct Form {
    std::uint64_t firstOr, firstVal, lastOr, lastVal;
    std::size_t tail;
  };

  // The high bit of each of the eight bytes at p after which a line begins.
  static std::uint64_t EndBytes(const unsigned char* p) {
    const std::uint64_t cur = Word(p);
    const std::uint64_t next = Word(p + 1);
    return ZeroBytes(cur ^ kLf) | (ZeroBytes(cur ^ kCr) & ~ZeroBytes(next ^ kLf));
  }

  // In the high bits: the bytes of the word w at q (wl: w & kLow7) that are
  // not a line end taken with the byte after it, the first byte of the word
  // n at q + 1 (see EndCount): not a CR, and no LF after.
  static std::uint64_t NotEnd(std::uint64_t w, std::uint64_t wl, std::uint64_t n) {
    return NotByte(n, n & kLow7, kLf) & NotByte(w, wl, kCr);
  }

  // In the high bits, exactly: the bytes of the eight bytes w at q where a
  // form does not lie. A byte is one where both ends compare equal, that is
  // where the two differences ORed together are zero. kExact: no letter to
  // fold at either end, so no bits to set first.
  template <bool kExact>
  static std::uint64_t NotFound(const Form& form, std::uint64_t w, const unsigned char* q) {
    const std::uint64_t end = Word(q + form.tail);
    const std::uint64_t diff = ((kExact ? w : w | form.firstOr) ^ form.firstVal) |
                               ((kExact ? end : end | form.lastOr) ^ form.lastVal);
    return ((diff & kLow7) + kLow7) | diff;
  }

  // In the high bits: the bytes of w that are neither a 0x1A nor where a
  // form lies.
  template <bool kExact, int kForms>
  std::uint64_t Plain(std::uint64_t w, std::uint64_t wl, const unsigned char* q) const {
    std::uint64_t plain = NotByte(w, wl, kEot);
    if constexpr (kForms > 0) plain &= NotFound<kExact>(forms_[0], w, q);
    if constexpr (kForms > 1) plain &= NotFound<kExact>(forms_[1], w, q);
    if constexpr (kForms > 2) plain &= NotFound<kExact>(forms_[2], w, q);
    return plain;
  }

  // kForms: the number of forms that can be found.
  template <bool kExact, int kForms>
  bool AnyOf(const unsigned char* p) const {
    std::uint64_t plain = kHigh;
    MIZUTORI_WORD_LOOP
    for (std::ptrdiff_t k = 0; k < 8; ++k) {
      const unsigned char* q = p + 8 * k;
      const std::uint64_t w = Word(q);
      plain &= Plain<kExact, kForms>(w, w & kLow7, q);
    }
    return (plain & kHigh) != kHigh;
  }

  // Any and EndCount in one pass over the kChunks chunks at p, each word
  // loaded once for both: false when Any is for any of them; else adds the
  // bytes that are not line ends (taken with the byte after, as in EndCount)
  // to `lanes`, 8 at most a lane for each chunk.
  template <bool kExact, int kForms, std::ptrdiff_t kChunks>
  bool PlainChunks(const unsigned char* p, std::uint64_t& lanes) const {
    std::uint64_t plain = kHigh;
    std::uint64_t notEnds = 0;
    MIZUTORI_WORD_LOOP
    for (std::ptrdiff_t k = 0; k < 8 * kChunks; ++k) {
      const unsigned char* q = p + 8 * k;
      const std::uint64_t w = Word(q);
      const std::uint64_t wl = w & kLow7;
      plain &= Plain<kExact, kForms>(w, wl, q);
      notEnds += (NotEnd(w, wl, Word(q + 1)) >> 7) & kOnes;
    }
    lanes += notEnds;
    return (plain & kHigh) == kHigh;
  }

  // One chunk, then two a turn while both are plain, then one at a time:
  // where candidates are dense, the look stops after one chunk. Each
  // chunk's count of ends is off by (p[0] is LF) - (p[64] is LF); over a run
  // of chunks those add up to the terms of its first and its last.
  template <bool kExact, int kForms>
  std::ptrdiff_t SkipPlainOf(const unsigned char* data, std::ptrdiff_t chunk,
                             std::ptrdiff_t lastWhole, unsigned& ends) const {
    const std::ptrdiff_t first = chunk;
    unsigned notEnds = 0;
    std::uint64_t lanes = 0;
    if (chunk > lastWhole || !PlainChunks<kExact, kForms, 1>(data + chunk, lanes)) return chunk;
    // 8 at most a lane, 64 in all: the top byte of the product holds the
    // sum (and 128 for two chunks).
    notEnds += static_cast<unsigned>((lanes * kOnes) >> 56);
    chunk += 64;
    while (chunk + 64 <= lastWhole) {
      lanes = 0;
      if (!PlainChunks<kExact, kForms, 2>(data + chunk, lanes)) break;
      notEnds += static_cast<unsigned>((lanes * kOnes) >> 56);
      chunk += 128;
    }
    for (; chunk <= lastWhole; chunk += 64) {
      lanes = 0;
      if (!PlainChunks<kExact, kForms, 1>(data + chunk, lanes)) break;
      notEnds += static_cast<unsigned>((lanes * kOnes) >> 56);
    }
    ends += static_cast<unsigned>(chunk - first) - notEnds + (data[first] == '\n') -
            (data[chunk] == '\n');
    return chunk;
  }

  Form forms_[Needles::kMax];  // the first count_ are set
  int count_ = 0;              // the forms that can be found
  bool exact_;                 // no letter to fold at either end of any form
};

#include "core/scan/kernels/scankernel.inc"

#undef MIZUTORI_WORD_LOOP
#undef MIZUTORI_SCAN_TARGET
}  // namespace portable

const Kernel* PortableKernel() { return &portable::kKernel; }

}  // namespace mizutori::scan
