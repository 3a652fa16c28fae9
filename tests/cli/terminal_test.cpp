// mizutori-scan's entries on a terminal (a pseudo-terminal here) against the
// same run piped: decoded for the eye there, the exact bytes here, unless
// --decode or --raw says otherwise.

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/cp932.h"
#include "tests/support/temptree.h"

namespace {

enum class Out { kTerminal, kPipe };

// Runs the tool with its standard output on a terminal or a pipe, in the
// locale `locale`; returns what it wrote there.
std::string RunTool(Out out, const std::string& locale, std::vector<std::string> args) {
  int reader = -1;
  int writer = -1;
  if (out == Out::kTerminal) {
    if (::openpty(&reader, &writer, nullptr, nullptr, nullptr) != 0) return "no terminal";
    termios mode{};
    ::tcgetattr(writer, &mode);
    ::cfmakeraw(&mode);  // the bytes as written, no "\r" added
    ::tcsetattr(writer, TCSANOW, &mode);
  } else {
    int ends[2];
    if (::pipe(ends) != 0) return "no pipe";
    reader = ends[0];
    writer = ends[1];
  }
  std::vector<std::string> argv;
  if (std::string_view(MIZUTORI_SCAN_LAUNCHER).size() > 0) argv.push_back(MIZUTORI_SCAN_LAUNCHER);
  argv.push_back(MIZUTORI_SCAN_TOOL);
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(writer, STDOUT_FILENO);
    ::close(reader);
    ::close(writer);
    ::setenv("LC_ALL", locale.c_str(), 1);
    std::vector<char*> raw;
    for (std::string& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  ::close(writer);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(reader, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // end of the pipe, or EIO once the terminal's last writer is gone
    }
  }
  ::close(reader);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return text;
}

TEST(ScanToolOnATerminal, DecodedThereExactBytesElsewhere) {
  if (!mizutori::Cp932Available()) GTEST_SKIP() << "no code page 932 converter";
  mizutori::test::TempTree tree;
  // A name and a line in code page 932: ファイル.txt and 日本.
  tree.Write("t/\x83t\x83@\x83\x43\x83\x8b.txt", "x\r\n\x93\xFA\x96\x7B word\r\n");
  const std::string dir = tree.Path("t");
  const std::string raw =
      "1: " + dir + "/\x83t\x83@\x83\x43\x83\x8b.txt: Line2: \x93\xFA\x96\x7B word\n";
  const std::string decoded = "1: " + dir + "/ファイル.txt: Line2: 日本 word\n";
  struct Case {
    const char* what;
    Out out;
    const char* locale;
    std::vector<std::string> options;
    std::string expected;
  } const cases[] = {
      {"terminal", Out::kTerminal, "C.UTF-8", {}, decoded},
      {"pipe", Out::kPipe, "C.UTF-8", {}, raw},
      {"pipe, --decode", Out::kPipe, "C.UTF-8", {"--decode"}, decoded},
      {"terminal, --raw", Out::kTerminal, "C.UTF-8", {"--raw"}, raw},
      {"ASCII terminal", Out::kTerminal, "C", {}, "1: " + dir + "/????.txt: Line2: ?? word\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"word", dir});
    EXPECT_EQ(RunTool(c.out, c.locale, args), c.expected) << c.what;
  }
  // Both at once say nothing the tool could follow.
  EXPECT_EQ(RunTool(Out::kPipe, "C.UTF-8", {"--decode", "--raw", "word", dir}), "");
}

}  // namespace
