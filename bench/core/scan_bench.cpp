// Figures for the scan of one file: the block scan with each kernel and the
// plain line-by-line scan, on text that is read from the page cache; and the
// block scan of one very long line full of candidates.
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

#include "core/run/runsink.h"
#include "core/scan/filescan.h"
#include "core/search/searchrun.h"
#include "tests/core/scan/referencescan.h"

namespace mizutori {
namespace {

// A host that only counts; everything a window would do costs nothing.
class NullHost : public SearchHost {
 public:
  bool caseSensitive = true;
  int hits = 0;
  std::optional<SearchTextForms> SearchText() override { return std::nullopt; }
  void AppendHistory() override {}
  std::string CurrentDirectory() override { return {}; }
  void SetStatus(std::string_view) override {}
  void ShowMessage(std::string_view) override {}
  void ProcessEvents() override {}
  void ShowCancelButton() override {}
  void RestoreButtons() override {}
  bool CaseSensitive() override { return caseSensitive; }
  const std::vector<std::string>& FilterTexts(FilterRow) override { return none_; }
  void ClearResults() override {}
  bool AppendHit(const HitRecord&) override {
    ++hits;
    return true;
  }
  std::optional<std::int16_t> TextWidth(const HitRecord&) override { return 8; }
  std::optional<std::int16_t> TextHeight(const HitRecord&) override { return 18; }
  void ShowResults() override {}

 private:
  std::vector<std::string> none_;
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

// 'x' * 300 then 10 MiB of 'a' and no line end, searched for "a": every byte
// a candidate in a line that can no longer hold a hit.
const std::string& LongLineFile() {
  static const std::string path = [] {
    const std::string file = std::string(MIZUTORI_BENCH_DIR) + "/long_line.txt";
    if (std::filesystem::exists(file)) return file;
    std::filesystem::create_directories(MIZUTORI_BENCH_DIR);
    const std::string text = std::string(300, 'x') + std::string(10 << 20, 'a');
    std::ofstream(file, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    return file;
  }();
  return path;
}

using ScanFn = ScanResult (*)(SearchSession&, SearchHost&, const ScanSettings&);

ScanResult BlockScanFile(SearchSession& session, SearchHost& host, const ScanSettings& settings) {
  return ScanCurrentFile(session, host, settings);
}

ScanResult ByLines(SearchSession& session, SearchHost& host, const ScanSettings&) {
  return test::ScanFileByLines(session, host);
}

void Run(benchmark::State& state, ScanFn scan, const ScanSettings& settings,
         const std::string& path, const char* text, bool caseSensitive, const char* utf8 = "") {
  if (!CanRunScanKernel(settings.kernel)) {
    state.SkipWithError("this processor cannot run the kernel");
    return;
  }
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  NullHost host;
  host.caseSensitive = caseSensitive;
  for (auto _ : state) {
    SearchSession session;
    session.CurrentPath = path;
    session.SearchText = text;
    session.SearchTextUtf8 = utf8;
    host.hits = 0;
    benchmark::DoNotOptimize(scan(session, host, settings));
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void Scan(benchmark::State& state, ScanFn scan, ScanKernel kernel, bool caseSensitive) {
  Run(state, scan, {kernel, kScanBlockSize}, BenchFile(), "Mizutori", caseSensitive);
}

void LongLine(benchmark::State& state, ScanKernel kernel) {
  Run(state, BlockScanFile, {kernel, kScanBlockSize}, LongLineFile(), "a", true);
}

// A Japanese text, 水鳥: its code page 932 form alone, and with its UTF-8
// form beside it in the same pass, as the run looks for a non-ASCII text.
constexpr const char* kMizutoriCp932 = "\x90\x85\x92\xb9";
constexpr const char* kMizutoriUtf8 = "\xe6\xb0\xb4\xe9\xb3\xa5";

void Forms(benchmark::State& state, ScanKernel kernel, bool two) {
  Run(state, BlockScanFile, {kernel, kScanBlockSize}, BenchFile(), kMizutoriCp932, true,
      two ? kMizutoriUtf8 : "");
}

// The block scan at several block sizes (KiB).
void BlockSizes(benchmark::State& state) {
  Run(state, BlockScanFile, {ScanKernel::kAuto, static_cast<std::size_t>(state.range(0)) * 1024},
      BenchFile(), "Mizutori", true);
}
BENCHMARK(BlockSizes)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(256);

BENCHMARK_CAPTURE(Scan, blocks_avx512, BlockScanFile, ScanKernel::kAvx512, true);
BENCHMARK_CAPTURE(Scan, blocks_avx512_nocase, BlockScanFile, ScanKernel::kAvx512, false);
BENCHMARK_CAPTURE(Scan, blocks_avx2, BlockScanFile, ScanKernel::kAvx2, true);
BENCHMARK_CAPTURE(Scan, blocks_avx2_nocase, BlockScanFile, ScanKernel::kAvx2, false);
BENCHMARK_CAPTURE(Scan, blocks_sse2, BlockScanFile, ScanKernel::kSse2, true);
BENCHMARK_CAPTURE(Scan, blocks_neon, BlockScanFile, ScanKernel::kNeon, true);
BENCHMARK_CAPTURE(Scan, blocks_neon_nocase, BlockScanFile, ScanKernel::kNeon, false);
BENCHMARK_CAPTURE(Scan, blocks_portable, BlockScanFile, ScanKernel::kPortable, true);
BENCHMARK_CAPTURE(Scan, blocks_portable_nocase, BlockScanFile, ScanKernel::kPortable, false);
BENCHMARK_CAPTURE(Scan, by_lines, ByLines, ScanKernel::kAuto, true);
BENCHMARK_CAPTURE(Scan, by_lines_nocase, ByLines, ScanKernel::kAuto, false);

BENCHMARK_CAPTURE(Forms, avx512_one, ScanKernel::kAvx512, false);
BENCHMARK_CAPTURE(Forms, avx512_two, ScanKernel::kAvx512, true);
BENCHMARK_CAPTURE(Forms, avx2_one, ScanKernel::kAvx2, false);
BENCHMARK_CAPTURE(Forms, avx2_two, ScanKernel::kAvx2, true);
BENCHMARK_CAPTURE(Forms, sse2_one, ScanKernel::kSse2, false);
BENCHMARK_CAPTURE(Forms, sse2_two, ScanKernel::kSse2, true);
BENCHMARK_CAPTURE(Forms, neon_one, ScanKernel::kNeon, false);
BENCHMARK_CAPTURE(Forms, neon_two, ScanKernel::kNeon, true);
BENCHMARK_CAPTURE(Forms, portable_one, ScanKernel::kPortable, false);
BENCHMARK_CAPTURE(Forms, portable_two, ScanKernel::kPortable, true);

BENCHMARK_CAPTURE(LongLine, avx512, ScanKernel::kAvx512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongLine, avx2, ScanKernel::kAvx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongLine, sse2, ScanKernel::kSse2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongLine, neon, ScanKernel::kNeon)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongLine, portable, ScanKernel::kPortable)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mizutori

BENCHMARK_MAIN();
