// The console host behind mizutori-scan, called in-process: what it prints
// of the lines it is given.

#include "cli/consolehost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "core/search/searchrun.h"
#include "core/text/cp932.h"
#include "tests/support/temptree.h"

namespace mizutori::test {
namespace {

std::string Sjis(std::string_view utf8) { return Utf8ToCp932(utf8).value(); }

// The console tool takes its argument as UTF-8 and writes the lines' bytes
// as they are, whatever their encoding.
TEST(BothForms, TheConsoleToolPrintsRawBytes) {
  TempTree tree;
  const std::string sjisLine = "x " + Sjis("日本語") + " y";
  const std::string utf8Line = "x 日本語 y";
  const std::string sjisPath = tree.Write("s/a.txt", sjisLine + "\r\n");
  const std::string utf8Path = tree.Write("u/a.txt", utf8Line + "\r\n");
  struct Case {
    std::string dir;
    std::string entry;
  } cases[] = {
      {tree.Path("s"), "1: " + sjisPath + ": Line1: " + sjisLine},
      {tree.Path("u"), "1: " + utf8Path + ": Line1: " + utf8Line},
  };
  for (const Case& c : cases) {
    std::FILE* out = std::fopen(tree.Path("out").c_str(), "w+b");
    std::FILE* err = std::fopen(tree.Path("err").c_str(), "w+b");
    ASSERT_TRUE(out && err);
    ConsoleHost host("日本語", c.dir, false, {}, {}, out, err);
    SearchSession session;
    RunSearch(session, host);
    std::fflush(out);
    std::rewind(out);
    std::string printed;
    for (int ch; (ch = std::fgetc(out)) != EOF;) printed += static_cast<char>(ch);
    EXPECT_EQ(printed, c.entry + "\n") << c.dir;
    EXPECT_EQ(std::ftell(err), 0) << c.dir;
    std::fclose(out);
    std::fclose(err);
  }
}

}  // namespace
}  // namespace mizutori::test
