#pragma once
// The file scan: what it reports to, the settings it runs with, and the
// scan of one file. It reads nothing of the run but what it is given.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/scan/scanresult.h"
#include "core/text/textfile.h"

namespace mizutori {

// The block scan finds line ends and candidates 64 bytes at a time with the
// widest instructions the processor has. Every kernel gives the same results.
enum class ScanKernel { kAuto, kPortable, kSse2, kAvx2, kAvx512, kNeon };

// True when this processor runs `kernel` (kAuto always).
bool CanRunScanKernel(ScanKernel kernel);

// The most bytes the block scan reads at a time.
inline constexpr std::size_t kScanBlockSize = std::size_t{256} * 1024;

// How the block scan runs; the defaults are the program's. A kernel the
// processor cannot run is taken as kAuto; a block size is held to 1 to
// kScanBlockSize.
struct ScanSettings {
  ScanKernel kernel = ScanKernel::kAuto;
  std::size_t blockSize = kScanBlockSize;
};

// What the block scan of one file reports, in the order of a line-by-line
// scan. The scan reads nothing else of the run, so that it can run where
// the run is not and have its reports acted on later, in order.
class ScanSink {
 public:
  virtual ~ScanSink() = default;
  // The status line's line number (a multiple of ten) as the scan reaches it.
  virtual void Status(unsigned line) = 0;
  // A point where pending window events run; false when the run has been
  // cancelled: the scan then ends with srDone.
  virtual bool EventPoint() = 0;
  // Whether the comparisons from here on tell upper and lower case apart.
  virtual bool CaseSensitive() = 0;
  // A hit on `line`, whose first 255 bytes are `text`. srDone when the scan
  // may go on; any other result ends it with that result.
  virtual ScanResult Hit(unsigned line, std::string_view text) = 0;
};

// Told when a read of the block scan has to wait for the disk, and when that
// wait is over: a pool of workers lets another one read meanwhile.
class DiskWatch {
 public:
  virtual ~DiskWatch() = default;
  virtual void DiskWait(bool begins) = 0;
  // A read through the kernel's ring did not complete at once: the system
  // handed it to a thread of its own, as it does an open or read that
  // waits for the disk. Called before the DiskWait it comes with.
  virtual void RingWaited() {}
};

// The forms of the search text, as SearchText, SearchTextUtf8 and
// SearchTextEucJp hold them: a line holding any non-empty form is a hit.
// With `utf8` empty there is one form, `cp932`, whatever it holds.
struct SearchForms {
  std::string_view cp932;
  std::string_view utf8;
  // The EUC-JP form, a third one where it is not empty: only with a UTF-8
  // form (an ASCII text has one form).
  std::string_view eucjp = {};
};

// The block scan of the regular file open as `file` for `forms` (which must
// stay valid during the call): srDone, srReadError or srTooManyLines, or a
// result the sink gave for a hit. Its size when it was opened saves the read
// that would find its end.
// The memory the block scan reads into, kept by a thread from file to file:
// taking a block for each file would cost more than scanning a small one.
class ScanBuffer {
 public:
  static constexpr std::size_t kFront = 320;  // the open line carried over
  static constexpr std::size_t kPad = 512;    // the kernels' reads past the end

  static constexpr std::size_t kBytes = kFront + kScanBlockSize + kPad;

  ScanBuffer() : bytes_(kBytes), data_(bytes_.data()) {}
  // On `bytes`, kBytes of them, which outlive the buffer.
  explicit ScanBuffer(unsigned char* bytes) : data_(bytes) {}
  ScanBuffer(const ScanBuffer&) = delete;
  ScanBuffer& operator=(const ScanBuffer&) = delete;
  unsigned char* Block() { return data_ + kFront; }

 private:
  std::vector<unsigned char> bytes_;  // its own, when it has no others
  unsigned char* data_;
};

// With `buffer` null, the scan takes a buffer for this call alone. With a
// `watch`, each read first asks for what memory holds, and tells the watch
// around a read that has to wait for the disk.
ScanResult ScanBlocks(const FileHandle& file, const SearchForms& forms, ScanSink& sink,
                      const ScanSettings& settings = {}, ScanBuffer* buffer = nullptr,
                      DiskWatch* watch = nullptr);

// Where the block scan reads a file from, when not from a descriptor of
// the process's own: as read(2), the bytes it gives from where the last
// read ended, 0 at the end, -1 with errno set.
class ReadSource {
 public:
  virtual ~ReadSource() = default;
  virtual ssize_t Read(unsigned char* at, std::size_t size) = 0;
};

// The block scan of the file `source` reads, whose size was `size` (-1 when
// not known) as ScanBlocks has it.
ScanResult ScanSource(ReadSource& source, long long size, const SearchForms& forms, ScanSink& sink,
                      const ScanSettings& settings, ScanBuffer& buffer);

// Opens the entry `name` of the directory open as `dirFd` (a path when
// `dirFd` is -1) and scans it: srOpenError when it cannot be opened, srDone
// at once when it is no regular file, else as ScanBlocks.
ScanResult ScanFile(int dirFd, const std::string& name, const SearchForms& forms, ScanSink& sink,
                    const ScanSettings& settings = {}, ScanBuffer* buffer = nullptr);

}  // namespace mizutori
