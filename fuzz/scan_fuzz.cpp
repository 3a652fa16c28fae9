// The block scan against the plain line-by-line scan: any bytes, any search
// text in one to three forms, any block size, both comparison modes, every
// kernel this processor runs. Both must give the same entries, counters and
// outcome.

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The search text's forms: code page 932, UTF-8 (none: the first is the
// only one) and EUC-JP.
struct Forms {
  std::string cp932, utf8, eucjp;
};

template <typename Scan>
Outcome Run(Scan scan, const std::string& path, const Forms& forms, bool sensitive,
            std::int16_t hitsBefore) {
  mizutori::SearchSession session;
  session.CurrentPath = path;
  session.SearchText = forms.cp932;
  session.SearchTextUtf8 = forms.utf8;
  session.SearchTextEucJp = forms.eucjp;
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

// The bytes as the workers' ring gives them: a first piece, then reads of
// at most `piece` bytes each, as short as the file system likes.
class PiecesSource final : public mizutori::ReadSource {
 public:
  PiecesSource(const std::string& bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  ssize_t Read(unsigned char* at, std::size_t size) override {
    const std::size_t give = std::min({size, piece_, bytes_.size() - at_});
    std::memcpy(at, bytes_.data() + at_, give);
    at_ += give;
    return static_cast<ssize_t>(give);
  }

 private:
  const std::string& bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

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
  // One form, or two or three of any bytes, as a non-ASCII text has.
  Forms forms;
  forms.cp932 = input.ConsumeRandomLengthString(mizutori::kShortTextMax);
  const int count = input.ConsumeIntegralInRange<int>(1, 3);
  if (count > 1) forms.utf8 = input.ConsumeRandomLengthString(mizutori::kShortTextMax);
  if (count > 2) forms.eucjp = input.ConsumeRandomLengthString(mizutori::kShortTextMax);
  // How the ring's reads cut the file, and whether its size is known.
  const auto piece = input.ConsumeIntegralInRange<std::size_t>(1, 70000);
  const bool sized = input.ConsumeBool();
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  const std::string& path = file.Hold(bytes);
  // The run refuses an empty text before any scan.
  if (forms.cp932.empty() && forms.utf8.empty()) return 0;

  const Outcome want = Run(mizutori::test::ScanFileByLines, path, forms, sensitive, hitsBefore);
  for (const ScanKernel kernel : kernels) {
    const mizutori::ScanSettings settings{kernel, block};
    for (const bool fromPieces : {false, true}) {
      const Outcome got = Run(
          [&](mizutori::SearchSession& session, mizutori::SearchHost& host) {
            if (!fromPieces) return mizutori::ScanCurrentFile(session, host, settings);
            PiecesSource source(bytes, piece);
            mizutori::RunSink sink(session, host);
            static mizutori::ScanBuffer buffer;
            return mizutori::ScanSource(source, sized ? static_cast<long long>(bytes.size()) : -1,
                                        mizutori::FormsOf(session), sink, settings, buffer);
          },
          path, forms, sensitive, hitsBefore);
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
        std::fprintf(stderr, "read from pieces of %zu: %d\n", piece, fromPieces ? 1 : 0);
        std::abort();
      }
    }
  }
  return 0;
}
