// The block scan against the plain line-by-line scan: many random files
// made of the bytes that matter (line ends, 0x1A, letters of both cases,
// double-byte pieces, long lines, fragments of the search text), every
// kernel, block ends put anywhere, both comparison modes.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "search/filescan.h"
#include "search/searchrun.h"
#include "tests/search/fixture.h"
#include "tests/search/recordinghost.h"
#include "tests/search/referencescan.h"

namespace mizutori::test {
namespace {

// What one scan leaves behind in the session and the host. The line numbers are kept for the
// failure message; the other fields decide whether two scans agree.
struct Outcome {
  ScanResult result;
  std::vector<std::string> entries;
  std::int16_t hitCount;
  std::int16_t maxWidth;
  std::int16_t totalHeight;
  std::vector<unsigned> lines;
};

// Runs either scan on a session and host of its own, so nothing carries over between the runs
// compared. hitsBefore stands in for hits found in earlier files, as the session's count runs on
// from it.
template <typename Scan>
Outcome RunScan(Scan scan, const std::string& path, const std::string& needle, bool sensitive,
                std::int16_t hitsBefore) {
  SearchSession session;
  session.CurrentPath = path;
  session.SearchText = needle;
  session.HitCount = hitsBefore;
  RecordingHost host;
  host.caseSensitive = sensitive;
  host.width = 0;
  Outcome out;
  out.result = scan(session, host);
  out.entries = host.Entries();
  for (const HitRecord& hit : host.hits) {
    out.lines.push_back(hit.Line);
    host.width = static_cast<std::int16_t>(host.width + 1);
  }
  out.hitCount = session.HitCount;
  out.maxWidth = session.MaxHitWidth;
  out.totalHeight = session.TotalHitHeight;
  return out;
}

// There is no default case, so compilers can warn when a new kernel is not named here; "?" answers
// for a value outside the enumerators.
const char* KernelName(ScanKernel kernel) {
  switch (kernel) {
    case ScanKernel::kAuto:
      return "auto";
    case ScanKernel::kPortable:
      return "portable";
    case ScanKernel::kSse2:
      return "sse2";
    case ScanKernel::kAvx2:
      return "avx2";
    case ScanKernel::kAvx512:
      return "avx512";
  }
  return "?";
}

// Every kernel this processor runs; the others are named once, so that a
// run never leaves a kernel out unseen.
class KernelsAndBlocks : public testing::Test {
 protected:
  // Runs once for the whole suite, before its first test, so the list is printed once.
  static void SetUpTestSuite() {
    std::string ran, skipped;
    // The conditional yields one of the two strings itself, not a copy, so append changes it in
    // place.
    for (const ScanKernel k :
         {ScanKernel::kPortable, ScanKernel::kSse2, ScanKernel::kAvx2, ScanKernel::kAvx512})
      (CanRunScanKernel(k) ? ran : skipped).append(" ").append(KernelName(k));
    std::printf("[ kernels  ] run:%s\n", ran.c_str());
    if (!skipped.empty())
      std::printf("[ kernels  ] skipped, this processor cannot run them:%s\n", skipped.c_str());
  }

  // Kernels the processor cannot run are left out, as their instructions would crash the test.
  // kAuto is not listed either; EventsAtBlockStarts uses it.
  static std::vector<ScanKernel> Kernels() {
    std::vector<ScanKernel> kernels;
    for (const ScanKernel k :
         {ScanKernel::kPortable, ScanKernel::kSse2, ScanKernel::kAvx2, ScanKernel::kAvx512})
      if (CanRunScanKernel(k)) kernels.push_back(k);
    return kernels;
  }

  // Every kernel at every block size gives what the line-by-line scan gives.
  void ExpectSameAsByLines(const std::string& path, const std::string& bytes,
                           const std::string& needle, bool sensitive, std::int16_t hitsBefore,
                           const std::vector<std::size_t>& blockSizes) {
    // The line-by-line result is taken once and serves as the measure for every pair of kernel and
    // block size. The file at `path` must already hold `bytes`, which are used here only for the
    // message.
    const Outcome want = RunScan(ScanFileByLines, path, needle, sensitive, hitsBefore);
    for (const ScanKernel kernel : Kernels()) {
      for (const std::size_t block : blockSizes) {
        const ScanSettings settings{kernel, block};
        const Outcome got =
            RunScan([&](SearchSession& session,
                        SearchHost& host) { return ScanFile(session, host, settings); },
                    path, needle, sensitive, hitsBefore);
        const bool same = got.result == want.result && got.entries == want.entries &&
                          got.hitCount == want.hitCount && got.maxWidth == want.maxWidth &&
                          got.totalHeight == want.totalHeight;
        EXPECT_TRUE(same) << "kernel " << KernelName(kernel) << " block " << block << " needle "
                          << testing::PrintToString(needle)
                          << (sensitive ? " case-sensitive" : " ignoring case") << "\nfile "
                          << testing::PrintToString(bytes.substr(0, 2000)) << "\nwant "
                          << static_cast<int>(want.result) << " lines "
                          << testing::PrintToString(want.lines) << "\ngot  "
                          << static_cast<int>(got.result) << " lines "
                          << testing::PrintToString(got.lines);
        // One mismatch is enough: the other pairs would likely repeat the same long message.
        // Callers look at HasFailure() to stop as well.
        if (!same) return;
      }
    }
  }
};

// Adds random pieces until a target of 0 to 1500 bytes is reached; the last piece may overshoot
// it. Of 1000 draws about 3 give 0x1A, 17 a long run, 100 a whole search text and the rest a short
// piece.
std::string RandomFile(std::mt19937& rng, const std::vector<std::string>& needles) {
  // "@", "[", "`" and "{" are the direct neighbours of the letters in ASCII, where case folding
  // with a range off by one would show. The pair 0x83 0x5C ends in the byte of a backslash and
  // 0x83 0x61 in that of "a", so a plain byte search could match inside a character.
  static const std::vector<std::string> kPieces = {
      "a",    "b",      "c",   "A",    "B",    "C",  "x",  " ",        "\r",       "\n", "\r\n",
      "\n\r", "\r\r\n", "abc", "ABC",  "aBc",  "ab", "bc", "\x83\x5c", "\x83\x61", "\\", "{",
      "[",    "`",      "@",   "\xe1", "\xc1", "z",  "Z",  "\x82\x60", "\x82\x81"};
  std::uniform_int_distribution<int> size(0, 1500);
  std::uniform_int_distribution<int> pick(0, 999);
  std::string out;
  const int target = size(rng);
  while (static_cast<int>(out.size()) < target) {
    const int r = pick(rng);
    if (r < 3) {
      out += '\x1a';
    } else if (r < 20) {
      // A long line, with or without something to find near byte 255.
      const std::size_t run = 200 + static_cast<std::size_t>(pick(rng) % 150);
      // The run is 200 to 349 bytes long, so it can end on either side of byte 255.
      out += std::string(run, pick(rng) % 2 ? 'x' : 'a');
    } else if (r < 120) {
      out += needles[static_cast<std::size_t>(pick(rng)) % needles.size()];
    } else {
      out += kPieces[static_cast<std::size_t>(pick(rng)) % kPieces.size()];
    }
  }
  return out;
}

TEST_F(KernelsAndBlocks, RandomFilesGiveTheSameEntries) {
  // Some search texts hold a line end or 0x1A themselves. "a\x1a" and "b" are separate literals
  // because \x1ab would be read as one hex number.
  const std::vector<std::string> needles = {"abc",
                                            "aBc",
                                            "a",
                                            "C",
                                            "ca",
                                            "\\",
                                            "\x83\x5c",
                                            "\x83\x41",
                                            "bc a",
                                            "[",
                                            "`",
                                            "z",
                                            "xa",
                                            "\x82\x81",
                                            "c\r",
                                            "\n",
                                            "a\x1a"
                                            "b",
                                            std::string(40, 'a'),
                                            std::string(250, 'x'),
                                            std::string(255, 'a'),
                                            "xxxxa"};
  // Sizes down to a single byte split every text and line end; others sit just beside 64 and 255.
  const std::vector<std::size_t> blocks = {1, 2, 3, 7, 63, 64, 65, 100, 255, 256, 300, 4096};
  // The fixed seed repeats the same files from run to run, though another standard library may
  // draw different ones from it.
  std::mt19937 rng(20241220);
  TempTree tree;
  for (int round = 0; round < 300; ++round) {
    const std::string bytes = RandomFile(rng, needles);
    const std::string path = tree.Write(std::string("f").append(std::to_string(round % 10)), bytes);
    const std::string& needle = needles[static_cast<std::size_t>(round) % needles.size()];
    // The mode changes after each pass through the 21 search texts: rounds 0 to 20 ignore case, 21
    // to 41 respect it. 300 rounds give each text at least seven files in either mode.
    const bool sensitive = (round / static_cast<int>(needles.size())) % 2 == 1;
    // Every seventh round starts with a high hit count instead of zero.
    const std::int16_t hitsBefore = round % 7 == 0 ? 3995 : 0;
    ExpectSameAsByLines(path, bytes, needle, sensitive, hitsBefore, blocks);
    if (HasFailure()) return;
  }
}

// Lines full of the search text on and on after their 255th byte, the
// text straddling byte 255, and the short lines after them: the hits, and
// the line numbers after a long line, whatever the block ends.
TEST_F(KernelsAndBlocks, LongLinesFullOfTheText) {
  struct LongCase {
    std::string needle;
    bool sensitive;
  };
  const LongCase cases[] = {
      {"a", true}, {"ab", true}, {"aB", false}, {std::string(40, 'a'), true}, {"A", false}};
  const std::string ends[] = {"\r", "\n", "\r\n"};
  TempTree tree;
  for (const LongCase& c : cases) {
    for (const std::string& end : ends) {
      std::string bytes;
      // The prefix moves the first text along byte 255. For the 40-byte text, 215 makes it end
      // exactly there (215 + 40 = 255), while 214 and 253 make it end before and after.
      for (const std::size_t prefix : {0u, 200u, 214u, 215u, 253u, 254u, 255u, 256u, 300u}) {
        bytes += std::string(prefix, 'x');
        for (int i = 0; i < 1500; ++i) bytes += c.needle;
        // The short line has a hit of its own, whose line number shows whether the long line was
        // counted once.
        bytes += end + "x" + c.needle + end;
      }
      bytes += std::string(400, 'x') + Repeat("ab", 2000) + "\x1a" + "ab" + end;
      const std::string path = tree.Write("long", bytes);
      ExpectSameAsByLines(path, bytes, c.needle, c.sensitive, 0,
                          {64, 100, 255, 256, 257, 1000, 4096, kScanBlockSize});
      if (HasFailure()) return;
    }
  }
}

// A line that begins right on a 64-byte chunk, after a chunk with a hit,
// and has its own hit only in a later chunk: its entry holds its own text,
// not the line before it as well.
TEST_F(KernelsAndBlocks, LineBeginningOnAChunkAfterAHit) {
  TempTree tree;
  for (const std::string end : {"\r\n", "\n", "\r"}) {
    // The first line fills exactly 64 bytes: with "\r\n" it is 2 + 60 + 2. The second begins at
    // offset 64 and has its "b" at 64 + 70 = 134, in the third chunk.
    const std::string bytes =
        "ab" + std::string(62 - end.size(), 'x') + end + std::string(70, 'x') + "b" + end;
    const std::string path = tree.Write("f", bytes);
    ExpectSameAsByLines(path, bytes, "b", true, 0, {100, 4096, kScanBlockSize});
    if (HasFailure()) return;
  }
}

// With events at block starts too: the status counts lines in tens and
// never goes back, and a cancel seen at a block start ends the file there.
TEST_F(KernelsAndBlocks, EventsAtBlockStarts) {
  TempTree tree;
  const std::string path = tree.Write("f", Repeat("xyz\r\n", 300));  // no hits: block events only
  SearchSession session;
  session.CurrentPath = path;
  session.SearchText = "abc";
  RecordingHost host;
  const std::string head = "検索中:" + path + " Line: ";
  // Runs inside the scan each time the host handles events, so the cancel arrives in the middle of
  // the file.
  host.onEvents = [&] {
    if (host.LastStatus() == head + "100") session.Cancelled = true;
  };
  // A cancelled scan still reports srDone; only the session's flag tells that it was cut short.
  EXPECT_EQ(ScanFile(session, host, {ScanKernel::kAuto, 64}), srDone);
  const std::vector<std::string> statuses = host.Statuses();
  // front() and back() need a vector that is not empty.
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses.front(), head + "0");
  EXPECT_EQ(statuses.back(), head + "100") << "nothing after the cancel";
  int last = 0;
  for (const std::string& status : statuses) {
    // Must hold before the number is cut out, as stoi throws on text that does not begin with one.
    ASSERT_TRUE(status.starts_with(head)) << status;
    const int line = std::stoi(status.substr(head.size()));
    EXPECT_EQ(line % 10, 0) << status;
    EXPECT_GE(line, last) << status;
    last = line;
  }
  // Events are handled exactly once for each status shown.
  EXPECT_EQ(host.events, static_cast<int>(statuses.size()));
}

TEST_F(KernelsAndBlocks, LineLimitAcrossBlocks) {
  struct LimitCase {
    std::string bytes;
  };
  const std::string ends[] = {"\r", "\n", "\r\n"};
  std::vector<std::string> files;
  for (const std::size_t lines : {65533u, 65534u, 65535u, 65540u}) {
    std::string bytes;
    for (std::size_t i = 0; i < lines; ++i) {
      // Hits are sparse, but the last two rounds of the loop always add one: for 65535 these are i
      // = 65533 and 65534. Writing i + 3 > lines avoids an unsigned subtraction.
      if (i % 997 == 0 || i + 3 > lines) bytes += "xabc";
      bytes += ends[i % 3];
    }
    files.push_back(bytes);
    // The same bytes again, now ending in a hit with no line end after it.
    files.push_back(bytes + "abc");
  }
  TempTree tree;
  for (const std::string& bytes : files) {
    const std::string path = tree.Write("lines", bytes);
    for (const bool sensitive : {false, true})
      ExpectSameAsByLines(path, bytes, "abc", sensitive, 0, {1000, 4096, kScanBlockSize});
  }
}

}  // namespace
}  // namespace mizutori::test
