// Short texts, the comparison ignoring case, code page 932 and the line rule.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/text/casefold.h"
#include "core/text/cp932.h"
#include "core/text/linereader.h"
#include "core/text/shorttext.h"
#include "core/text/textfile.h"
#include "tests/support/temptree.h"

namespace fs = std::filesystem;
using namespace mizutori;

namespace {

using mizutori::test::TempTree;

// All lines of a file by the line rule.
std::vector<std::string> ReadAll(const std::string& path, std::size_t bufferSize) {
  FileHandle file;
  EXPECT_EQ(OpenTextFile(path, file), OpenOutcome::kOpened);
  LineReader reader(file.fd(), bufferSize);
  std::vector<std::string> lines;
  std::string line;
  while (!reader.AtEnd()) {
    EXPECT_TRUE(reader.ReadLine(line));
    lines.push_back(line);
  }
  EXPECT_FALSE(reader.Failed());
  return lines;
}

}  // namespace

TEST(ShortText, CutsAfterThe255thByte) {
  const std::string long300(300, 'x');
  EXPECT_EQ(ShortText(long300).size(), 255u);
  EXPECT_EQ(ShortText("abc"), "abc");
  // The cut may fall inside a double-byte character: bytes, not characters.
  const std::string sjis = std::string(254, 'a') + "\x83\x5C";
  EXPECT_EQ(ShortText(sjis), std::string(254, 'a') + "\x83");
  EXPECT_EQ(ShortConcat({std::string(200, 'a'), std::string(100, 'b'), "c"}),
            std::string(200, 'a') + std::string(55, 'b'));
  EXPECT_EQ(ShortConcat({"12", ": ", "/a"}), "12: /a");
}

TEST(CaseFold, OnlyAsciiLowercaseFolds) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"abc", "ABC", true},
      {"aBc", "AbC", true},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"\x82\x81", "\x82\x60", false},  // full-width a and A never meet
      {"\x83\x61", "\x83\x41", true},   // a second byte in a-z folds like a letter
      {"[", "{", false},                // 0x5B and 0x7B are no letters
      {"`", "@", false},
      {"", "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

TEST(CaseFold, FindInLineTriesEveryBytePosition) {
  struct Case {
    std::string line, text;
    bool caseSensitive;
    std::size_t at;
  } cases[] = {
      {"xxABCabc", "abc", false, 2},
      {"xxABCabc", "abc", true, 5},
      {"ab", "abc", false, std::string::npos},
      {"\x83\x5C", "\\", true, 1},  // a backslash inside ソ is found
      {"abc", "", true, 0},
      {"abab", "bab", true, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindInLine(c.line, c.text, c.caseSensitive), c.at) << c.line << " / " << c.text;
}

TEST(Cp932, RoundTripsJapaneseText) {
  const std::string utf8 = "検索文字列ソ表\\~";
  const auto bytes = Utf8ToCp932(utf8);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->substr(0, 2), "\x8C\x9F");  // 検
  EXPECT_EQ(Cp932ToUtf8(*bytes), utf8);
}

TEST(Cp932, RefusesWhatItCannotHold) {
  EXPECT_FALSE(Utf8ToCp932("한국어").has_value());
  EXPECT_FALSE(Utf8ToCp932("\xFF\xFE").has_value());  // not UTF-8 at all
  EXPECT_EQ(Utf8ToCp932(""), std::string());
}

TEST(Cp932, UndecodableBytesBecomeReplacementMarks) {
  // A lone lead byte at the end, a cut character in the middle, a NUL byte.
  EXPECT_EQ(Cp932ToUtf8("ab\x83"), "ab\xEF\xBF\xBD");
  EXPECT_EQ(Cp932ToUtf8(std::string("\x83\x5C"
                                    "a\0b",
                                    5)),
            std::string("ソa\0b", 6));
  EXPECT_EQ(Cp932ToUtf8("\x85\x40x"), "\xEF\xBF\xBD@x");
}

// Conversions share a few descriptors among threads: more threads at once
// than it keeps, each converting many times, never get another's state.
TEST(Cp932, ConvertsOnManyThreadsAtOnce) {
  struct Case {
    std::string utf8;
    std::string cp932;
  };
  const std::vector<Case> cases = {
      {"検索", "\x8C\x9F\x8D\xF5"},
      {"ソ表", "\x83\x5C\x95\x5C"},
      {"abc", "abc"},
      {"水鳥", "\x90\x85\x92\xB9"},
  };
  constexpr int kThreads = 40;
  constexpr int kRounds = 500;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&cases, &wrong, t] {
      const Case& c = cases[static_cast<std::size_t>(t) % cases.size()];
      for (int round = 0; round < kRounds; ++round) {
        if (Utf8ToCp932(c.utf8) != c.cp932) ++wrong[static_cast<std::size_t>(t)];
        // A cut character leaves the descriptor mid-sequence unless it is reset.
        if (Cp932ToUtf8(c.cp932 + "\x83") != c.utf8 + "\xEF\xBF\xBD")
          ++wrong[static_cast<std::size_t>(t)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << t;
}

// Run by the test below in a child whose C library cannot convert code page
// 932; skipped in any other run.
TEST(Cp932Missing, ConversionsPassAsciiOnly) {
  if (!std::getenv("MIZUTORI_EXPECT_NO_CP932")) GTEST_SKIP() << "run with the converter";
  EXPECT_FALSE(Cp932Available());
  EXPECT_EQ(Utf8ToCp932("abc \\~"), "abc \\~");
  EXPECT_FALSE(Utf8ToCp932("検索").has_value());
  EXPECT_EQ(Cp932ToUtf8("a\x83\x5C"
                        "b"),
            "a\xEF\xBF\xBD\\b");
}

// The converter modules the child's C library is pointed at name CP932's
// module file, which is not there: no conversion fails with an exception.
TEST(Cp932, WithoutTheConverterNothingThrows) {
  EXPECT_TRUE(Cp932Available());
  const TempTree tree;
  const std::string& dir = tree.Root();
  tree.Write("gconv-modules",
             "module CP932// INTERNAL NO-SUCH-MODULE 1\n"
             "module INTERNAL CP932// NO-SUCH-MODULE 1\n");
  const std::string log = dir + "/log";
  std::string command = "env GCONV_PATH=" + dir + " MIZUTORI_EXPECT_NO_CP932=1 ";
  if (std::string_view(MIZUTORI_TEST_LAUNCHER).size() > 0)
    command.append(MIZUTORI_TEST_LAUNCHER).append(" ");
  command.append(MIZUTORI_TEST_SELF " --gtest_filter=Cp932Missing.* >" + log + " 2>&1");
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
}

TEST(LineReader, FollowsTheLineRule) {
  const std::string long300 = std::string(255, 'a') + std::string(45, 'b');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {}},
      {"crlf", "a\r\nb\r\n", {"a", "b"}},
      {"cr", "a\rb\r", {"a", "b"}},
      {"lf", "a\nb\n", {"a", "b"}},
      {"mixed", "a\n\rb\r\n\nc", {"a", "", "b", "", "c"}},
      {"no final end", "a\r\nlast", {"a", "last"}},
      {"only a line end", "\r\n", {""}},
      {"eot ends the text",
       "a\r\nb\x1A"
       "c\r\nd",
       {"a", "b"}},
      {"eot first",
       "\x1A"
       "abc",
       {}},
      {"long line cut", long300 + "\r\nnext", {std::string(255, 'a'), "next"}},
      {"exactly 255", std::string(255, 'c') + "\n", {std::string(255, 'c')}},
      {"binary bytes kept", std::string("\0\x01\xFF", 3), {std::string("\0\x01\xFF", 3)}},
  };
  const TempTree tree;
  for (const Case& c : cases) {
    const std::string path = tree.Write("f", c.bytes);
    // Small buffers put every line end and CR LF pair across a refill.
    for (std::size_t bufferSize : {1u, 2u, 3u, 7u, 65536u})
      EXPECT_EQ(ReadAll(path, bufferSize), c.lines) << c.name << ", buffer " << bufferSize;
  }
}

TEST(TextFile, OpensOnlyRegularFilesAndNeverBlocks) {
  const TempTree tree;
  const fs::path dir = tree.Root();
  const std::string regular = tree.Write("a.txt", "x");
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  FileHandle file;
  EXPECT_EQ(OpenTextFile(regular, file), OpenOutcome::kOpened);
  EXPECT_TRUE(file.IsOpen());
  // A FIFO without a writer would block a plain open for reading.
  EXPECT_EQ(OpenTextFile(fifo, file), OpenOutcome::kNotRegular);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(OpenTextFile(dir.string(), file), OpenOutcome::kNotRegular);
  EXPECT_EQ(OpenTextFile((dir / "missing").string(), file), OpenOutcome::kFailed);
}

TEST(TextFile, ClosesOnEveryWayOut) {
  const TempTree tree;
  const fs::path dir = tree.Root();
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int before = ::open("/dev/null", O_RDONLY);
  ::close(before);
  for (int i = 0; i < 5000; ++i) {
    FileHandle file;
    ASSERT_EQ(OpenTextFile(fifo, file), OpenOutcome::kNotRegular);
  }
  const int after = ::open("/dev/null", O_RDONLY);
  ::close(after);
  EXPECT_EQ(before, after);  // no descriptor was left behind
}
