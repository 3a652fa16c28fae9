// mizutori-scan: its arguments, its exit status, entries on standard output
// and messages on standard error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/run/messages.h"
#include "tests/core/run/fixture.h"

extern char** environ;

namespace mizutori::test {
namespace {

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the tool (through the emulator of a cross build) with `env`'s
// NAME=value pairs put over this process's environment.
ToolRun RunTool(const TempTree& tree, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {}) {
  const std::string outPath = tree.Path("stdout");
  const std::string errPath = tree.Path("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> argv;
  if (std::string_view(MIZUTORI_SCAN_LAUNCHER).size() > 0) argv.push_back(MIZUTORI_SCAN_LAUNCHER);
  argv.push_back(MIZUTORI_SCAN_TOOL);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& arg : argv) raw.push_back(arg.data());
  raw.push_back(nullptr);
  std::vector<std::string> vars = env;
  for (char** e = environ; *e; ++e) {
    const std::string_view var(*e);
    const auto same = [&](const std::string& mine) {
      return var.substr(0, var.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
    };
    if (std::none_of(env.begin(), env.end(), same)) vars.emplace_back(var);
  }
  std::vector<char*> rawEnv;
  for (std::string& var : vars) rawEnv.push_back(var.data());
  rawEnv.push_back(nullptr);
  pid_t pid = 0;
  ToolRun run;
  if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), rawEnv.data()) == 0) {
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadAll(outPath);
  run.err = ReadAll(errPath);
  return run;
}

std::string Message(std::string_view text) { return "message: " + std::string(text) + "\n"; }

TEST(ScanTool, ArgumentsStatusAndOutput) {
  TempTree tree;
  const std::string dir = tree.MakeDir("d");
  tree.Write("d/a.txt", "no\r\nxabc\r\nABC\r\n");
  tree.Write("d/b.doc", "abc\n\x83\x5c\n");  // the second line holds ソ
  const std::string usage =
      "usage: mizutori-scan [--case] [-0|--null] [--decode|--raw] [--threads N] [--lead TEXT]... "
      "[--trail TEXT]... SEARCHTEXT DIRECTORY\n";
  const std::string a = dir + "/a.txt";
  const std::string b = dir + "/b.doc";

  struct ToolCase {
    std::vector<std::string> args;
    int status;
    // Entries in any order (the file system's); "" for none.
    std::vector<std::string> entries;
    std::string err;
  };
  const ToolCase cases[] = {
      {{"--case", "--trail", ".txt", "abc", dir}, 0, {"1: " + a + ": Line2: xabc"}, ""},
      {{"--lead", "A", "--lead", "b", "--case", "ABC", dir}, 0, {"1: " + a + ": Line3: ABC"}, ""},
      {{"--trail", "doc", "ソ", dir}, 0, {"1: " + b + ": Line2: \x83\x5c"}, ""},
      {{"--trail", "doc", "\\", dir}, 0, {"1: " + b + ": Line2: \x83\x5c"}, ""},
      {{"zzz", dir}, 0, {}, Message(msg::kNothingFound)},
      // The argument is UTF-8; bytes that are not are no text to look for.
      {{"\xFF", dir}, 1, {}, Message(msg::kNotCp932)},
      {{"", dir}, 1, {}, Message(msg::kNoSearchText)},
      {{"--", "--case", dir}, 0, {}, Message(msg::kNothingFound)},
      {{"abc"}, 2, {}, usage},
      {{"abc", dir, "extra"}, 2, {}, usage},
      {{"--bogus", "abc", dir}, 2, {}, usage},
      {{"abc", dir, "--lead"}, 2, {}, usage},
      {{"--threads", "1", "--case", "--trail", ".txt", "abc", dir},
       0,
       {"1: " + a + ": Line2: xabc"},
       ""},
      {{"--threads", "3", "--trail", ".doc", "abc", dir}, 0, {"1: " + b + ": Line1: abc"}, ""},
      {{"--threads", "0", "abc", dir}, 2, {}, usage},
      {{"--threads", "2x", "abc", dir}, 2, {}, usage},
      {{"abc", dir, "--threads"}, 2, {}, usage},
      {{"--lead", "a", "--lead", "b", "--lead", "c", "--lead", "d", "abc", dir}, 2, {}, usage},
  };
  for (const ToolCase& c : cases) {
    const ToolRun run = RunTool(tree, c.args);
    const std::string shown = testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
    std::vector<std::string> entries;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) entries.push_back(line);
    if (c.entries.size() == 1) {
      EXPECT_EQ(entries, c.entries) << shown;
    } else {
      EXPECT_EQ(entries.size(), c.entries.size()) << shown;
    }
  }

  // Both files, each entry numbered in the order found.
  const ToolRun both = RunTool(tree, {"abc", dir});
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(std::count(both.out.begin(), both.out.end(), '\n'), 3);
  EXPECT_TRUE(both.out.starts_with("1: ")) << both.out;
  EXPECT_NE(both.out.find("\n3: "), std::string::npos) << both.out;
}

// A DIRECTORY the tool cannot search is bad usage, said on standard error,
// never a search that found nothing.
TEST(ScanTool, RefusesADirectoryItCannotSearch) {
  TempTree tree;
  const std::string dir = tree.MakeDir("d");
  const std::string file = tree.Write("d/a.txt", "abc\r\n");
  const std::string locked = tree.MakeDir("locked");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  struct DirectoryCase {
    std::string directory;
    int status;
    std::string err;
    bool needsPermissions;  // an unreadable directory reads for root
  };
  const DirectoryCase cases[] = {
      {dir, 0, "", false},
      {dir + "/", 0, "", false},
      {dir + "/missing", 2, "mizutori-scan: " + dir + "/missing: no such directory\n", false},
      {file, 2, "mizutori-scan: " + file + ": not a directory\n", false},
      {file + "/", 2, "mizutori-scan: " + file + "/: no such directory\n", false},
      {"", 2, "mizutori-scan: : no such directory\n", false},
      {locked, 2, "mizutori-scan: " + locked + ": cannot be listed\n", true},
  };
  for (const DirectoryCase& c : cases) {
    if (c.needsPermissions && ::geteuid() == 0) continue;
    // Whatever the search text: the directory is checked first.
    for (const std::string text : {"abc", ""}) {
      const ToolRun run = RunTool(tree, {text, c.directory});
      const bool refusedText = c.status == 0 && text.empty();
      EXPECT_EQ(run.status, refusedText ? 1 : c.status) << c.directory << " / " << text;
      EXPECT_EQ(run.err, refusedText ? Message(msg::kNoSearchText) : c.err) << c.directory;
      if (c.status != 0) {
        EXPECT_EQ(run.out, "") << c.directory;
      }
    }
  }
  ::chmod(locked.c_str(), 0700);
}

// A C library that cannot convert code page 932: the converter modules it
// is pointed at name CP932's module file, which is not there. The tool
// says so and searches nothing, for any text.
TEST(ScanTool, WithoutTheCodePage932Converter) {
  TempTree tree;
  const std::string dir = tree.MakeDir("d");
  tree.Write("d/a.txt", "abc\r\n\x83\x5c\r\n");
  tree.Write("gconv/gconv-modules",
             "module CP932// INTERNAL NO-SUCH-MODULE 1\n"
             "module INTERNAL CP932// NO-SUCH-MODULE 1\n");
  const std::vector<std::string> env = {"GCONV_PATH=" + tree.Path("gconv")};
  for (const std::string text : {"abc", "ソ", "€"}) {
    const ToolRun run = RunTool(tree, {text, dir}, env);
    EXPECT_EQ(run.status, 1) << text;
    EXPECT_EQ(run.out, "") << text;
    EXPECT_EQ(run.err, Message(msg::kNoCp932Converter)) << text;
  }
  // The same run with the system's converter finds the line.
  EXPECT_EQ(RunTool(tree, {"abc", dir}).out, "1: " + dir + "/a.txt: Line1: abc\n");
}

TEST(ScanTool, HelpVersionAndNulEndedEntries) {
  TempTree tree;
  const std::string dir = tree.MakeDir("n");
  // A file name holding a newline, which would split a newline-ended entry.
  tree.Write("n/two\nlines.txt", "abc x-0\r\n");
  const std::string entry = "1: " + dir + "/two\nlines.txt: Line1: abc x-0";
  const std::string usage =
      "usage: mizutori-scan [--case] [-0|--null] [--decode|--raw] [--threads N] [--lead TEXT]... "
      "[--trail TEXT]... SEARCHTEXT DIRECTORY\n";

  struct InfoCase {
    std::vector<std::string> args;
    int status;
    std::string out;  // the whole of standard output, or its start when `outIsStart`
    bool outIsStart;
    std::string err;
  };
  const InfoCase cases[] = {
      {{"-0", "abc", dir}, 0, entry + '\0', false, ""},
      {{"--null", "--trail", ".txt", "abc", dir}, 0, entry + '\0', false, ""},
      {{"abc", dir}, 0, entry + '\n', false, ""},
      // After "--" and as a word that is no option, a dash starts a search text.
      {{"--", "-0", dir}, 0, entry + '\n', false, ""},
      {{"-0", "--", "-0", dir}, 0, entry + '\0', false, ""},
      {{"-x", dir}, 0, "", false, Message(msg::kNothingFound)},
      {{"--help"}, 0, usage, true, ""},
      {{"abc", dir, "--help"}, 0, usage, true, ""},
      {{"--version"}, 0, "mizutori-scan ", true, ""},
      {{"-0"}, 2, "", false, usage},
      {{"--help", "--bogus"}, 2, "", false, usage},
  };
  for (const InfoCase& c : cases) {
    const ToolRun run = RunTool(tree, c.args);
    const std::string shown = testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
    if (c.outIsStart) {
      EXPECT_TRUE(run.out.starts_with(c.out)) << shown << run.out;
      EXPECT_TRUE(run.out.ends_with("\n")) << shown << run.out;
    } else {
      EXPECT_EQ(run.out, c.out) << shown;
    }
  }

  // The help names every option, and both forms the text is looked for in.
  const ToolRun help = RunTool(tree, {"--help"});
  for (const char* option :
       {"--case", "-0, --null", "--threads N", "--lead", "--trail", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_NE(help.out.find("code page 932 and its UTF-8 form"), std::string::npos) << help.out;
}

}  // namespace
}  // namespace mizutori::test
