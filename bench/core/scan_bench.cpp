// Figures for the scan of one file: the block scan with each kernel and the
// plain line-by-line scan, on text that is read from the page cache; and the
// block scan of one very long line full of candidates.
//
// The files are made once under the build tree: 60000 lines of Shift-JIS-like
// text with CR LF line ends and a rare search text, about 2.7 MB (a file
// must stay below 65535 lines to be read to its end); and, for the forms of
// a Japanese search text, Japanese prose in code page 932 and in UTF-8 and
// English text such as /usr/share holds.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/run/runsink.h"
#include "core/scan/filescan.h"
#include "core/search/searchrun.h"
#include "core/text/cp932.h"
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

// The file `name` under the build tree, made once by `make`.
template <typename Make>
std::string MadeFile(const char* name, Make make) {
  const std::string file = std::string(MIZUTORI_BENCH_DIR) + "/" + name;
  if (std::filesystem::exists(file)) return file;
  std::filesystem::create_directories(MIZUTORI_BENCH_DIR);
  const std::string text = make();
  std::ofstream(file, std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
  return file;
}

// 60000 lines of Japanese prose in UTF-8: 3 to 18 words a line of kana,
// kanji and now and then ASCII, some indented and ended by 。. Words that
// begin or end like 水鳥 (水曜日, 白鳥, 鳥居) give candidates that compare
// unequal; one line in 2000 holds 水鳥 itself. With MIZUTORI_BENCH_JAPANESE
// naming a UTF-8 file, its lines over and over instead (the files are then
// named real_*; remove them to make them from another).
std::vector<std::string> JapaneseLines() {
  std::vector<std::string> lines;
  if (const char* real = std::getenv("MIZUTORI_BENCH_JAPANESE")) {
    std::ifstream in(real, std::ios::binary);
    std::vector<std::string> source;
    for (std::string line; std::getline(in, line);) source.push_back(line);
    for (std::size_t i = 0; !source.empty() && lines.size() < 60000; ++i)
      lines.push_back(source[i % source.size()]);
    return lines;
  }
  static constexpr std::string_view kWords[] = {
      "検索", "文字列", "指定",       "ディレクトリ", "ファイル", "結果",   "表示",   "行",
      "池",   "朝",     "霧",         "春",           "夏",       "秋",     "冬",     "会議",
      "資料", "報告",   "予定",       "変更",         "確認",     "お願い", "します", "ました",
      "です", "ます",   "こと",       "もの",         "ため",     "東京",   "大阪",   "名古屋",
      "札幌", "福岡",   "今日",       "明日",         "昨日",     "時間",   "場所",   "連絡",
      "先生", "学生",   "会社",       "ソフト",       "表",       "能",     "構",     "十",
      "申",   "ソース", "プログラム", "データ",       "設定",     "の",     "が",     "を",
      "に",   "は",     "と",         "で",           "、",       "水曜日", "水道",   "白鳥",
      "鳥居", "ｱｲｳ",    "Windows",    "OK",           "2024年",   "（注）", "「",     "」"};
  std::mt19937 rng(11);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  std::uniform_int_distribution<int> count(3, 18), pick(0, 20999), indent(0, 9);
  for (int line = 0; line < 60000; ++line) {
    std::string text;
    const bool indented = indent(rng) < 3;
    if (indented) text += "  ";
    for (int i = count(rng); i > 0; --i) {
      if (pick(rng) == 0) text += "水鳥";  // 10.5 words a line: one line in 2000
      text += kWords[word(rng)];
    }
    if (indented) text += "。";
    lines.push_back(text);
  }
  return lines;
}

const char* JapaneseName(const char* name) {
  static std::vector<std::string> names;
  return names
      .emplace_back(std::getenv("MIZUTORI_BENCH_JAPANESE") ? std::string("real_") + name
                                                           : std::string(name))
      .c_str();
}

// The prose with LF.
const std::string& JapaneseUtf8File() {
  static const std::string path = MadeFile(JapaneseName("japanese_utf8.txt"), [] {
    std::string text;
    for (const std::string& line : JapaneseLines()) text.append(line).append("\n");
    return text;
  });
  return path;
}

// The same prose in code page 932 with CR LF, as a Windows tree holds it;
// a line code page 932 cannot hold is left out.
const std::string& JapaneseCp932File() {
  static const std::string path = MadeFile(JapaneseName("japanese_cp932.txt"), [] {
    std::string text;
    for (const std::string& line : JapaneseLines())
      if (const auto cp932 = Utf8ToCp932(line)) text.append(*cp932).append("\r\n");
    return text;
  });
  return path;
}

// 60000 lines of English text with LF, 0 to 100 bytes, as manuals and
// documentation under /usr/share hold: no byte above 0x7F.
const std::string& ShareFile() {
  static const std::string path = MadeFile("share.txt", [] {
    static constexpr std::string_view kWords[] = {
        "the",    "of",        "and",     "to",        "a",
        "in",     "is",        "that",    "for",       "it",
        "as",     "with",      "be",      "on",        "not",
        "this",   "file",      "option",  "value",     "default",
        "see",    "use",       "--help",  "directory", "configuration",
        "system", "user",      "package", "version",   "License",
        "GNU",    "Copyright", "(C)",     "2019",      "http://www.example.org/",
        "<tag>",  "=",         "{",       "}",         "printf(\"%s\\n\");",
        "#",      "*",         "-",       "Debian",    "README"};
    std::mt19937 rng(13);
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> length(0, 100), pick(0, 1999);
    std::string text;
    for (int line = 0; line < 60000; ++line) {
      const std::size_t end = text.size() + static_cast<std::size_t>(length(rng));
      if (pick(rng) == 0) text += "Mizutori ";
      while (text.size() < end) text.append(kWords[word(rng)]).append(" ");
      text += "\n";
    }
    return text;
  });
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
         const std::string& path, const char* text, bool caseSensitive, const char* utf8 = "",
         const char* eucjp = "") {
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
    session.SearchTextEucJp = eucjp;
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

// A Japanese text, 水鳥: its code page 932 form alone, with its UTF-8 form
// beside it in the same pass, and with its EUC-JP form as well, as the run
// looks for a non-ASCII text.
constexpr const char* kMizutoriCp932 = "\x90\x85\x92\xb9";
constexpr const char* kMizutoriUtf8 = "\xe6\xb0\xb4\xe9\xb3\xa5";
constexpr const char* kMizutoriEucJp = "\xbf\xe5\xc4\xbb";

void RunForms(benchmark::State& state, ScanKernel kernel, const std::string& path, int forms) {
  Run(state, BlockScanFile, {kernel, kScanBlockSize}, path, kMizutoriCp932, true,
      forms > 1 ? kMizutoriUtf8 : "", forms > 2 ? kMizutoriEucJp : "");
}

void Forms(benchmark::State& state, ScanKernel kernel, int forms) {
  RunForms(state, kernel, BenchFile(), forms);
}

// 水鳥 in two and in three forms over each realistic file, and an ASCII
// text (one form) over the English one, with every kernel:
// Texts/FILE_KERNEL_FORMS.
const bool kTextsRegistered = [] {
  struct Kernel {
    const char* name;
    ScanKernel kernel;
  };
  static constexpr Kernel kKernels[] = {{"avx512", ScanKernel::kAvx512},
                                        {"avx2", ScanKernel::kAvx2},
                                        {"sse2", ScanKernel::kSse2},
                                        {"neon", ScanKernel::kNeon},
                                        {"portable", ScanKernel::kPortable}};
  struct File {
    const char* name;
    const std::string& (*path)();
  };
  static constexpr File kFiles[] = {
      {"ja_cp932", JapaneseCp932File}, {"ja_utf8", JapaneseUtf8File}, {"share", ShareFile}};
  for (const File& file : kFiles) {
    for (const Kernel& k : kKernels) {
      for (const int forms : {2, 3}) {
        const std::string name =
            std::string("Texts/") + file.name + "_" + k.name + (forms == 2 ? "_two" : "_three");
        benchmark::RegisterBenchmark(name.c_str(), [file, k, forms](benchmark::State& state) {
          RunForms(state, k.kernel, file.path(), forms);
        });
      }
    }
  }
  for (const Kernel& k : kKernels) {
    const std::string name = std::string("Texts/share_") + k.name + "_ascii";
    benchmark::RegisterBenchmark(name.c_str(), [k](benchmark::State& state) {
      Run(state, BlockScanFile, {k.kernel, kScanBlockSize}, ShareFile(), "Mizutori", true);
    });
  }
  return true;
}();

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

BENCHMARK_CAPTURE(Forms, avx512_one, ScanKernel::kAvx512, 1);
BENCHMARK_CAPTURE(Forms, avx512_two, ScanKernel::kAvx512, 2);
BENCHMARK_CAPTURE(Forms, avx512_three, ScanKernel::kAvx512, 3);
BENCHMARK_CAPTURE(Forms, avx2_one, ScanKernel::kAvx2, 1);
BENCHMARK_CAPTURE(Forms, avx2_two, ScanKernel::kAvx2, 2);
BENCHMARK_CAPTURE(Forms, avx2_three, ScanKernel::kAvx2, 3);
BENCHMARK_CAPTURE(Forms, sse2_one, ScanKernel::kSse2, 1);
BENCHMARK_CAPTURE(Forms, sse2_two, ScanKernel::kSse2, 2);
BENCHMARK_CAPTURE(Forms, sse2_three, ScanKernel::kSse2, 3);
BENCHMARK_CAPTURE(Forms, neon_one, ScanKernel::kNeon, 1);
BENCHMARK_CAPTURE(Forms, neon_two, ScanKernel::kNeon, 2);
BENCHMARK_CAPTURE(Forms, neon_three, ScanKernel::kNeon, 3);
BENCHMARK_CAPTURE(Forms, portable_one, ScanKernel::kPortable, 1);
BENCHMARK_CAPTURE(Forms, portable_two, ScanKernel::kPortable, 2);
BENCHMARK_CAPTURE(Forms, portable_three, ScanKernel::kPortable, 3);

BENCHMARK_CAPTURE(LongLine, avx512, ScanKernel::kAvx512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongLine, avx2, ScanKernel::kAvx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongLine, sse2, ScanKernel::kSse2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongLine, neon, ScanKernel::kNeon)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongLine, portable, ScanKernel::kPortable)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mizutori

BENCHMARK_MAIN();
