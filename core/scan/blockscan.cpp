// The block reader: reads a file a block at a time, hands each region to the
// kernel and turns its matches into the reports of a line-by-line scan.

#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/scan/filescan.h"
#include "core/scan/kernels/scankernel.h"
#include "core/text/casefold.h"
#include "core/text/linereader.h"
#include "core/text/shorttext.h"

namespace mizutori {
namespace {

using scan::Cursor;
using scan::Kernel;
using scan::kFarBack;
using scan::kLineLimitStart;
using scan::Match;
using scan::Needle;
using scan::Needles;
using scan::Region;
using scan::ScanStop;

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

// The forms that are looked for: the non-empty ones, code page 932, UTF-8
// and EUC-JP, a form equal to one before it taken once; with none, the
// code page 932 form alone (which an empty text is). Without a UTF-8 form
// there is no other: an ASCII text is its one form.
int FormsOf(const SearchForms& forms, std::string_view (&texts)[Needles::kMax]) {
  int count = 0;
  if (!forms.utf8.empty()) {
    for (const std::string_view form : {forms.cp932, forms.utf8, forms.eucjp}) {
      bool seen = form.empty();
      for (int f = 0; f < count; ++f) seen = seen || texts[f] == form;
      if (!seen) texts[count++] = form;
    }
  }
  if (count == 0) texts[count++] = forms.cp932;
  return count;
}

// The forms of the search text as the kernels take them.
class NeedleStore {
 public:
  NeedleStore(const SearchForms& forms, bool caseSensitive) : count_(FormsOf(forms, texts_)) {
    Set(caseSensitive);
  }

  void Set(bool caseSensitive) {
    needles_.count = count_;
    needles_.exact = true;
    for (int f = 0; f < count_; ++f) {
      SetForm(texts_[f], caseSensitive, bytes_[f], needles_.form[f]);
      const Needle& needle = needles_.form[f];
      needles_.exact = needles_.exact && needle.firstOr == 0 && needle.lastOr == 0;
      if (f == 0 || needle.length < needles_.shortest) needles_.shortest = needle.length;
      if (f == 0 || needle.length > needles_.longest) needles_.longest = needle.length;
    }
  }
  const Needles& Get() const { return needles_; }

 private:
  using Bytes = std::array<unsigned char, kShortTextMax>;

  static void SetForm(std::string_view text, bool caseSensitive, Bytes& bytes, Needle& needle) {
    const std::size_t length = text.size() < bytes.size() ? text.size() : bytes.size();
    for (std::size_t i = 0; i < length; ++i) {
      const auto b = static_cast<unsigned char>(text[i]);
      bytes[i] = caseSensitive ? b : FoldByte(b);
    }
    needle.bytes = bytes.data();
    needle.length = length;
    needle.caseSensitive = caseSensitive;
    // A line holds no CR or LF, nothing follows 0x1A, and no line is longer
    // than 255 bytes.
    needle.searchable = text.size() <= kShortTextMax &&
                        text.find_first_of(std::string_view("\r\n\x1a", 3)) == text.npos;
    const unsigned char first = length ? bytes[0] : 0;
    const unsigned char last = length ? bytes[length - 1] : 0;
    Fold(first, caseSensitive, needle.firstOr, needle.firstVal);
    Fold(last, caseSensitive, needle.lastOr, needle.lastVal);
  }

  // Ignoring case, a letter's candidates are both of its cases: setting bit
  // 0x20 maps exactly those two onto the lower-case letter.
  static void Fold(unsigned char b, bool caseSensitive, unsigned char& orBits,
                   unsigned char& value) {
    const bool letter = !caseSensitive && b >= 'A' && b <= 'Z';
    orBits = letter ? 0x20 : 0x00;
    value = static_cast<unsigned char>(b | orBits);
  }

  std::string_view texts_[Needles::kMax];
  int count_;
  Bytes bytes_[Needles::kMax]{};
  Needles needles_{};
};

// The fixed buffer of the block scan: room for the carried line in front of
// each block and for the wide loads that look past a region's end.
const Kernel& KernelOf(const ScanSettings& settings) {
  const Kernel* kernel = scan::KernelFor(settings.kernel);
  return kernel ? *kernel : *scan::KernelFor(ScanKernel::kAuto);
}

std::size_t BlockSizeOf(const ScanSettings& settings) {
  const std::size_t bytes = settings.blockSize;
  return bytes < 1 ? 1 : bytes > kScanBlockSize ? kScanBlockSize : bytes;
}

// The line test with every form.
bool LineHolds(std::string_view line, const SearchForms& forms, bool caseSensitive) {
  std::string_view texts[Needles::kMax];
  const int count = FormsOf(forms, texts);
  for (int f = 0; f < count; ++f)
    if (FindInLine(line, texts[f], caseSensitive) != std::string_view::npos) return true;
  return false;
}

class BlockScan {
 public:
  BlockScan(int fd, long long sizeAtOpen, const SearchForms& forms, ScanSink& sink,
            const ScanSettings& settings, unsigned char* block, DiskWatch* watch,
            ReadSource* source = nullptr)
      : source_(source),
        fd_(fd),
        sizeAtOpen_(sizeAtOpen),
        forms_(forms),
        sink_(sink),
        block_(block),
        blockSize_(BlockSizeOf(settings)),
        kernel_(KernelOf(settings)),
        needle_(forms, true),
        watch_(watch) {}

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
        sink_.Status(lines / 10 * 10);
        if (!sink_.EventPoint()) return srDone;
        if (!caseKnown || caseSensitive_ != sink_.CaseSensitive()) {
          caseSensitive_ = sink_.CaseSensitive();
          needle_.Set(caseSensitive_);
          caseKnown = true;
        }
      }

      Region region{block_ - carry, static_cast<std::ptrdiff_t>(carry + n), firstLineStart};
      block_[-static_cast<std::ptrdiff_t>(carry) - 1] = before;
      Cursor cursor;
      cursor.Begin(region, lines);
      cursor.countOnDemand =
          final && lines + static_cast<std::size_t>(region.size) < kLineLimitStart;
      for (;;) {
        Match match{};
        const ScanStop stop = kernel_.next(region, needle_.Get(), doneLine_, cursor, match);
        if (stop == ScanStop::kEnd) break;
        if (stop == ScanStop::kLineLimit) {
          // Line by line, the status last read this before the 65535th line.
          sink_.Status(kMaxLines / 10 * 10);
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
    while (n < blockSize_) {
      const ssize_t got = ReadSome(block_ + n, blockSize_ - n);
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
      offset_ += got;
      // A regular file gives less than asked only at its end: once it has
      // given the size it had when opened, a read to see nothing follows
      // is saved. A size of 0 says nothing (files the system makes up as
      // they are read show 0), and a file cut short keeps being read.
      if (n < blockSize_ && sizeAtOpen_ > 0 && offset_ >= sizeAtOpen_) {
        final = true;
        break;
      }
    }
    return true;
  }

  // One read. With a watch, memory is asked first: where the bytes are not
  // there yet the watch hears of the wait for the disk.
  ssize_t ReadSome(unsigned char* at, std::size_t size) {
    if (source_) return source_->Read(at, size);
    if (watch_) {
      iovec piece{at, size};
      const ssize_t got = ::preadv2(fd_, &piece, 1, -1, RWF_NOWAIT);
      if (got >= 0 || errno == EINTR) return got;
      if (errno == EAGAIN) {
        watch_->DiskWait(true);
        const ssize_t waited = ::read(fd_, at, size);
        const int error = errno;
        watch_->DiskWait(false);
        errno = error;
        return waited;
      }
      // A system or file system that cannot tell: plain reads from here on.
      if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return got;
      watch_ = nullptr;
    }
    return ::read(fd_, at, size);
  }

  // Handles one match; false when the scan must stop with `result`.
  bool OnMatch(const Region& region, bool final, const Match& match, Cursor& cursor,
               ScanResult& result) {
    const std::ptrdiff_t lineLimit = match.lineStart + static_cast<std::ptrdiff_t>(kShortTextMax);
    std::ptrdiff_t end = match.at + match.length;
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

    sink_.Status((match.line - 1) / 10 * 10);
    if (!sink_.EventPoint()) {
      result = srDone;
      return false;
    }
    doneLine_ = match.line;
    if (caseSensitive_ != sink_.CaseSensitive()) {
      caseSensitive_ = !caseSensitive_;
      needle_.Set(caseSensitive_);
      kernel_.refilter(region, needle_.Get(), cursor);
      if (!LineHolds(text, forms_, caseSensitive_)) return true;
    }
    result = sink_.Hit(match.line, text);
    return result == srDone;
  }

  ReadSource* source_;  // null: the file's descriptor
  int fd_;
  long long sizeAtOpen_;  // -1 when not known
  long long offset_ = 0;  // bytes read so far
  SearchForms forms_;
  ScanSink& sink_;
  unsigned char* block_;
  std::size_t blockSize_;
  const Kernel& kernel_;
  NeedleStore needle_;
  bool caseSensitive_ = true;
  unsigned doneLine_ = 0;  // lines up to here have had their hit or their test
  bool readFailed_ = false;
  DiskWatch* watch_;
};

}  // namespace

ScanResult ScanBlocks(const FileHandle& file, const SearchForms& forms, ScanSink& sink,
                      const ScanSettings& settings, ScanBuffer* buffer, DiskWatch* watch) {
  std::optional<ScanBuffer> own;
  if (!buffer) buffer = &own.emplace();
  return BlockScan(file.fd(), file.SizeAtOpen(), forms, sink, settings, buffer->Block(), watch)
      .Run();
}

ScanResult ScanSource(ReadSource& source, long long size, const SearchForms& forms, ScanSink& sink,
                      const ScanSettings& settings, ScanBuffer& buffer) {
  return BlockScan(-1, size, forms, sink, settings, buffer.Block(), nullptr, &source).Run();
}

ScanResult ScanFile(int dirFd, const std::string& name, const SearchForms& forms, ScanSink& sink,
                    const ScanSettings& settings, ScanBuffer* buffer) {
  FileHandle file;
  const OpenOutcome opened =
      dirFd >= 0 ? OpenTextFileAt(dirFd, name, file) : OpenTextFile(name, file);
  switch (opened) {
    case OpenOutcome::kOpened:
      break;
    case OpenOutcome::kFailed:
      return srOpenError;
    case OpenOutcome::kNotRegular:
      return srDone;
  }
  return ScanBlocks(file, forms, sink, settings, buffer);
}

}  // namespace mizutori
