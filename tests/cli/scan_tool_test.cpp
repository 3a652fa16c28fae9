// mizutori-scan: its arguments, its exit status, entries on standard output
// and messages on standard error, also where standard output fails and where
// memory runs out.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/run/messages.h"
#include "tests/core/run/fixture.h"

extern char** environ;

// The sanitizers keep the allocator and the address space to themselves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIZUTORI_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define MIZUTORI_SANITIZED 1
#endif
#endif
#ifndef MIZUTORI_SANITIZED
#define MIZUTORI_SANITIZED 0
#endif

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

// Where the tool's standard output goes: a file of the tree (read back as
// ToolRun::out), a full device, or nowhere (the descriptor closed).
enum class Output { kFile, kFull, kClosed };

struct ToolSetting {
  Output out = Output::kFile;
  // Run before the tool, given the tool's command line (prlimit, say).
  std::vector<std::string> before;
};

bool HasLauncher() { return std::string_view(MIZUTORI_SCAN_LAUNCHER).size() > 0; }

// Runs the tool (through the emulator of a cross build) with `env`'s
// NAME=value pairs put over this process's environment. `status` is -1 when
// it was killed by a signal.
ToolRun RunTool(const TempTree& tree, const std::vector<std::string>& args,
                const std::vector<std::string>& env = {}, const ToolSetting& setting = {}) {
  const std::string outPath = tree.Path("stdout");
  const std::string errPath = tree.Path("stderr");
  std::remove(outPath.c_str());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  switch (setting.out) {
    case Output::kFile:
      posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
      break;
    case Output::kFull:
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case Output::kClosed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
  }
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> argv = setting.before;
  if (HasLauncher()) argv.push_back(MIZUTORI_SCAN_LAUNCHER);
  argv.push_back(MIZUTORI_SCAN_TOOL);
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& arg : argv) raw.push_back(arg.data());
  raw.push_back(nullptr);
  std::vector<std::string> vars = env;
  // The search text is read in the locale's encoding: UTF-8 unless a case
  // names another.
  const auto setsLocale = [](const std::string& var) { return var.starts_with("LC_ALL="); };
  if (std::none_of(env.begin(), env.end(), setsLocale)) vars.emplace_back("LC_ALL=C.UTF-8");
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

std::string Message(std::string_view text) {
  // Appended, not added: gcc 12 takes the sum for a write out of bounds.
  std::string line = "message: ";
  line.append(text).append("\n");
  return line;
}

constexpr char kNotUtf8[] =
    "mizutori-scan: the search text is not valid UTF-8 text (read in the locale's encoding)\n";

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
      {{"zzz", dir}, 1, {}, Message(msg::kNothingFound)},
      // Was the code page 932 message: the argument is UTF-8 here, and bytes
      // that are not are no text to look for.
      {{"\xFF", dir}, 2, {}, kNotUtf8},
      {{"", dir}, 2, {}, Message(msg::kNoSearchText)},
      {{"--", "--case", dir}, 1, {}, Message(msg::kNothingFound)},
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

// Makes the locale `name` of ja_JP in `charmap` under `dir` (for LOCPATH)
// from the C library's sources; false where they are not installed (the
// package locales) or localedef fails.
bool MakeJapaneseLocale(const std::string& dir, const std::string& charmap,
                        const std::string& name) {
  if (::access("/usr/share/i18n/locales/ja_JP", R_OK) != 0 ||
      ::access(("/usr/share/i18n/charmaps/" + charmap + ".gz").c_str(), R_OK) != 0)
    return false;
  std::vector<std::string> argv = {"localedef", "--no-warnings=ascii", "-i", "ja_JP", "-f",
                                   charmap,     dir + "/" + name};
  std::vector<char*> raw;
  for (std::string& arg : argv) raw.push_back(arg.data());
  raw.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int wstatus = -1;
  if (posix_spawnp(&pid, "localedef", &actions, nullptr, raw.data(), environ) == 0)
    ::waitpid(pid, &wstatus, 0);
  posix_spawn_file_actions_destroy(&actions);
  return wstatus == 0 && ::access((dir + "/" + name + "/LC_CTYPE").c_str(), R_OK) == 0;
}

// The search text is read in the locale's encoding and looked for in its
// code page 932 and UTF-8 forms; the filters are file-name bytes, taken as
// given. Guards the EUC-JP text refused as not writable in Shift-JIS, since
// it was taken for UTF-8.
TEST(ScanTool, SearchTextInTheLocalesEncoding) {
  TempTree tree;
  const std::string dir = tree.MakeDir("d");
  // ソ in code page 932, ソ in UTF-8, ① in code page 932 (an extension of
  // Shift-JIS); and a file named ソ.txt in EUC-JP.
  const std::string a = tree.Write("d/a.txt", "\x83\x5c\r\n\xe3\x82\xbd\r\n\x87\x40\r\n");
  const std::string named = tree.Write("d/\xa5\xbd.txt", "abc\r\n");
  const bool launched = HasLauncher();
  const std::string locales = tree.MakeDir("locale");
  const bool eucJp = !launched && MakeJapaneseLocale(locales, "EUC-JP", "ja_JP.eucJP");
  const bool sjis = !launched && MakeJapaneseLocale(locales, "SHIFT_JIS", "ja_JP.SJIS");
  const std::string bothSo = "1: " + a + ": Line1: \x83\x5c\n2: " + a + ": Line2: \xe3\x82\xbd\n";
  const auto notValid = [](const std::string& encoding) {
    return "mizutori-scan: the search text is not valid " + encoding +
           " text (read in the locale's encoding)\n";
  };
  struct LocaleCase {
    std::string locale;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const LocaleCase cases[] = {
      {"C.UTF-8", {"\xe3\x82\xbd", dir}, 0, bothSo, ""},
      // Was the code page 932 message: EUC-JP bytes are not UTF-8.
      {"C.UTF-8", {"\xa5\xbd", dir}, 2, "", notValid("UTF-8")},
      // The C locale's ASCII would refuse every Japanese text: UTF-8 there.
      {"C", {"\xe3\x82\xbd", dir}, 0, bothSo, ""},
      {"C", {"\xff", dir}, 2, "", notValid("UTF-8")},
      // Was refused as not writable in Shift-JIS.
      {"ja_JP.eucJP", {"\xa5\xbd", dir}, 0, bothSo, ""},
      {"ja_JP.eucJP", {"\xe3\x82\xbd", dir}, 2, "", notValid("EUC-JP")},
      {"ja_JP.eucJP", {"\xa5", dir}, 2, "", notValid("EUC-JP")},  // cut inside a character
      {"ja_JP.eucJP", {"--lead", "\xa5\xbd", "abc", dir}, 0, "1: " + named + ": Line1: abc\n", ""},
      {"ja_JP.SJIS", {"\x83\x5c", dir}, 0, bothSo, ""},
      // glibc's SHIFT_JIS refuses ①, which Shift-JIS terminals send.
      {"ja_JP.SJIS", {"\x87\x40", dir}, 0, "1: " + a + ": Line3: \x87\x40\n", ""},
      {"ja_JP.SJIS", {"\x83", dir}, 2, "", notValid("SHIFT_JIS")},   // cut inside a character
      {"ja_JP.SJIS", {"\x83 ", dir}, 2, "", notValid("SHIFT_JIS")},  // no second byte
  };
  for (const LocaleCase& c : cases) {
    const std::string shown = c.locale + " " + testing::PrintToString(c.args);
    if ((c.locale == "ja_JP.eucJP" && !eucJp) || (c.locale == "ja_JP.SJIS" && !sjis)) {
      std::printf("skipped %s: %s\n", shown.c_str(),
                  launched ? "the emulated C library reads no locale made here"
                           : "no locale sources (package locales) to make it from");
      continue;
    }
    const ToolRun run = RunTool(tree, c.args, {"LC_ALL=" + c.locale, "LOCPATH=" + locales});
    EXPECT_EQ(run.status, c.status) << shown;
    EXPECT_EQ(run.out, c.out) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
  }
}

// Each file encoding against each kind of text: the entries the run writes
// (the line's bytes) and what --decode shows of them (UTF-8 here). A line
// holding any form is one entry; it is shown as UTF-8 when it is UTF-8,
// else as EUC-JP when it holds the EUC-JP form and not the Shift-JIS one,
// else as Shift-JIS.
TEST(ScanTool, EveryEncodingOfTheTextOneEntryALine) {
  struct File {
    const char* name;
    std::string bytes;
  } const files[] = {
      {"ascii", "abc plain\r\n"},
      // abc かな 日本語 ｱｲｳ
      {"sjis", "abc \x82\xA9\x82\xC8 \x93\xFA\x96\x7B\x8C\xEA \xB1\xB2\xB3\r\n"},
      {"utf8", "abc かな 日本語 ｱｲｳ Grüße 5€\r\n"},
      // abc かな 日本語
      {"eucjp", "abc \xA4\xAB\xA4\xCA \xC6\xFC\xCB\xDC\xB8\xEC\r\n"},
      // ｱｲｳ Grüße 纊: half-width katakana after 0x8E, JIS X 0212 after 0x8F
      {"eucjp-x",
       "\x8E\xB1\x8E\xB2\x8E\xB3 Gr\x8F\xAB\xE4\x8F\xA9\xCE"
       "e \x8F\xD4\xE3\r\n"},
      // 日本語 in Shift-JIS; 日本語 かな in EUC-JP; 日本語 in both on one line
      {"mixed",
       "\x93\xFA\x96\x7B\x8C\xEA\r\n\xC6\xFC\xCB\xDC\xB8\xEC \xA4\xAB\xA4\xCA\r\n"
       "\x93\xFA\x96\x7B\x8C\xEA/\xC6\xFC\xCB\xDC\xB8\xEC\r\n"},
  };
  struct Hit {
    const char* file;
    int line;
    std::string bytes;  // the line as the entry holds it
    std::string shown;  // as --decode shows it
  };
  const std::string sjisLine = "abc \x82\xA9\x82\xC8 \x93\xFA\x96\x7B\x8C\xEA \xB1\xB2\xB3";
  const std::string utf8Line = "abc かな 日本語 ｱｲｳ Grüße 5€";
  const std::string eucLine = "abc \xA4\xAB\xA4\xCA \xC6\xFC\xCB\xDC\xB8\xEC";
  const std::string eucXLine =
      "\x8E\xB1\x8E\xB2\x8E\xB3 Gr\x8F\xAB\xE4\x8F\xA9\xCE"
      "e \x8F\xD4\xE3";
  const std::string mixed1 = "\x93\xFA\x96\x7B\x8C\xEA";
  const std::string mixed2 = "\xC6\xFC\xCB\xDC\xB8\xEC \xA4\xAB\xA4\xCA";
  const std::string mixed3 = "\x93\xFA\x96\x7B\x8C\xEA/\xC6\xFC\xCB\xDC\xB8\xEC";
  struct Case {
    const char* text;
    std::vector<Hit> hits;
  } const cases[] = {
      {"かな",
       {{"sjis", 1, sjisLine, "abc かな 日本語 ｱｲｳ"},
        {"utf8", 1, utf8Line, utf8Line},
        {"eucjp", 1, eucLine, "abc かな 日本語"},
        {"mixed", 2, mixed2, "日本語 かな"}}},
      {"日本語",
       {{"sjis", 1, sjisLine, "abc かな 日本語 ｱｲｳ"},
        {"utf8", 1, utf8Line, utf8Line},
        {"eucjp", 1, eucLine, "abc かな 日本語"},
        {"mixed", 1, mixed1, "日本語"},
        {"mixed", 2, mixed2, "日本語 かな"},
        // Both forms: one entry, shown as Shift-JIS, the EUC-JP part garbled.
        {"mixed", 3, mixed3, "日本語/ﾆ\uFFFDﾋﾜｸ\uFFFD"}}},
      {"ｱｲｳ",
       {{"sjis", 1, sjisLine, "abc かな 日本語 ｱｲｳ"},
        {"utf8", 1, utf8Line, utf8Line},
        {"eucjp-x", 1, eucXLine, "ｱｲｳ Grüße 纊"}}},
      // No Shift-JIS form; JIS X 0212 in EUC-JP.
      {"Grüße", {{"utf8", 1, utf8Line, utf8Line}, {"eucjp-x", 1, eucXLine, "ｱｲｳ Grüße 纊"}}},
      // An ASCII text has one form: an EUC-JP line it is found in shows as
      // Shift-JIS.
      {"abc",
       {{"ascii", 1, "abc plain", "abc plain"},
        {"sjis", 1, sjisLine, "abc かな 日本語 ｱｲｳ"},
        {"utf8", 1, utf8Line, utf8Line},
        {"eucjp", 1, eucLine, "abc ､ｫ､ﾊ ﾆ\uFFFDﾋﾜｸ\uFFFD"}}},
      // € has neither a Shift-JIS nor an EUC-JP form.
      {"5€", {{"utf8", 1, utf8Line, utf8Line}}},
  };
  TempTree tree;
  for (const File& f : files) {
    tree.MakeDir(f.name);
    tree.Write(std::string(f.name) + "/f.txt", f.bytes);
  }
  for (const Case& c : cases) {
    for (const File& f : files) {
      SCOPED_TRACE(std::string(c.text) + " in " + f.name);
      const std::string dir = tree.Path(f.name);
      const std::string path = dir + "/f.txt";
      std::string raw;
      std::string decoded;
      int number = 0;
      for (const Hit& hit : c.hits) {
        if (std::string_view(hit.file) != f.name) continue;
        const std::string head =
            std::to_string(++number) + ": " + path + ": Line" + std::to_string(hit.line) + ": ";
        raw += head + hit.bytes + "\n";
        decoded += head + hit.shown + "\n";
      }
      const ToolRun run = RunTool(tree, {c.text, dir});
      EXPECT_EQ(run.status, number > 0 ? 0 : 1);
      EXPECT_EQ(run.out, raw);
      EXPECT_EQ(run.err, number > 0 ? "" : Message(msg::kNothingFound));
      EXPECT_EQ(RunTool(tree, {"--decode", c.text, dir}).out, decoded);
    }
  }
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
      EXPECT_EQ(run.status, refusedText ? 2 : c.status) << c.directory << " / " << text;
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
    EXPECT_EQ(run.status, 2) << text;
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
      {{"-x", dir}, 1, "", false, Message(msg::kNothingFound)},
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

  // The help names every option, and the three forms the text is looked for in.
  const ToolRun help = RunTool(tree, {"--help"});
  for (const char* option :
       {"--case", "-0, --null", "--threads N", "--lead", "--trail", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_NE(help.out.find("its code page\n932 (Shift-JIS), its UTF-8 and its EUC-JP form at once"),
            std::string::npos)
      << help.out;
}

// The messages of a run's stderr, in order; each "message: " line with the
// lines of its text.
std::vector<std::string> Messages(const std::string& err) {
  std::vector<std::string> messages;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t next = err.find("\nmessage: ", at);
    const std::size_t end = next == std::string::npos ? err.size() : next + 1;
    messages.push_back(err.substr(at, end - at));
    at = end;
  }
  return messages;
}

// The exit status a script reads: 0 hits and the whole tree read, 1 no hit,
// 2 trouble (over 3), 3 the run cut short at a limit, hits or none.
TEST(ScanTool, ExitStatusSaysHowTheRunEnded) {
  TempTree tree;
  const std::string hit = tree.MakeDir("hit");
  tree.Write("hit/a.txt", "abc\r\n");
  const std::string many = tree.MakeDir("many");
  tree.Write("many/a.txt", Repeat("abc\n", 4001));
  const std::string lines = tree.Write("lines/a.txt", "abc\n" + Repeat("x\n", 65535));
  const std::string lines0 = tree.Write("lines0/a.txt", Repeat("x\n", 65536));
  const std::string deep = tree.MakeDir("deep");
  tree.Write("deep/a.txt", "abc\n");
  std::string levels = "deep";
  for (int level = 1; level <= 51; ++level) levels += "/d";
  tree.MakeDir(levels);
  // Reading a process's own memory at offset 0, never mapped, fails: a
  // file that opens and cannot be read, also for root.
  const bool procMem = ::access("/proc/self/mem", R_OK) == 0;
  const std::string unreadable = tree.Symlink("unreadable/mem", "/proc/self/mem");
  tree.Write("unreadable/b.txt", "abc\n");
  const std::string locked = tree.Write("locked/a.txt", "abc\n");
  tree.Write("locked/b.txt", "abc\n");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const std::string mixedLines = tree.Write("mixed/a.txt", "abc\n" + Repeat("x\n", 65535));
  const std::string mixedMem = tree.Symlink("mixed/mem", "/proc/self/mem");

  const std::string usage =
      "usage: mizutori-scan [--case] [-0|--null] [--decode|--raw] [--threads N] [--lead TEXT]... "
      "[--trail TEXT]... SEARCHTEXT DIRECTORY\n";
  const std::string noSpace = "mizutori-scan: write error: No space left on device\n";
  const std::string badFd = "mizutori-scan: write error: Bad file descriptor\n";
  const auto tooManyLines = [](const std::string& path) {
    return Message(std::string(msg::kTooManyLinesHead) + path +
                   std::string(msg::kTooManyLinesTail));
  };
  const std::string readError = Message(std::string(msg::kReadErrorHead) + unreadable);
  enum class Needs { kNothing, kPermissions, kProcMem };
  struct StatusCase {
    std::vector<std::string> args;
    Output out;
    int status;
    std::size_t entries;  // lines on standard output
    std::string err;
    Needs needs = Needs::kNothing;
    bool anyOrder = false;  // messages of files whose order is the file system's
  };
  const StatusCase cases[] = {
      {{"abc", hit}, Output::kFile, 0, 1, ""},
      {{"zzz", hit}, Output::kFile, 1, 0, Message(msg::kNothingFound)},
      // Was 1: a refused text is trouble as bad usage is.
      {{"\xFF", hit}, Output::kFile, 2, 0, kNotUtf8},
      {{"abc", hit + "/missing"},
       Output::kFile,
       2,
       0,
       "mizutori-scan: " + hit + "/missing: no such directory\n"},
      {{"--bogus", "abc", hit}, Output::kFile, 2, 0, usage},
      // Lost entries were success: the write error shows at the last flush.
      {{"abc", hit}, Output::kFull, 2, 0, noSpace},
      {{"abc", hit}, Output::kClosed, 2, 0, badFd},
      // Nothing to write, nothing lost, as with grep.
      {{"zzz", hit}, Output::kFull, 1, 0, Message(msg::kNothingFound)},
      {{"zzz", hit}, Output::kClosed, 1, 0, Message(msg::kNothingFound)},
      {{"--help"}, Output::kFull, 2, 0, noSpace},
      {{"--version"}, Output::kClosed, 2, 0, badFd},
      {{"abc", many}, Output::kFile, 3, 4000, Message(msg::kTooManyHits)},
      // The run stops at the first entry it cannot write, and that is not
      // said as a shortage of resources, nor does the hit limit follow.
      {{"--threads", "1", "abc", many}, Output::kFull, 2, 0, noSpace},
      {{"--threads", "4", "abc", many}, Output::kFull, 2, 0, noSpace},
      {{"abc", many}, Output::kClosed, 2, 0, badFd},
      {{"abc", lines.substr(0, lines.rfind('/'))}, Output::kFile, 3, 1, tooManyLines(lines)},
      // Cut short without a hit: the part never read may hold some.
      {{"abc", lines0.substr(0, lines0.rfind('/'))},
       Output::kFile,
       3,
       0,
       tooManyLines(lines0) + Message(msg::kNothingFound)},
      {{"abc", deep}, Output::kFile, 3, 1, Message(msg::kTooDeep)},
      {{"zzz", deep}, Output::kFile, 3, 0, Message(msg::kTooDeep) + Message(msg::kNothingFound)},
      {{"abc", unreadable.substr(0, unreadable.rfind('/'))},
       Output::kFile,
       2,
       1,
       readError,
       Needs::kProcMem},
      {{"--threads", "1", "abc", unreadable.substr(0, unreadable.rfind('/'))},
       Output::kFile,
       2,
       1,
       readError,
       Needs::kProcMem},
      {{"abc", locked.substr(0, locked.rfind('/'))},
       Output::kFile,
       2,
       1,
       Message(std::string(msg::kOpenErrorHead) + locked + std::string(msg::kOpenErrorTail)),
       Needs::kPermissions},
      // 2 over 3, whichever file comes first.
      {{"abc", mixedLines.substr(0, mixedLines.rfind('/'))},
       Output::kFile,
       2,
       1,
       Message(std::string(msg::kReadErrorHead) + mixedMem) + tooManyLines(mixedLines),
       Needs::kProcMem,
       true},
  };
  for (const StatusCase& c : cases) {
    const std::string shown =
        testing::PrintToString(c.args) + " out " + std::to_string(static_cast<int>(c.out));
    if (c.needs == Needs::kPermissions && ::geteuid() == 0) {
      std::printf("skipped %s: root opens a file of mode 000\n", shown.c_str());
      continue;
    }
    if (c.needs == Needs::kProcMem && !procMem) {
      std::printf("skipped %s: no /proc/self/mem to fail a read\n", shown.c_str());
      continue;
    }
    const ToolRun run = RunTool(tree, c.args, {}, {c.out, {}});
    EXPECT_EQ(run.status, c.status) << shown;
    if (c.anyOrder) {
      std::vector<std::string> got = Messages(run.err);
      std::vector<std::string> want = Messages(c.err);
      std::sort(got.begin(), got.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(got, want) << shown;
    } else {
      EXPECT_EQ(run.err, c.err) << shown;
    }
    EXPECT_EQ(static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n')), c.entries)
        << shown;
  }
  ::chmod(locked.c_str(), 0600);
}

// The tool under an address-space limit, from the lowest it loads at to
// 2 MiB above, where memory runs out at every step of its start and of the
// run: the resource message and 2, never an abort. Guards the throw of
// bad_alloc that aborted where the C++ runtime, loaded under the limit,
// had no memory for it. The core takes a code page 932 converter it had no
// memory to load for one the system lacks, hence that message among them.
TEST(ScanTool, UnderAnAddressSpaceLimit) {
  if (HasLauncher() || MIZUTORI_SANITIZED)
    GTEST_SKIP() << "the emulator and the sanitizers need address space of their own";
  const std::string prlimit = "/usr/bin/prlimit";
  if (::access(prlimit.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << prlimit;
  TempTree tree;
  const std::string dir = tree.MakeDir("d");
  const std::string file = tree.Write("d/a.txt", "abc\n");
  const auto runAt = [&](long limit) {
    return RunTool(tree, {"abc", dir}, {},
                   {Output::kFile, {prlimit, "--as=" + std::to_string(limit), "--"}});
  };
  // The lowest limit it loads at, to the page: below, the loader gives up (127).
  long cannot = 1 << 20;
  long can = 64 << 20;
  ASSERT_NE(runAt(can).status, 127);
  while (can - cannot > 4096) {
    const long middle = (cannot + can) / 2 / 4096 * 4096;
    (runAt(middle).status == 127 ? cannot : can) = middle;
  }
  int shortages = 0;
  for (long limit = can; limit <= can + (2 << 20); limit += 4096) {
    const ToolRun run = runAt(limit);
    const std::string shown = "--as=" + std::to_string(limit) + ": " + run.err;
    ASSERT_NE(run.status, -1) << shown;  // killed, by its own abort
    if (run.status == 0) {
      EXPECT_EQ(run.out, "1: " + file + ": Line1: abc\n") << shown;
      EXPECT_EQ(run.err, "") << shown;
    } else if (run.status == 2) {
      const bool shortage = run.err == Message(msg::kAddFailed) ||
                            run.err == Message(msg::kAddFailed) + Message(msg::kNothingFound);
      shortages += shortage;
      EXPECT_TRUE(shortage || run.err == Message(msg::kNoCp932Converter)) << shown;
    } else {
      ADD_FAILURE() << "status " << run.status << " " << shown;
    }
  }
  // The steps reached the limits where the run itself runs out.
  EXPECT_GT(shortages, 0);
}

// Each allocation of a run failing in turn, one a run: never an abort, and a
// run that says resources ran out exits 2. Guards the bad_alloc that escaped
// main from the arguments, the host and what the run asks of the host before
// it walks. A failure the core keeps to itself (a listing that then reads as
// empty, a worker that gives its file back) leaves 0 or 1.
TEST(ScanTool, WhenAnyOneAllocationFails) {
  if (HasLauncher() || MIZUTORI_SANITIZED)
    GTEST_SKIP() << "the emulator and the sanitizers bring allocators of their own";
  TempTree tree;
  const std::string dir = tree.MakeDir("d");
  tree.Write("d/a.txt", "abc\n");
  tree.Write("d/b.txt", "x\n");
  const std::vector<std::string> argumentSets[] = {
      {"--threads", "1", "abc", dir},
      {"--threads", "3", "--lead", "a", "--lead", "b", "--trail", ".txt", "abc", dir},
      {"-0", "--case", "abc", dir + "/missing"},
      {"--decode", "abc", dir},
  };
  // Each point gives the run without the failure, or the resource message
  // alone and 2: never a misleading diagnosis (no converter, a directory
  // that cannot be listed, nothing found) nor an abort.
  for (const std::vector<std::string>& args : argumentSets) {
    const ToolRun unfailed = RunTool(tree, args);
    for (int failing = 1; failing <= 150; ++failing) {
      const ToolRun run = RunTool(tree, args,
                                  {"LD_PRELOAD=" MIZUTORI_FAIL_ALLOCATION_LIBRARY,
                                   "MIZUTORI_FAIL_ALLOCATION=" + std::to_string(failing)});
      const std::string shown =
          testing::PrintToString(args) + " allocation " + std::to_string(failing) + ": " + run.err;
      ASSERT_NE(run.status, -1) << shown;
      const bool asUnfailed =
          run.status == unfailed.status && run.out == unfailed.out && run.err == unfailed.err;
      const bool endedShort = run.status == 2 && run.err == Message(msg::kAddFailed);
      EXPECT_TRUE(asUnfailed || endedShort) << shown << " (status " << run.status << ")";
    }
  }
}

}  // namespace
}  // namespace mizutori::test
