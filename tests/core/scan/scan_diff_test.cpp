// The block scan against the plain line-by-line scan: many random files
// made of the bytes that matter (line ends, 0x1A, letters of both cases,
// double-byte pieces, long lines, fragments of the search text), every
// kernel, block ends put anywhere, both comparison modes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/run/runsink.h"
#include "core/scan/filescan.h"
#include "core/scan/kernels/scankernel.h"
#include "core/search/searchrun.h"
#include "core/text/casefold.h"
#include "tests/core/run/fixture.h"
#include "tests/core/run/recordinghost.h"
#include "tests/core/scan/referencescan.h"

namespace mizutori::test {
namespace {

struct Outcome {
  ScanResult result;
  std::vector<std::string> entries;
  std::int16_t hitCount;
  std::int16_t maxWidth;
  std::int16_t totalHeight;
  std::vector<unsigned> lines;
};

// The forms of a search text as the session holds them: code page 932,
// UTF-8 (empty: the first is the only one) and EUC-JP.
struct Forms {
  Forms(std::string cp932Form, std::string utf8Form = {}, std::string eucjpForm = {})
      : cp932(std::move(cp932Form)), utf8(std::move(utf8Form)), eucjp(std::move(eucjpForm)) {}
  std::string cp932, utf8, eucjp;
};

void PrintTo(const Forms& forms, std::ostream* os) {
  *os << testing::PrintToString(forms.cp932) << " / " << testing::PrintToString(forms.utf8) << " / "
      << testing::PrintToString(forms.eucjp);
}

template <typename Scan>
Outcome RunScan(Scan scan, const std::string& path, const Forms& forms, bool sensitive,
                std::int16_t hitsBefore) {
  SearchSession session;
  session.CurrentPath = path;
  session.SearchText = forms.cp932;
  session.SearchTextUtf8 = forms.utf8;
  session.SearchTextEucJp = forms.eucjp;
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

constexpr ScanKernel kKernels[] = {ScanKernel::kPortable, ScanKernel::kSse2, ScanKernel::kAvx2,
                                   ScanKernel::kAvx512, ScanKernel::kNeon};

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
    case ScanKernel::kNeon:
      return "neon";
  }
  return "?";
}

// Every kernel this processor runs; the others are named once, so that a
// run never leaves a kernel out unseen.
class KernelsAndBlocks : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string ran, skipped;
    for (const ScanKernel k : kKernels)
      (CanRunScanKernel(k) ? ran : skipped).append(" ").append(KernelName(k));
    std::printf("[ kernels  ] run:%s\n", ran.c_str());
    if (!skipped.empty())
      std::printf("[ kernels  ] skipped, this processor cannot run them:%s\n", skipped.c_str());
  }

  static std::vector<ScanKernel> Kernels() {
    std::vector<ScanKernel> kernels;
    for (const ScanKernel k : kKernels)
      if (CanRunScanKernel(k)) kernels.push_back(k);
    return kernels;
  }

  // Every kernel at every block size gives what the line-by-line scan gives
  // for `forms`.
  void ExpectSameAsByLines(const std::string& path, const std::string& bytes, const Forms& forms,
                           bool sensitive, std::int16_t hitsBefore,
                           const std::vector<std::size_t>& blockSizes) {
    const Outcome want = RunScan(ScanFileByLines, path, forms, sensitive, hitsBefore);
    for (const ScanKernel kernel : Kernels()) {
      for (const std::size_t block : blockSizes) {
        const ScanSettings settings{kernel, block};
        const Outcome got =
            RunScan([&](SearchSession& session,
                        SearchHost& host) { return ScanCurrentFile(session, host, settings); },
                    path, forms, sensitive, hitsBefore);
        const bool same = got.result == want.result && got.entries == want.entries &&
                          got.hitCount == want.hitCount && got.maxWidth == want.maxWidth &&
                          got.totalHeight == want.totalHeight;
        EXPECT_TRUE(same) << "kernel " << KernelName(kernel) << " block " << block << " forms "
                          << testing::PrintToString(forms)
                          << (sensitive ? " case-sensitive" : " ignoring case") << "\nfile "
                          << testing::PrintToString(bytes.substr(0, 2000)) << "\nwant "
                          << static_cast<int>(want.result) << " lines "
                          << testing::PrintToString(want.lines) << "\ngot  "
                          << static_cast<int>(got.result) << " lines "
                          << testing::PrintToString(got.lines);
        if (!same) return;
      }
    }
  }
};

std::string RandomFile(std::mt19937& rng, const std::vector<std::string>& needles) {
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
  const std::vector<std::size_t> blocks = {1, 2, 3, 7, 63, 64, 65, 100, 255, 256, 300, 4096};
  std::mt19937 rng(20241220);
  TempTree tree;
  for (int round = 0; round < 300; ++round) {
    const std::string bytes = RandomFile(rng, needles);
    const std::string path = tree.Write(std::string("f").append(std::to_string(round % 10)), bytes);
    const std::string& needle = needles[static_cast<std::size_t>(round) % needles.size()];
    const bool sensitive = (round / static_cast<int>(needles.size())) % 2 == 1;
    const std::int16_t hitsBefore = round % 7 == 0 ? 3995 : 0;
    ExpectSameAsByLines(path, bytes, needle, sensitive, hitsBefore, blocks);
    if (HasFailure()) return;
  }
}

// Two and three forms of a non-ASCII text in one pass: Japanese in code
// page 932, UTF-8 and EUC-JP, with ASCII letters at either end in both
// comparison modes; forms of different lengths, one inside another, one a
// prefix of the others; a text only UTF-8 can hold (no code page 932 form,
// with and without a third); long forms near the 255-byte limit. Files made
// of the forms, their pieces, forms running into each other on one line,
// and the bytes that matter to the line rule, cut into blocks anywhere.
TEST_F(KernelsAndBlocks, FormsGiveTheSameEntries) {
  const Forms cases[] = {
      {"\x93\xfa\x96\x7b", "\xe6\x97\xa5\xe6\x9c\xac"},                      // 日本
      {"\x93\xfa\x96\x7b", "\xe6\x97\xa5\xe6\x9c\xac", "\xc6\xfc\xcb\xdc"},  // 日本
      {"ab\x93\xfa", "ab\xe6\x97\xa5"},                                      // ab日
      {"ab\x93\xfa", "ab\xe6\x97\xa5", "ab\xc6\xfc"},                        // ab日
      {"aB\x93\xfaz", "aB\xe6\x97\xa5z", "aB\xc6\xfcz"},                     // aB日z
      {"\x83\x5c", "\xe3\x82\xbd", "\xa5\xbd"},                              // ソ
      {"\xb1", "\xef\xbd\xb1"},                                              // ｱ, one byte
      {"\xb1", "\xef\xbd\xb1", "\x8e\xb1"},                                  // ｱ: 1, 3, 2 bytes
      {"x\x82\xa0", "x\xe3\x81\x82", "x\xa4\xa2"},                           // xあ
      {"",
       "Gr\xc3\xbc\xc3\x9f"
       "e"},  // Grüße
      {"", "Gr\xc3\xbc\xc3\x9f", "Gr\x8f\xab\xe4"},
      // One form a prefix of the others, and the forms begin alike.
      {"\xa4\xa2x", "\xa4\xa2xyz\xe3", "\xa4\xa2"},
      {"a\x93\xfa", "a\x93\xfa\x96", "A\x93"},
      {std::string("\x93\xfa").append(200, 'a'), std::string("\xe6\x97\xa5").append(200, 'a'),
       std::string("\xc6\xfc").append(200, 'a')},
      {std::string(252, 'a').append("\x93\xfa"), std::string(250, 'a').append("\xe6\x97\xa5"),
       std::string(253, 'a').append("\xc6")},
  };
  const std::vector<std::size_t> blocks = {1, 7, 64, 65, 255, 256, 4096};
  std::mt19937 rng(20261220);
  TempTree tree;
  int round = 0;
  for (const Forms& c : cases) {
    std::vector<std::string> forms;
    for (const std::string* form : {&c.cp932, &c.utf8, &c.eucjp})
      if (!form->empty()) forms.push_back(*form);
    std::vector<std::string> pieces;
    for (std::size_t f = 0; f < forms.size(); ++f) {
      const std::string& form = forms[f];
      const std::string& other = forms[(f + 1) % forms.size()];
      pieces.push_back(form);
      pieces.push_back(form.substr(0, (form.size() + 1) / 2));
      pieces.push_back(form.substr(1));
      pieces.push_back(form + other);
      pieces.push_back(form.substr(0, form.size() - 1) + other);
      pieces.push_back(form + "\r\n" + other);
    }
    for (int i = 0; i < 24; ++i, ++round) {
      const std::string bytes = RandomFile(rng, pieces);
      const std::string path =
          tree.Write(std::string("f").append(std::to_string(round % 10)), bytes);
      const bool sensitive = i % 2 == 1;
      ExpectSameAsByLines(path, bytes, c, sensitive, i % 5 == 0 ? 3990 : 0, blocks);
      if (HasFailure()) return;
    }
  }
}

// Lines full of the search text on and on after their 255th byte, the
// text straddling byte 255, and the short lines after them: the hits, and
// the line numbers after a long line, whatever the block ends.
TEST_F(KernelsAndBlocks, LongLinesFullOfTheText) {
  struct LongCase {
    Forms forms;
    bool sensitive;
  };
  const LongCase cases[] = {
      {{"a"}, true},
      {{"ab"}, true},
      {{"aB"}, false},
      {{std::string(40, 'a')}, true},
      {{"A"}, false},
      // 日 in three forms of 2, 3 and 2 bytes, one after another.
      {{"\x93\xfa", "\xe6\x97\xa5", "\xc6\xfc"}, true},
      {{"a\x93\xfa", "A\xe6\x97\xa5",
        "\xc6\xfc"
        "b"},
       false},
  };
  const std::string ends[] = {"\r", "\n", "\r\n"};
  TempTree tree;
  for (const LongCase& c : cases) {
    std::vector<std::string> forms;
    for (const std::string* form : {&c.forms.cp932, &c.forms.utf8, &c.forms.eucjp})
      if (!form->empty()) forms.push_back(*form);
    for (const std::string& end : ends) {
      std::string bytes;
      for (const std::size_t prefix : {0u, 200u, 214u, 215u, 253u, 254u, 255u, 256u, 300u}) {
        bytes += std::string(prefix, 'x');
        for (std::size_t i = 0; i < 1500; ++i) bytes += forms[i % forms.size()];
        for (const std::string& form : forms) bytes += end + "x" + form + end;
      }
      bytes += std::string(400, 'x') + Repeat("ab", 2000) + "\x1a" + "ab" + end;
      const std::string path = tree.Write("long", bytes);
      ExpectSameAsByLines(path, bytes, c.forms, c.sensitive, 0,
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
    const std::string bytes =
        "ab" + std::string(62 - end.size(), 'x') + end + std::string(70, 'x') + "b" + end;
    const std::string path = tree.Write("f", bytes);
    ExpectSameAsByLines(path, bytes, {"b"}, true, 0, {100, 4096, kScanBlockSize});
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
  host.onEvents = [&] {
    if (host.LastStatus() == head + "100") session.Cancelled = true;
  };
  EXPECT_EQ(ScanCurrentFile(session, host, {ScanKernel::kAuto, 64}), srDone);
  const std::vector<std::string> statuses = host.Statuses();
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses.front(), head + "0");
  EXPECT_EQ(statuses.back(), head + "100") << "nothing after the cancel";
  int last = 0;
  for (const std::string& status : statuses) {
    ASSERT_TRUE(status.starts_with(head)) << status;
    const int line = std::stoi(status.substr(head.size()));
    EXPECT_EQ(line % 10, 0) << status;
    EXPECT_GE(line, last) << status;
    last = line;
  }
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
      if (i % 997 == 0 || i + 3 > lines) bytes += "xabc";
      bytes += ends[i % 3];
    }
    files.push_back(bytes);
    files.push_back(bytes + "abc");
  }
  TempTree tree;
  for (const std::string& bytes : files) {
    const std::string path = tree.Write("lines", bytes);
    for (const bool sensitive : {false, true})
      ExpectSameAsByLines(path, bytes, {"abc"}, sensitive, 0, {1000, 4096, kScanBlockSize});
  }
}

// Each kernel's masks, chunk by chunk, against the line rule taken one byte
// at a time: the line starts and ends, the 0x1A bytes and the candidates
// exactly, the count of the ends, and Any never false where there is
// something. One form, two or three, of every length a chunk's loads reach past
// it with, in both comparison modes, over bytes near the ones the masks look
// for.
TEST_F(KernelsAndBlocks, MasksFollowTheLineRule) {
  std::mt19937 rng(9);
  const unsigned char kBytes[] = {'\r', '\n', 0x1A, 'a',  'A',  'b',  'B',  'z',  '{',  '`',
                                  '@',  0x00, 0x01, 0x0B, 0x0C, 0x0E, 0x19, 0x1B, 0x2A, 0x3A,
                                  0x7F, 0x80, 0x81, 0x8A, 0x8D, 0x9A, 0xE1, 0xFF, 0x61, 0x41};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1);
  std::vector<unsigned char> buffer(64 + 1 + 512);
  for (int round = 0; round < 4000; ++round) {
    for (unsigned char& b : buffer) b = kBytes[pick(rng)];
    const unsigned char* p = buffer.data() + 1;
    // One form, or two or three of different lengths (no empty one then).
    const int forms = round % 3 == 0 ? 2 + round % 2 : 1;
    const bool sensitive = round % 2 == 0;
    std::vector<unsigned char> texts[scan::Needles::kMax];
    scan::Needles needles{};
    needles.count = forms;
    needles.exact = true;
    for (int f = 0; f < forms; ++f) {
      const std::size_t length =
          forms == 1 && round % 7 == 0 ? 0 : 1 + static_cast<std::size_t>(rng() % 255);
      texts[f].resize(length);
      for (unsigned char& b : texts[f]) b = kBytes[pick(rng)];
      if (!sensitive)
        for (unsigned char& b : texts[f]) b = FoldByte(b);
      scan::Needle& needle = needles.form[f];
      needle = {texts[f].data(), length, sensitive, (round + f) % 11 != 0, 0, 0, 0, 0};
      const auto fold = [&](unsigned char b, unsigned char& orBits, unsigned char& value) {
        orBits = !sensitive && b >= 'A' && b <= 'Z' ? 0x20 : 0x00;
        value = static_cast<unsigned char>(b | orBits);
      };
      fold(length ? texts[f][0] : 0, needle.firstOr, needle.firstVal);
      fold(length ? texts[f][length - 1] : 0, needle.lastOr, needle.lastVal);
      needles.exact = needles.exact && needle.firstOr == 0 && needle.lastOr == 0;
      needles.shortest = f == 0 ? length : std::min(needles.shortest, length);
      needles.longest = f == 0 ? length : std::max(needles.longest, length);
    }

    scan::ChunkMaskSet want{};
    for (int i = 0; i < 64; ++i) {
      const auto bit = std::uint64_t{1} << i;
      if (p[i - 1] == '\n' || (p[i - 1] == '\r' && p[i] != '\n')) want.starts |= bit;
      if (p[i] == '\n' || (p[i] == '\r' && p[i + 1] != '\n')) want.ends |= bit;
      if (p[i] == 0x1A) want.stops |= bit;
      for (int f = 0; f < forms; ++f) {
        const scan::Needle& needle = needles.form[f];
        const std::size_t tail = needle.length ? needle.length - 1 : 0;
        if (needle.searchable && (p[i] | needle.firstOr) == needle.firstVal &&
            (p[i + tail] | needle.lastOr) == needle.lastVal)
          want.finds |= bit;
      }
    }
    want.endCount = static_cast<unsigned>(__builtin_popcountll(want.ends));
    for (const ScanKernel kernel : Kernels()) {
      scan::ChunkMaskSet got{};
      scan::KernelFor(kernel)->masks(needles, p, got);
      const bool same = got.starts == want.starts && got.ends == want.ends &&
                        got.stops == want.stops && got.finds == want.finds &&
                        got.endCount == want.endCount && got.endCountOfBits == want.endCount &&
                        (got.any || !(want.finds | want.stops));
      ASSERT_TRUE(same) << "kernel " << KernelName(kernel) << " round " << round << " forms "
                        << forms << (sensitive ? " case-sensitive" : " ignoring case") << std::hex
                        << "\nstarts " << got.starts << " want " << want.starts << "\nends   "
                        << got.ends << " want " << want.ends << "\nstops  " << got.stops << " want "
                        << want.stops << "\nfinds  " << got.finds << " want " << want.finds
                        << std::dec << "\ncount  " << got.endCount << " / " << got.endCountOfBits
                        << " want " << want.endCount << " any " << got.any;
    }
  }
}

}  // namespace
}  // namespace mizutori::test
