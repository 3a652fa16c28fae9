// The file-name filter, the entry format and the names of the outcomes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scan/filefilter.h"
#include "core/scan/hitentry.h"

namespace mizutori {
namespace {

// One name tried against both filter rows; passes is the verdict expected from the two rows
// together.
struct FilterCase {
  std::vector<std::string> leading;
  std::vector<std::string> trailing;
  const char* name;
  bool passes;
};

// A row whose fragments are all empty or absent lets the name through, but beside a filled
// fragment the empty ones stop counting: TXT, DOC and an empty third still reject MAKEFILE. One
// matching fragment satisfies its row, and both rows must be satisfied, so RE with TXT rejects
// README.DOC and NOTE.TXT. The last case guards the edge of case folding: { is 0x7B and [ is 0x5B,
// 0x20 apart like a letter pair, yet they must not match.
const FilterCase kFilterCases[] = {
    {{"", "", ""}, {"", "", ""}, "ANYTHING.BIN", true},
    {{}, {}, "ANYTHING.BIN", true},
    {{"read", "", ""}, {"", "", ""}, "README.TXT", true},
    {{"read", "", ""}, {"", "", ""}, "READ.ME", true},
    {{"read", "", ""}, {"", "", ""}, "MYREAD.TXT", false},
    {{"READ", "", ""}, {"", "", ""}, "readme.txt", true},
    {{"Read", "", ""}, {"", "", ""}, "README.TXT", true},
    {{"", "", ""}, {"TXT", "DOC", ""}, "A.TXT", true},
    {{"", "", ""}, {"TXT", "DOC", ""}, "B.DOC", true},
    {{"", "", ""}, {"TXT", "DOC", ""}, "MAKEFILE", false},
    {{"", "", ""}, {".TXT", "", ""}, "A.TXT", true},
    {{"RE", "", ""}, {"TXT", "", ""}, "README.TXT", true},
    {{"RE", "", ""}, {"TXT", "", ""}, "README.DOC", false},
    {{"RE", "", ""}, {"TXT", "", ""}, "NOTE.TXT", false},
    {{"README.TXTX", "", ""}, {"", "", ""}, "README.TXT", false},
    {{"", "", ""}, {"XREADME.TXT", "", ""}, "README.TXT", false},
    {{"README.TXT", "", ""}, {"README.TXT", "", ""}, "README.TXT", true},
    {{" ", "", ""}, {"", "", ""}, "README.TXT", false},  // a blank is a text
    {{"*", "", ""}, {"", "", ""}, "README.TXT", false},  // no wildcards
    {{"*", "", ""}, {"", "", ""}, "*STAR", true},
    {{"my ", "", ""}, {"", "", ""}, "my notes.txt", true},
    {{"", "", "READ"}, {"", "", ""}, "README.TXT", true},  // any edit of the row
    {{"", "NOTE", ""}, {"", "", ""}, "README.TXT", false},
    {{"\x82\x60", "", ""}, {"", "", ""}, "\x82\x81.TXT", false},  // full width never folds
    {{"", "", ""}, {"{", "", ""}, "A[", false},
};

TEST(Filter, BothRowsOfFragments) {
  for (const FilterCase& c : kFilterCases) {
    const bool passes =
        LeadingFilterPasses(c.name, c.leading) && TrailingFilterPasses(c.name, c.trailing);
    EXPECT_EQ(passes, c.passes) << c.name << " lead " << testing::PrintToString(c.leading)
                                << " trail " << testing::PrintToString(c.trailing);
  }
}

TEST(HitEntry, Format) {
  struct EntryCase {
    int number;
    std::string path;
    unsigned line;
    std::string text;
    std::string entry;
    // Offset in the entry just past the path, number prefix included: 4 for "12: " plus 15 for
    // /doc/README.TXT gives 19.
    std::size_t pathEnd;
  };
  // The path has 303 characters; with the 3 of "7: " the entry passes 255 inside the path, so
  // pathEnd stops at 255 too.
  const std::string longPath = "/" + std::string(300, 'd') + "/f";
  // The second path itself contains ": Line9: ", so its end can't be found by searching the entry;
  // pathEnd marks it at 3 + 16 = 19.
  const EntryCase cases[] = {
      {12, "/doc/README.TXT", 34, "the text", "12: /doc/README.TXT: Line34: the text", 19},
      {1, "/a b/c: Line9: x", 65534, "", "1: /a b/c: Line9: x: Line65534: ", 19},
      {4000, "/x", 1, std::string(300, 't'),
       ("4000: /x: Line1: " + std::string(300, 't')).substr(0, 255), 8},
      {7, longPath, 2, "t", ("7: " + longPath).substr(0, 255), 255},
  };
  for (const EntryCase& c : cases) {
    const HitRecord hit = MakeHitEntry(c.number, c.path, c.line, c.text);
    EXPECT_EQ(hit.Entry, c.entry);
    EXPECT_LE(hit.Entry.size(), 255u);
    EXPECT_EQ(hit.PathEnd, c.pathEnd) << c.entry;
    EXPECT_EQ(hit.Path, c.path) << "the path is kept whole";
    EXPECT_EQ(hit.Line, c.line);
    EXPECT_EQ(hit.Number, c.number);
  }
}

}  // namespace
}  // namespace mizutori
