// The kernel for any processor: the masks built one byte at a time.

#include <cstring>

#include "common/casefold.h"
#include "common/linereader.h"
#include "common/shorttext.h"
#include "search/scankernel.h"

namespace mizutori::scan {
namespace portable {
#define MIZUTORI_SCAN_TARGET

// Describes the 64 bytes at p as masks in which bit i stands for p[i]. Starts also reads p[-1],
// Ends p[64] and Finds up to p[63 + tail], so those bytes must be readable.
class ChunkMasks {
 public:
  explicit ChunkMasks(const Needle& needle) : needle_(needle) {}

  std::uint64_t Starts(const unsigned char* p) const {
    std::uint64_t starts = 0;
    for (int i = 0; i < 64; ++i) {
      // A CR before an LF starts no line: "a\r\nb" sets bit 3 only.
      const bool start = p[i - 1] == '\n' || (p[i - 1] == '\r' && p[i] != '\n');
      starts |= static_cast<std::uint64_t>(start) << i;
    }
    return starts;
  }

  std::uint64_t Ends(const unsigned char* p) const {
    std::uint64_t ends = 0;
    for (int i = 0; i < 64; ++i) {
      // Here the same bytes set bit 2, the LF; a lone CR marks itself.
      const bool end = p[i] == '\n' || (p[i] == '\r' && p[i + 1] != '\n');
      ends |= static_cast<std::uint64_t>(end) << i;
    }
    return ends;
  }

  std::uint64_t Finds(const unsigned char* p, std::uint64_t& stops) const {
    // Length 0 would wrap around when 1 is taken off.
    const std::size_t tail = needle_.length == 0 ? 0 : needle_.length - 1;
    std::uint64_t candidates = 0;
    stops = 0;
    for (int i = 0; i < 64; ++i) {
      stops |= static_cast<std::uint64_t>(p[i] == kEndOfText) << i;
      // Compares first and last byte only, so a candidate still needs a full comparison. With
      // firstOr 0x20 and firstVal 0x61, both 0x41 and 0x61 pass.
      const bool candidate = needle_.searchable && (p[i] | needle_.firstOr) == needle_.firstVal &&
                             (p[i + tail] | needle_.lastOr) == needle_.lastVal;
      candidates |= static_cast<std::uint64_t>(candidate) << i;
    }
    return candidates;
  }

 private:
  const Needle& needle_;
};

#include "search/scankernel.inc"

#undef MIZUTORI_SCAN_TARGET
}  // namespace portable

const Kernel* PortableKernel() { return &portable::kKernel; }

}  // namespace mizutori::scan
