// The block scan against the plain line-by-line scan: any bytes, any search
// text, any block size, both comparison modes, every kernel this processor
// runs. Both must give the same entries, counters and outcome.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/run/runsink.h"
#include "core/scan/filescan.h"
#include "core/search/searchrun.h"
#include "core/text/shorttext.h"
#include "tests/core/run/recordinghost.h"
#include "tests/core/scan/referencescan.h"

namespace {

using mizutori::ScanKernel;

struct Outcome {
  mizutori::ScanResult result;
  std::vector<std::string> entries;
  std::int16_t hitCount;
  std::int16_t maxWidth;
  std::int16_t totalHeight;

  bool operator==(const Outcome&) const = default;
};

template <typename Scan>
Outcome Run(Scan scan, const std::string& path, const std::string& needle, bool sensitive,
            std::int16_t hitsBefore) {
  mizutori::SearchSession session;
  session.CurrentPath = path;
  session.SearchText = needle;
  session.HitCount = hitsBefore;
  mizutori::test::RecordingHost host;
  host.caseSensitive = sensitive;
  Outcome out;
  out.result = scan(session, host);
  out.entries = host.Entries();
  out.hitCount = session.HitCount;
  out.maxWidth = session.MaxHitWidth;
  out.totalHeight = session.TotalHitHeight;
  return out;
}

// Bytes as C escapes, for the report of a finding.
std::string Escaped(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

// The file lives in memory; the scans open it by its /proc name.
class MemoryFile {
 public:
  MemoryFile() : fd_(::memfd_create("scan_fuzz", 0)) {
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  const std::string& Hold(const std::string& bytes) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    if (::pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      std::abort();
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  static const std::vector<ScanKernel> kernels = [] {
    std::vector<ScanKernel> runnable;
    for (const ScanKernel k :
         {ScanKernel::kPortable, ScanKernel::kSse2, ScanKernel::kAvx2, ScanKernel::kAvx512})
      if (mizutori::CanRunScanKernel(k)) runnable.push_back(k);
    return runnable;
  }();

  FuzzedDataProvider input(data, size);
  const bool sensitive = input.ConsumeBool();
  // Mostly the first hit of the run; now and then close to the hit limit.
  const auto limitByte = input.ConsumeIntegral<std::uint8_t>();
  const auto hitsBefore =
      static_cast<std::int16_t>(limitByte < 200 ? 0 : 32767 - (limitByte - 200));
  // Small blocks put block ends everywhere; now and then the program's own.
  const std::size_t block = input.ConsumeBool()
                                ? mizutori::kScanBlockSize
                                : input.ConsumeIntegralInRange<std::size_t>(1, 1024);
  const std::string needle = input.ConsumeRandomLengthString(mizutori::kShortTextMax);
  const std::string& path = file.Hold(input.ConsumeRemainingBytesAsString());
  if (needle.empty()) return 0;  // the run refuses an empty text before any scan

  const Outcome want = Run(mizutori::test::ScanFileByLines, path, needle, sensitive, hitsBefore);
  for (const ScanKernel kernel : kernels) {
    const mizutori::ScanSettings settings{kernel, block};
    const Outcome got = Run(
        [&](mizutori::SearchSession& session, mizutori::SearchHost& host) {
          return mizutori::ScanCurrentFile(session, host, settings);
        },
        path, needle, sensitive, hitsBefore);
    if (!(got == want)) {
      std::fprintf(stderr, "kernel %d, block %zu: result %d, %zu hits; by lines %d, %zu hits\n",
                   static_cast<int>(kernel), block, static_cast<int>(got.result),
                   got.entries.size(), static_cast<int>(want.result), want.entries.size());
      for (std::size_t i = 0; i < got.entries.size() && i < want.entries.size(); ++i) {
        if (got.entries[i] == want.entries[i]) continue;
        std::fprintf(stderr, "first differing entry:\n  %s\n  %s (by lines)\n",
                     Escaped(got.entries[i]).c_str(), Escaped(want.entries[i]).c_str());
        break;
      }
      std::abort();
    }
  }
  return 0;
}
