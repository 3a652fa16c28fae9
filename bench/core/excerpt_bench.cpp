// Figures for opening a browse window far into a file: the loader reads the
// file from its first line, so what counts is how fast it passes over the
// lines before the window and the rest of a long line.
//
// The files are made once under the build tree:
// - long_first_line.txt: a first line of 4 GiB (1 MiB of text, the rest a
//   hole the file system reads as zero bytes, which takes no disk), then 100
//   short lines; read from the page cache after the first run;
// - short_lines.txt: 60100 lines of 30 to 50 bytes with CR LF (2.4 MB).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "core/excerpt/excerpt.h"

namespace mizutori {
namespace {

constexpr std::int64_t kLongLine = std::int64_t{4} << 30;

// Takes the lines and forgets them, as a window that is never shown.
class NullSink : public ExcerptSink {
 public:
  std::int64_t lines = 0;
  bool AppendLine(std::string_view) override {
    ++lines;
    return true;
  }
  void ShowMessage(std::string_view) override {}
};

std::string Tail(int lines) {
  std::string text;
  for (int k = 2; k < 2 + lines; ++k) text += "line " + std::to_string(k) + " abc\r\n";
  return text;
}

const std::string& LongFirstLineFile() {
  static const std::string path = [] {
    const std::string file = std::string(MIZUTORI_BENCH_DIR) + "/long_first_line.txt";
    const std::string tail = "\r\n" + Tail(100);
    if (std::filesystem::exists(file) &&
        std::filesystem::file_size(file) == static_cast<std::uintmax_t>(kLongLine) + tail.size())
      return file;
    std::filesystem::create_directories(MIZUTORI_BENCH_DIR);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot make " + file);
    const std::string text(1 << 20, 'x');
    bool ok =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::pwrite(fd, tail.data(), tail.size(), kLongLine) == static_cast<ssize_t>(tail.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok) throw std::runtime_error("cannot write " + file);
    return file;
  }();
  return path;
}

const std::string& ShortLinesFile() {
  static const std::string path = [] {
    const std::string file = std::string(MIZUTORI_BENCH_DIR) + "/short_lines.txt";
    if (std::filesystem::exists(file)) return file;
    std::filesystem::create_directories(MIZUTORI_BENCH_DIR);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> length(30, 50);
    std::string text;
    for (int k = 1; k <= 60100; ++k) {
      std::string line = "line " + std::to_string(k) + " abc ";
      line.resize(static_cast<std::size_t>(length(rng)), 'y');
      text += line + "\r\n";
    }
    std::ofstream(file, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    return file;
  }();
  return path;
}

void Load(benchmark::State& state, const std::string& path, std::int32_t hitLine) {
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
  for (auto _ : state) {
    NullSink sink;
    ExcerptSelection selection;
    if (!LoadExcerpt(path, hitLine, std::string("abc"), true, sink, selection) ||
        selection.HitSelLength != 3) {
      state.SkipWithError("the hit was not loaded");
      return;
    }
    benchmark::DoNotOptimize(sink.lines);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// A hit on line 2, after a first line of 4 GiB: the window holds lines 1 to
// 101, so the first line is read (its first 255 bytes) to its end.
void LongFirstLineHitOnLine2(benchmark::State& state) { Load(state, LongFirstLineFile(), 2); }
BENCHMARK(LongFirstLineHitOnLine2)->Unit(benchmark::kMillisecond)->Iterations(3);

// A hit on line 60, whose window begins at line 10: the first line is passed
// over without being kept.
void LongFirstLineHitOnLine60(benchmark::State& state) { Load(state, LongFirstLineFile(), 60); }
BENCHMARK(LongFirstLineHitOnLine60)->Unit(benchmark::kMillisecond)->Iterations(3);

// A hit on line 60000 of short lines: 59949 lines passed over.
void ShortLinesHitOnLine60000(benchmark::State& state) { Load(state, ShortLinesFile(), 60000); }
BENCHMARK(ShortLinesHitOnLine60000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mizutori

BENCHMARK_MAIN();
