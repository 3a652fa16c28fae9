#pragma once
// The interface between the block reader and the kernels that look at its
// regions 64 bytes at a time. A kernel is a pair of functions compiled for
// one instruction set; every kernel gives the same results.
//
// How the block scan works. A block is read behind the first bytes of the
// line that was still open at the end of the previous block (at most 255, all
// that can hold a hit or be shown), and the whole region is looked at 64
// bytes at a time through bit masks: the candidates (first and last byte of
// a form of the search text in place), the bytes 0x1A (the text ends at the first),
// and the line ends (an LF, a CR not followed by LF), whose count gives line
// numbers and the 65535th line. Only a chunk with a candidate gets a closer
// look, with the mask of the bytes that begin a line; only a candidate that
// compares equal gets per-line work.

#include <cstddef>
#include <cstdint>

#include "core/scan/filescan.h"
#include "core/scan/scanresult.h"

namespace mizutori::scan {

// The 65535th line is not searched: its first byte ends the scan.
inline constexpr unsigned kLineLimitStart = kMaxLines + 1;

// A line start no hit can be near.
inline constexpr std::ptrdiff_t kFarBack = -1024;

struct Needle {
  const unsigned char* bytes;  // folded to upper case when not case-sensitive
  std::size_t length;
  bool caseSensitive;
  bool searchable;  // false when no line can hold it
  // A byte b is a first (last) byte candidate when (b | or) == val.
  unsigned char firstOr, firstVal, lastOr, lastVal;
};

// The forms of the search text a line may hold: one, or up to three (its
// code page 932, UTF-8 and EUC-JP bytes), looked for in the same pass; a
// line holding any of them is a hit.
struct Needles {
  static constexpr int kMax = 3;
  Needle form[kMax];
  int count;             // 1 to kMax
  std::size_t shortest;  // the lengths of the shortest and the longest form
  std::size_t longest;
  bool exact;  // no form has a letter to fold at either end
};

struct Region {
  const unsigned char* data;  // data[-1] is readable: the byte before the region
  std::ptrdiff_t size;
  // 0 when the region begins a line, kFarBack when it goes on with a line
  // that began long before.
  std::ptrdiff_t firstLineStart;
};

// Where the scan of a region stands; a chunk is 64 bytes at `chunk`.
struct Cursor {
  std::ptrdiff_t chunk = 0;
  bool loaded = false;           // the masks below belong to `chunk`
  std::uint64_t starts = 0;      // line starts of the chunk
  std::uint64_t candidates = 0;  // candidates of the chunk not yet looked at
  std::uint64_t limitMask = ~0ULL;
  bool atLimit = false;  // the chunk holds the 65535th line start
  int lastBit = -1;      // the candidate bit returned last
  unsigned lines = 0;    // line starts before the chunk
  // Line starts need counting only up to a match: the region is the last of
  // its file and too short to hold the 65535th line start.
  bool countOnDemand = false;
  // The last line start before `openKnownAt` is `openStart`, or both lie
  // too far back to matter; so finding the start of a line that spans many
  // chunks looks at each byte at most once.
  std::ptrdiff_t openKnownAt = 0;
  std::ptrdiff_t openStart = 0;

  void Begin(const Region& region, unsigned linesBefore) {
    lines = linesBefore;
    openKnownAt = 0;
    openStart = region.firstLineStart;
  }
};

struct Match {
  std::ptrdiff_t at;
  std::ptrdiff_t lineStart;
  unsigned line;
  std::ptrdiff_t length;  // of the form found there
};

// kEndOfText: the text ends at match.at, a byte 0x1A; the region is to be
// taken as ending there.
enum class ScanStop { kEnd, kMatch, kLineLimit, kEndOfText };

// Every mask of one chunk, for the tests that hold the kernels against each
// other and against the line rule.
struct ChunkMaskSet {
  std::uint64_t starts, ends, finds, stops;
  unsigned endCount;
  unsigned endCountOfBits;  // the count as the loop over plain chunks may take it
  bool any;
};

struct Kernel {
  // Goes on to the next match of a line after `doneLine` with an occurrence
  // of a form wholly in the line's first 255 bytes.
  ScanStop (*next)(const Region&, const Needles&, unsigned doneLine, Cursor&, Match&);
  // Takes the candidates of the rest of the current chunk afresh after the
  // comparison mode changed.
  void (*refilter)(const Region&, const Needles&, Cursor&);
  // The masks of the 64 bytes at p (readable as for a chunk of a region).
  void (*masks)(const Needles&, const unsigned char* p, ChunkMaskSet&);
};

// Each kernel's pair; nullptr where this build has none. A new kernel is a
// file of its own that defines ChunkMasks and MIZUTORI_SCAN_TARGET for its
// instruction set in a namespace of its own, includes scankernel.inc there
// and hands out that namespace's kKernel; ScanKernel names it and the
// dispatch says when the processor runs it.
const Kernel* PortableKernel();
const Kernel* Sse2Kernel();
const Kernel* Avx2Kernel();
const Kernel* Avx512Kernel();
const Kernel* NeonKernel();

// The kernel for `kernel` (kAuto: the best this processor runs); nullptr
// when the processor cannot run it.
const Kernel* KernelFor(ScanKernel kernel);

}  // namespace mizutori::scan
