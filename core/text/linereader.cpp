#include "core/text/linereader.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/shorttext.h"

namespace mizutori {

LineReader::LineReader(int fd, std::size_t bufferSize) : fd_(fd), buffer_(bufferSize) {}

bool LineReader::Fill() {
  pos_ = end_ = 0;
  if (noMoreData_) return true;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    if (n == 0) {
      noMoreData_ = true;
      return true;
    }
    end_ = static_cast<std::size_t>(n);
    break;
  }
  if (const void* eot = std::memchr(buffer_.data(), kEndOfText, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(eot) - buffer_.data());
    noMoreData_ = true;
  }
  return true;
}

bool LineReader::AtEnd() {
  if (error_ != 0) return false;
  if (pos_ < end_) return false;
  if (noMoreData_) return true;
  if (!Fill()) return false;
  return pos_ == end_ && noMoreData_;
}

bool LineReader::ReadLine(std::string& line) {
  line.clear();
  return NextLine(&line);
}

bool LineReader::SkipLines(std::uint64_t count, std::uint64_t& read) {
  read = 0;
  while (read < count) {
    if (!NextLine(nullptr)) return false;
    ++read;
    if (AtEnd()) break;
    if (Failed()) return false;
  }
  return true;
}

bool LineReader::NextLine(std::string* line) {
  if (error_ != 0) return false;
  for (;;) {
    if (pos_ == end_) {
      if (noMoreData_) return true;
      if (!Fill()) return false;
      if (pos_ == end_) return true;
    }
    const char* start = buffer_.data() + pos_;
    const char* stop = buffer_.data() + end_;
    // A long line costs no more per byte than a short one: past its 255th
    // byte nothing is kept, only its end is looked for.
    const char* p = FindLineEnd(start, stop);
    const std::size_t take = static_cast<std::size_t>(p - start);
    if (line) {
      const std::size_t room = kShortTextMax - line->size();
      line->append(start, take < room ? take : room);
    }
    pos_ += take;
    if (p == stop) continue;  // the line goes on in the next block
    ++pos_;
    if (*p == '\n') return true;
    // A CR; an LF right after it belongs to the same line end.
    if (pos_ == end_) {
      if (noMoreData_) return true;
      if (!Fill()) return true;  // the line is complete; the failure shows next time
      if (pos_ == end_) return true;
    }
    if (buffer_[pos_] == '\n') ++pos_;
    return true;
  }
}

const char* FindLineEnd(const char* p, const char* stop) {
#if defined(__SSE2__)
  // 64 bytes at a time, then 16, through the masks of the CR and LF bytes.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  auto ends = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
  };
  auto bits = [](__m128i marks) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(marks)));
  };
  while (stop - p >= 64) {
    const __m128i a = ends(p), b = ends(p + 16), c = ends(p + 32), d = ends(p + 48);
    // Most of a long line has no end: one test for all 64 bytes.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
      const std::uint64_t mask = bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
      return p + std::countr_zero(mask);
    }
    p += 64;
  }
  while (stop - p >= 16) {
    const std::uint64_t mask = bits(ends(p));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#else
  // Eight bytes at a time: a byte equal to CR or LF turns to zero under the
  // XOR, and the zero-byte test marks it.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  while (stop - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    const std::uint64_t a = word ^ (kOnes * '\r');
    const std::uint64_t b = word ^ (kOnes * '\n');
    if ((((a - kOnes) & ~a) | ((b - kOnes) & ~b)) & kHighs) break;
    p += 8;
  }
#endif
  while (p != stop && *p != '\r' && *p != '\n') ++p;
  return p;
}

}  // namespace mizutori
