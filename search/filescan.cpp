#include "search/filescan.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/casefold.h"
#include "common/linereader.h"
#include "common/shorttext.h"
#include "common/textfile.h"
#include "search/messages.h"
#include "search/searchrun.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MIZUTORI_X86 1
#endif

namespace mizutori {

void ShowLineStatus(const SearchSession& session, SearchHost& host, unsigned line) {
  const std::string number = std::to_string(line);
  host.SetStatus(ShortConcat({msg::kSearching, session.CurrentPath, msg::kLine, number}));
}

ScanResult RecordHit(SearchSession& session, SearchHost& host, unsigned line,
                     std::string_view lineText) {
  session.HitCount = static_cast<std::int16_t>(session.HitCount + 1);
  if (session.HitCount > kMaxHits) return srTooManyHits;
  const HitRecord hit = MakeHitEntry(session.HitCount, session.CurrentPath, line, lineText);
  if (!host.AppendHit(hit)) return srAddFailed;
  // A width that cannot be measured leaves the list unsizable just as a
  // height does, so it ends the run the same way.
  const std::optional<std::int16_t> width = host.TextWidth(hit);
  if (!width) return srMeasureFailed;
  if (*width > session.MaxHitWidth) session.MaxHitWidth = *width;
  const std::optional<std::int16_t> height = host.TextHeight(hit);
  if (!height) return srMeasureFailed;
  session.TotalHitHeight = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(session.TotalHitHeight) + static_cast<std::uint16_t>(*height));
  return srDone;
}

namespace {

// How the block scan works. A block is read behind the first bytes of the
// line that was still open at the end of the previous block (at most 255, all
// that can hold a hit or be shown), and the whole region is looked at 64
// bytes at a time through bit masks: the candidates (first and last byte of
// the search text in place), the bytes 0x1A (the text ends at the first),
// and the line ends (an LF, a CR not followed by LF), whose count gives line
// numbers and the 65535th line. Only a chunk with a candidate gets a closer
// look, with the mask of the bytes that begin a line; only a candidate that
// compares equal gets per-line work.

// The 65535th line is not searched: its first byte ends the scan.
constexpr unsigned kLineLimitStart = kMaxLines + 1;

struct Needle {
  const unsigned char* bytes;  // folded to upper case when not case-sensitive
  std::size_t length;
  bool caseSensitive;
  bool searchable;  // false when no line can hold it
  // A byte b is a first (last) byte candidate when (b | or) == val.
  unsigned char firstOr, firstVal, lastOr, lastVal;
};

constexpr std::ptrdiff_t kFarBack = -1024;  // a line start no hit can be near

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
};

struct Match {
  std::ptrdiff_t at;
  std::ptrdiff_t lineStart;
  unsigned line;
};

// kEndOfText: the text ends at match.at, a byte 0x1A; the region is to be
// taken as ending there.
enum class ScanStop { kEnd, kMatch, kLineLimit, kEndOfText };

struct Kernel {
  // Goes on to the next match of a line after `doneLine` with its text's
  // occurrence wholly in the line's first 255 bytes.
  ScanStop (*next)(const Region&, const Needle&, unsigned doneLine, Cursor&, Match&);
  // Takes the candidates of the rest of the current chunk afresh after the
  // comparison mode changed.
  void (*refilter)(const Region&, const Needle&, Cursor&);
};

bool IsLineEnd(unsigned char b) { return b == '\r' || b == '\n'; }

// The start of the line that is open at `at`, when it began less than 256
// bytes before; kFarBack otherwise. The nearest line end byte before `at`
// ends the line before it (of a CR LF the LF is the nearer).
std::ptrdiff_t LineStartBefore(const Region& region, std::ptrdiff_t at) {
  const std::ptrdiff_t stop = at > 256 ? at - 256 : 0;
  for (std::ptrdiff_t i = at - 1; i >= stop; --i) {
    if (IsLineEnd(region.data[i])) return i + 1;
  }
  return stop == 0 ? region.firstLineStart : kFarBack;
}

// Each instruction set's ChunkMasks gives, for the 64 bytes at p: Starts,
// the bytes that begin a line; Ends, the bytes after which a line begins
// (an LF, a CR not followed by LF), cheaper to count; Finds, the candidates,
// and in `stops` the bytes 0x1A. p[-1] up to p[63 + length - 1] and p[64]
// are readable.

namespace portable {

class ChunkMasks {
 public:
  explicit ChunkMasks(const Needle& needle) : needle_(needle) {}

  std::uint64_t Starts(const unsigned char* p) const {
    std::uint64_t starts = 0;
    for (int i = 0; i < 64; ++i) {
      const bool start = p[i - 1] == '\n' || (p[i - 1] == '\r' && p[i] != '\n');
      starts |= static_cast<std::uint64_t>(start) << i;
    }
    return starts;
  }

  std::uint64_t Ends(const unsigned char* p) const {
    std::uint64_t ends = 0;
    for (int i = 0; i < 64; ++i) {
      const bool end = p[i] == '\n' || (p[i] == '\r' && p[i + 1] != '\n');
      ends |= static_cast<std::uint64_t>(end) << i;
    }
    return ends;
  }

  std::uint64_t Finds(const unsigned char* p, std::uint64_t& stops) const {
    const std::size_t tail = needle_.length == 0 ? 0 : needle_.length - 1;
    std::uint64_t candidates = 0;
    stops = 0;
    for (int i = 0; i < 64; ++i) {
      stops |= static_cast<std::uint64_t>(p[i] == kEndOfText) << i;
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

}  // namespace portable

#ifdef MIZUTORI_X86

namespace sse2 {

class ChunkMasks {
 public:
  explicit ChunkMasks(const Needle& needle)
      : firstOr_(_mm_set1_epi8(static_cast<char>(needle.firstOr))),
        firstVal_(_mm_set1_epi8(static_cast<char>(needle.firstVal))),
        lastOr_(_mm_set1_epi8(static_cast<char>(needle.lastOr))),
        lastVal_(_mm_set1_epi8(static_cast<char>(needle.lastVal))),
        tail_(needle.length == 0 ? 0 : needle.length - 1),
        searchable_(needle.searchable) {}

  std::uint64_t Starts(const unsigned char* p) const {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t starts = 0;
    for (int h = 0; h < 4; ++h) {
      const __m128i cur = Load(p + 16 * h);
      const __m128i prev = Load(p + 16 * h - 1);
      const __m128i start =
          _mm_or_si128(_mm_cmpeq_epi8(prev, lf),
                       _mm_andnot_si128(_mm_cmpeq_epi8(cur, lf), _mm_cmpeq_epi8(prev, cr)));
      starts |= Bits(start) << (16 * h);
    }
    return starts;
  }

  std::uint64_t Ends(const unsigned char* p) const {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t ends = 0;
    for (int h = 0; h < 4; ++h) {
      const __m128i cur = Load(p + 16 * h);
      const __m128i next = Load(p + 16 * h + 1);
      const __m128i end =
          _mm_or_si128(_mm_cmpeq_epi8(cur, lf),
                       _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(cur, cr)));
      ends |= Bits(end) << (16 * h);
    }
    return ends;
  }

  std::uint64_t Finds(const unsigned char* p, std::uint64_t& stops) const {
    const __m128i eot = _mm_set1_epi8(static_cast<char>(kEndOfText));
    std::uint64_t candidates = 0;
    stops = 0;
    for (int h = 0; h < 4; ++h) {
      const __m128i cur = Load(p + 16 * h);
      stops |= Bits(_mm_cmpeq_epi8(cur, eot)) << (16 * h);
      if (!searchable_) continue;
      const __m128i first = _mm_cmpeq_epi8(_mm_or_si128(cur, firstOr_), firstVal_);
      const __m128i last =
          _mm_cmpeq_epi8(_mm_or_si128(Load(p + 16 * h + tail_), lastOr_), lastVal_);
      candidates |= Bits(_mm_and_si128(first, last)) << (16 * h);
    }
    return candidates;
  }

 private:
  static __m128i Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static std::uint64_t Bits(__m128i v) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
  }

  __m128i firstOr_, firstVal_, lastOr_, lastVal_;
  std::ptrdiff_t tail_;
  bool searchable_;
};

#include "search/scankernel.inc"

}  // namespace sse2

#pragma GCC push_options
#pragma GCC target("avx2,popcnt,bmi")

namespace avx2 {

class ChunkMasks {
 public:
  explicit ChunkMasks(const Needle& needle)
      : firstOr_(_mm256_set1_epi8(static_cast<char>(needle.firstOr))),
        firstVal_(_mm256_set1_epi8(static_cast<char>(needle.firstVal))),
        lastOr_(_mm256_set1_epi8(static_cast<char>(needle.lastOr))),
        lastVal_(_mm256_set1_epi8(static_cast<char>(needle.lastVal))),
        tail_(needle.length == 0 ? 0 : needle.length - 1),
        searchable_(needle.searchable) {}

  std::uint64_t Starts(const unsigned char* p) const {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    std::uint64_t starts = 0;
    for (int h = 0; h < 2; ++h) {
      const __m256i cur = Load(p + 32 * h);
      const __m256i prev = Load(p + 32 * h - 1);
      const __m256i start = _mm256_or_si256(
          _mm256_cmpeq_epi8(prev, lf),
          _mm256_andnot_si256(_mm256_cmpeq_epi8(cur, lf), _mm256_cmpeq_epi8(prev, cr)));
      starts |= Bits(start) << (32 * h);
    }
    return starts;
  }

  std::uint64_t Ends(const unsigned char* p) const {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    std::uint64_t ends = 0;
    for (int h = 0; h < 2; ++h) {
      const __m256i cur = Load(p + 32 * h);
      const __m256i next = Load(p + 32 * h + 1);
      const __m256i end = _mm256_or_si256(
          _mm256_cmpeq_epi8(cur, lf),
          _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(cur, cr)));
      ends |= Bits(end) << (32 * h);
    }
    return ends;
  }

  std::uint64_t Finds(const unsigned char* p, std::uint64_t& stops) const {
    const __m256i eot = _mm256_set1_epi8(static_cast<char>(kEndOfText));
    std::uint64_t candidates = 0;
    stops = 0;
    for (int h = 0; h < 2; ++h) {
      const __m256i cur = Load(p + 32 * h);
      stops |= Bits(_mm256_cmpeq_epi8(cur, eot)) << (32 * h);
      if (!searchable_) continue;
      const __m256i first = _mm256_cmpeq_epi8(_mm256_or_si256(cur, firstOr_), firstVal_);
      const __m256i last =
          _mm256_cmpeq_epi8(_mm256_or_si256(Load(p + 32 * h + tail_), lastOr_), lastVal_);
      candidates |= Bits(_mm256_and_si256(first, last)) << (32 * h);
    }
    return candidates;
  }

 private:
  static __m256i Load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static std::uint64_t Bits(__m256i v) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(v)));
  }

  __m256i firstOr_, firstVal_, lastOr_, lastVal_;
  std::ptrdiff_t tail_;
  bool searchable_;
};

#include "search/scankernel.inc"

}  // namespace avx2

#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,popcnt,bmi,bmi2")

namespace avx512 {

class ChunkMasks {
 public:
  explicit ChunkMasks(const Needle& needle)
      : firstOr_(_mm512_set1_epi8(static_cast<char>(needle.firstOr))),
        firstVal_(_mm512_set1_epi8(static_cast<char>(needle.firstVal))),
        lastOr_(_mm512_set1_epi8(static_cast<char>(needle.lastOr))),
        lastVal_(_mm512_set1_epi8(static_cast<char>(needle.lastVal))),
        tail_(needle.length == 0 ? 0 : needle.length - 1),
        searchable_(needle.searchable),
        exact_(needle.firstOr == 0 && needle.lastOr == 0) {}

  std::uint64_t Starts(const unsigned char* p) const {
    const __m512i cur = _mm512_loadu_si512(p);
    const std::uint64_t lf = _mm512_cmpeq_epi8_mask(cur, _mm512_set1_epi8('\n'));
    const std::uint64_t cr = _mm512_cmpeq_epi8_mask(cur, _mm512_set1_epi8('\r'));
    // The byte before each byte: the masks moved up by one, the chunk's
    // first byte taking the byte before the chunk.
    const std::uint64_t prevLf = (lf << 1) | static_cast<std::uint64_t>(p[-1] == '\n');
    const std::uint64_t prevCr = (cr << 1) | static_cast<std::uint64_t>(p[-1] == '\r');
    return prevLf | (prevCr & ~lf);
  }

  std::uint64_t Ends(const unsigned char* p) const {
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i cur = _mm512_loadu_si512(p);
    const __mmask64 cr = _mm512_cmpeq_epi8_mask(cur, _mm512_set1_epi8('\r'));
    const __mmask64 nextLf = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + 1), lf);
    return _mm512_cmpeq_epi8_mask(cur, lf) | _kandn_mask64(nextLf, cr);
  }

  std::uint64_t Finds(const unsigned char* p, std::uint64_t& stops) const {
    const __m512i cur = _mm512_loadu_si512(p);
    stops = _mm512_cmpeq_epi8_mask(cur, _mm512_set1_epi8(static_cast<char>(kEndOfText)));
    if (!searchable_) return 0;
    const __m512i last = _mm512_loadu_si512(p + tail_);
    if (exact_) {
      return _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(cur, firstVal_), last, lastVal_);
    }
    const __mmask64 first = _mm512_cmpeq_epi8_mask(_mm512_or_si512(cur, firstOr_), firstVal_);
    return _mm512_mask_cmpeq_epi8_mask(first, _mm512_or_si512(last, lastOr_), lastVal_);
  }

 private:
  __m512i firstOr_, firstVal_, lastOr_, lastVal_;
  std::size_t tail_;
  bool searchable_;
  bool exact_;  // no letter to fold at either end
};

#include "search/scankernel.inc"

}  // namespace avx512

#pragma GCC pop_options

#endif  // MIZUTORI_X86

bool CanRun(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::kAuto:
    case ScanKernel::kPortable:
      return true;
#ifdef MIZUTORI_X86
    case ScanKernel::kSse2:
      return __builtin_cpu_supports("sse2");
    case ScanKernel::kAvx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
             __builtin_cpu_supports("bmi");
    case ScanKernel::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
             __builtin_cpu_supports("bmi2");
#else
    case ScanKernel::kAvx512:
    case ScanKernel::kSse2:
    case ScanKernel::kAvx2:
      return false;
#endif
  }
  return false;
}

const Kernel* KernelFor(ScanKernel kernel) {
  switch (kernel) {
#ifdef MIZUTORI_X86
    case ScanKernel::kAvx512:
      return &avx512::kKernel;
    case ScanKernel::kAvx2:
      return &avx2::kKernel;
    case ScanKernel::kSse2:
      return &sse2::kKernel;
#endif
    case ScanKernel::kAuto:
      if (CanRun(ScanKernel::kAvx512)) return KernelFor(ScanKernel::kAvx512);
      if (CanRun(ScanKernel::kAvx2)) return KernelFor(ScanKernel::kAvx2);
      if (CanRun(ScanKernel::kSse2)) return KernelFor(ScanKernel::kSse2);
      return &portable::kKernel;
    default:
      return &portable::kKernel;
  }
}

std::size_t& CurrentBlockSize() {
  static std::size_t size = kScanBlockSize;
  return size;
}

const Kernel*& CurrentKernel() {
  static const Kernel* kernel = KernelFor(ScanKernel::kAuto);
  return kernel;
}

// The search text as the kernels take it.
class NeedleStore {
 public:
  NeedleStore(std::string_view text, bool caseSensitive) { Set(text, caseSensitive); }

  void Set(std::string_view text, bool caseSensitive) {
    const std::size_t length = text.size() < bytes_.size() ? text.size() : bytes_.size();
    for (std::size_t i = 0; i < length; ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      bytes_[i] = caseSensitive ? b : FoldByte(b);
    }
    needle_.bytes = bytes_.data();
    needle_.length = length;
    needle_.caseSensitive = caseSensitive;
    // A line holds no CR or LF, nothing follows 0x1A, and no line is longer
    // than 255 bytes.
    needle_.searchable = text.size() <= kShortTextMax &&
                         text.find_first_of(std::string_view("\r\n\x1a", 3)) == text.npos;
    const unsigned char first = length ? bytes_[0] : 0;
    const unsigned char last = length ? bytes_[length - 1] : 0;
    Fold(first, caseSensitive, needle_.firstOr, needle_.firstVal);
    Fold(last, caseSensitive, needle_.lastOr, needle_.lastVal);
  }
  const Needle& Get() const { return needle_; }

 private:
  // Ignoring case, a letter's candidates are both of its cases: setting bit
  // 0x20 maps exactly those two onto the lower-case letter.
  static void Fold(unsigned char b, bool caseSensitive, unsigned char& orBits,
                   unsigned char& value) {
    const bool letter = !caseSensitive && b >= 'A' && b <= 'Z';
    orBits = letter ? 0x20 : 0x00;
    value = static_cast<unsigned char>(b | orBits);
  }

  std::array<unsigned char, kShortTextMax> bytes_{};
  Needle needle_{};
};

// The fixed buffer of the block scan: room for the carried line in front of
// each block and for the wide loads that look past a region's end.
class ScanBuffer {
 public:
  static constexpr std::size_t kFront = 320;
  static constexpr std::size_t kPad = 512;

  ScanBuffer() : bytes_(kFront + kScanBlockSize + kPad) {}
  unsigned char* Block() { return bytes_.data() + kFront; }

 private:
  std::vector<unsigned char> bytes_;
};

class BlockScan {
 public:
  BlockScan(int fd, SearchSession& session, SearchHost& host, unsigned char* block)
      : fd_(fd),
        session_(session),
        host_(host),
        block_(block),
        kernel_(*CurrentKernel()),
        needle_(session.SearchText, true) {}

  ScanResult Run() {
    std::size_t carry = 0;        // bytes of the open line in front of the block
    unsigned char before = '\n';  // the byte before the region
    unsigned lines = 0;           // line starts before the region
    std::ptrdiff_t firstLineStart = 0;
    bool caseKnown = false;
    for (;;) {
      std::size_t n = 0;
      bool final = false;  // nothing follows this block
      if (!ReadBlock(n, final)) return srReadError;
      // A block that begins with 0x1A adds no text (a later one is found
      // by the kernel, without a pass of its own).
      if (n > 0 && block_[0] == kEndOfText) {
        n = 0;
        final = true;
      }
      if (n == 0 && carry == 0) return srDone;
      if (n > 0) {
        ShowLineStatus(session_, host_, lines / 10 * 10);
        host_.ProcessEvents();
        if (session_.Cancelled) return srDone;
        if (!caseKnown || caseSensitive_ != host_.CaseSensitive()) {
          caseSensitive_ = host_.CaseSensitive();
          needle_.Set(session_.SearchText, caseSensitive_);
          caseKnown = true;
        }
      }

      Region region{block_ - carry, static_cast<std::ptrdiff_t>(carry + n), firstLineStart};
      block_[-static_cast<std::ptrdiff_t>(carry) - 1] = before;
      Cursor cursor;
      cursor.lines = lines;
      cursor.countOnDemand =
          final && lines + static_cast<std::size_t>(region.size) < kLineLimitStart;
      for (;;) {
        Match match{};
        const ScanStop stop = kernel_.next(region, needle_.Get(), doneLine_, cursor, match);
        if (stop == ScanStop::kEnd) break;
        if (stop == ScanStop::kLineLimit) {
          // Line by line, the status last read this before the 65535th line.
          ShowLineStatus(session_, host_, kMaxLines / 10 * 10);
          return srTooManyLines;
        }
        if (stop == ScanStop::kEndOfText) {
          region.size = match.at;
          final = true;
          cursor.loaded = false;
          continue;
        }
        ScanResult result = srDone;
        if (OnMatch(region, final, match, cursor, result)) continue;
        return result;
      }
      if (final) return srDone;

      // Carry the open line's first bytes in front of the next block, or
      // remember that it is too long to hold a hit any more.
      const unsigned char last = region.data[region.size - 1];
      const std::ptrdiff_t openStart = LineStartBefore(region, region.size);
      lines = cursor.lines;
      if (!IsLineEnd(last) && openStart >= 0 &&
          region.size - openStart < static_cast<std::ptrdiff_t>(kShortTextMax)) {
        carry = static_cast<std::size_t>(region.size - openStart);
        std::memmove(block_ - carry, region.data + openStart, carry);
        before = '\n';
        --lines;  // its first byte is counted again
        firstLineStart = 0;
      } else {
        carry = 0;
        before = last;
        firstLineStart = IsLineEnd(last) ? 0 : kFarBack;
      }
    }
  }

 private:
  // Fills the block as far as the file goes; `final` when its end was
  // seen. A failure after some bytes is reported by the next call, so that
  // the lines read before it are searched, as a line-by-line reader would.
  bool ReadBlock(std::size_t& n, bool& final) {
    if (readFailed_) return false;
    const std::size_t size = CurrentBlockSize();
    while (n < size) {
      const ssize_t got = ::read(fd_, block_ + n, size - n);
      if (got < 0) {
        if (errno == EINTR) continue;
        readFailed_ = true;
        return n > 0;
      }
      if (got == 0) {
        final = true;
        break;
      }
      n += static_cast<std::size_t>(got);
    }
    return true;
  }

  // Handles one match; false when the scan must stop with `result`.
  bool OnMatch(const Region& region, bool final, const Match& match, Cursor& cursor,
               ScanResult& result) {
    const std::ptrdiff_t lineLimit = match.lineStart + static_cast<std::ptrdiff_t>(kShortTextMax);
    std::ptrdiff_t end = match.at + static_cast<std::ptrdiff_t>(needle_.Get().length);
    // The line ends at its line end, at its 255th byte or with the text: at
    // a 0x1A the kernel has not reached yet, or at the end of the file.
    while (end < region.size && end < lineLimit && !IsLineEnd(region.data[end]) &&
           region.data[end] != kEndOfText)
      ++end;
    // A line that goes on into the next block is carried there and
    // found again.
    if (end == region.size && end < lineLimit && !final) return true;
    const std::string_view text(reinterpret_cast<const char*>(region.data + match.lineStart),
                                static_cast<std::size_t>(end - match.lineStart));

    ShowLineStatus(session_, host_, (match.line - 1) / 10 * 10);
    host_.ProcessEvents();
    if (session_.Cancelled) {
      result = srDone;
      return false;
    }
    doneLine_ = match.line;
    if (caseSensitive_ != host_.CaseSensitive()) {
      caseSensitive_ = !caseSensitive_;
      needle_.Set(session_.SearchText, caseSensitive_);
      kernel_.refilter(region, needle_.Get(), cursor);
      if (FindInLine(text, session_.SearchText, caseSensitive_) == std::string_view::npos)
        return true;
    }
    result = RecordHit(session_, host_, match.line, text);
    return result == srDone;
  }

  int fd_;
  SearchSession& session_;
  SearchHost& host_;
  unsigned char* block_;
  const Kernel& kernel_;
  NeedleStore needle_;
  bool caseSensitive_ = true;
  unsigned doneLine_ = 0;  // lines up to here have had their hit or their test
  bool readFailed_ = false;
};

}  // namespace

bool UseScanKernel(ScanKernel kernel) {
  if (!CanRun(kernel)) return false;
  CurrentKernel() = KernelFor(kernel);
  return true;
}

void SetScanBlockSize(std::size_t bytes) {
  CurrentBlockSize() = bytes < 1 ? 1 : bytes > kScanBlockSize ? kScanBlockSize : bytes;
}

ScanResult ScanFile(SearchSession& session, SearchHost& host) {
  FileHandle file;
  const OpenOutcome opened = session.CurrentDirFd >= 0
                                 ? OpenTextFileAt(session.CurrentDirFd, session.FileName, file)
                                 : OpenTextFile(session.CurrentPath, file);
  switch (opened) {
    case OpenOutcome::kOpened:
      break;
    case OpenOutcome::kFailed:
      return srOpenError;
    case OpenOutcome::kNotRegular:
      return srDone;
  }
  // One buffer for every file: allocating a block per file would cost more
  // than scanning a small one.
  static thread_local ScanBuffer buffer;
  return BlockScan(file.fd(), session, host, buffer.Block()).Run();
}

}  // namespace mizutori
