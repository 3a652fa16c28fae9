// Figures for the scan of one file: the block scan with each kernel and the
// plain line-by-line scan, on text that is read from the page cache.
//
// The file is made once under the build tree: 60000 lines of Shift-JIS-like
// text with CR LF line ends and a rare search text, about 2.7 MB (a file
// must stay below 65535 lines to be read to its end).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "search/filescan.h"
#include "search/searchrun.h"
#include "tests/search/referencescan.h"

namespace mizutori {
namespace {

// A host that only counts; everything a window would do costs nothing.
class NullHost : public SearchHost {
 public:
  bool caseSensitive = true;
  int hits = 0;
  std::optional<SearchForms> SearchText() override { return std::nullopt; }
  void AppendHistory() override {}
  std::string CurrentDirectory() override { return {}; }
  void SetStatus(std::string_view) override {}
  void ShowMessage(std::string_view) override {}
  void ProcessEvents() override {}
  void ShowCancelButton() override {}
  void RestoreButtons() override {}
  bool CaseSensitive() override { return caseSensitive; }
  std::vector<std::string> FilterTexts(FilterRow) override { return {}; }
  void ClearResults() override {}
  bool AppendHit(const HitRecord&) override {
    ++hits;
    return true;
  }
  std::optional<std::int16_t> TextWidth(const HitRecord&) override { return 8; }
  std::optional<std::int16_t> TextHeight(const HitRecord&) override { return 18; }
  void ShowResults() override {}
};

// Lines of 10 to 80 bytes: double-byte pairs, ASCII words, CR LF; one line
// in 2000 holds the search text.
const std::string& BenchFile() {
  static const std::string path = [] {
    const std::string file = std::string(MIZUTORI_BENCH_DIR) + "/scan_bench.txt";
    if (std::filesystem::exists(file)) return file;
    std::filesystem::create_directories(MIZUTORI_BENCH_DIR);
    std::mt19937 rng(7);
    std::string text;
    std::uniform_int_distribution<int> length(5, 40), pick(0, 1999), kind(0, 3);
    for (int line = 0; line < 60000; ++line) {
      if (pick(rng) == 0) text += "Mizutori ";
      for (int i = length(rng); i > 0; --i) {
        if (kind(rng) == 0) {
          text += "word ";
        } else {
          text += static_cast<char>(0x88 + rng() % 0x10);
          text += static_cast<char>(0x40 + rng() % 0x3F);
        }
      }
      text += "\r\n";
    }
    std::ofstream(file, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    return file;
  }();
  return path;
}

void Scan(benchmark::State& state, ScanResult (*scan)(SearchSession&, SearchHost&),
          ScanKernel kernel, bool caseSensitive) {
  if (!UseScanKernel(kernel)) {
    state.SkipWithError("this processor cannot run the kernel");
    return;
  }
  const std::string& path = BenchFile();
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  NullHost host;
  host.caseSensitive = caseSensitive;
  for (auto _ : state) {
    SearchSession session;
    session.CurrentPath = path;
    session.SearchText = "Mizutori";
    host.hits = 0;
    benchmark::DoNotOptimize(scan(session, host));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  UseScanKernel(ScanKernel::kAuto);
}

// The block scan at several block sizes (KiB).
void BlockSizes(benchmark::State& state) {
  SetScanBlockSize(static_cast<std::size_t>(state.range(0)) * 1024);
  Scan(state, ScanFile, ScanKernel::kAuto, true);
  SetScanBlockSize(kScanBlockSize);
}
BENCHMARK(BlockSizes)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(256);

BENCHMARK_CAPTURE(Scan, blocks_avx512, ScanFile, ScanKernel::kAvx512, true);
BENCHMARK_CAPTURE(Scan, blocks_avx512_nocase, ScanFile, ScanKernel::kAvx512, false);
BENCHMARK_CAPTURE(Scan, blocks_avx2, ScanFile, ScanKernel::kAvx2, true);
BENCHMARK_CAPTURE(Scan, blocks_avx2_nocase, ScanFile, ScanKernel::kAvx2, false);
BENCHMARK_CAPTURE(Scan, blocks_sse2, ScanFile, ScanKernel::kSse2, true);
BENCHMARK_CAPTURE(Scan, blocks_portable, ScanFile, ScanKernel::kPortable, true);
BENCHMARK_CAPTURE(Scan, by_lines, test::ScanFileByLines, ScanKernel::kAuto, true);
BENCHMARK_CAPTURE(Scan, by_lines_nocase, test::ScanFileByLines, ScanKernel::kAuto, false);

}  // namespace
}  // namespace mizutori

BENCHMARK_MAIN();
