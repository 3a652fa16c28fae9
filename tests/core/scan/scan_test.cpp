// The file scan: the line rule, the comparison, the limits, the failures and
// the events inside a file.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/run/messages.h"
#include "core/run/runsink.h"
#include "core/search/searchrun.h"
#include "tests/core/run/fixture.h"
#include "tests/core/run/recordinghost.h"

namespace mizutori::test {
namespace {

// Runs ScanCurrentFile on small files and checks its result code, the entries the host recorded
// and the counters left in the session. A test may first preset the session and host inside a
// Scanned; ScanInto then writes the file, fills in the search text, runs the scan and checks that
// no descriptor stays open. HitsOf turns the recorded entries back into line numbers and line
// text, which the tables of cases compare with what they expect. The last test calls the scan
// directly, because its paths are not files that ScanInto could write.
struct Hit {
  unsigned line;
  std::string text;
  bool operator==(const Hit&) const = default;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Hit; a
// failed comparison then prints 3:"abc" instead of raw bytes.
void PrintTo(const Hit& hit, std::ostream* os) { *os << hit.line << ":\"" << hit.text << "\""; }

// The line text of each entry, after "N: PATH: LineK: ".
std::vector<Hit> HitsOf(const RecordingHost& host, const std::string& path) {
  std::vector<Hit> out;
  for (const HitRecord& hit : host.hits) {
    // Built from the number and line recorded beside the entry, so a mismatch between the entry's
    // text and those fields fails here and not only in the caller's comparison.
    const std::string prefix =
        std::to_string(hit.Number) + ": " + path + ": Line" + std::to_string(hit.Line) + ": ";
    EXPECT_TRUE(hit.Entry.starts_with(prefix)) << hit.Entry;
    out.push_back({hit.Line, hit.Entry.substr(prefix.size())});
  }
  return out;
}

// Session and host are kept next to the result so that a test can set limits, failures or
// callbacks before the scan and read the counters after it.
struct Scanned {
  ScanResult result;
  std::vector<Hit> hits;
  SearchSession session;
  RecordingHost host;
};

// Sets only the path, the three forms of the search text and the case setting; anything else
// preset in out reaches the scan unchanged. With the default empty utf8 and eucjp, only the code
// page 932 needle is searched for.
void ScanInto(Scanned& out, std::string_view bytes, std::string_view needle, bool caseSensitive,
              std::string_view utf8 = {}, std::string_view eucjp = {}) {
  TempTree tree;
  out.session.CurrentPath = tree.Write("f.txt", bytes);
  out.session.SearchText = needle;
  out.session.SearchTextUtf8 = utf8;
  out.session.SearchTextEucJp = eucjp;
  out.host.caseSensitive = caseSensitive;
  // Counted after the file is written and right before the scan, so a difference can only come
  // from the scan.
  const int before = OpenDescriptors();
  out.result = ScanCurrentFile(out.session, out.host);
  EXPECT_EQ(OpenDescriptors(), before) << "the file must be closed on every way out";
  out.hits = HitsOf(out.host, out.session.CurrentPath);
}

// The expected text is the line as cut to 255 bytes; the further cut of the whole entry is worked
// out in the test, since it depends on the length of the temporary path.
struct LineCase {
  const char* name;
  std::string bytes;
  std::string needle;
  std::vector<Hit> hits;
};

// 252 bytes plus "abc" make exactly 255, the last position where a hit can end; one more byte in
// front pushes the hit to byte 256 and it is missed. Must stay above kLineCases, which copies it
// during static initialisation.
const std::string k252 = std::string(252, 'x');

const LineCase kLineCases[] = {
    {"crlf", "abc\r\nxabc\r\nno\r\n", "abc", {{1, "abc"}, {2, "xabc"}}},
    {"lone cr", "abc\rno\rabc", "abc", {{1, "abc"}, {3, "abc"}}},
    {"lone lf", "no\nabc\n", "abc", {{2, "abc"}}},
    {"empty lines of every kind", "\r\r\nabc\n\rabc", "abc", {{3, "abc"}, {5, "abc"}}},
    {"lf then cr is two line ends", "abc\n\rabc", "abc", {{1, "abc"}, {3, "abc"}}},
    {"no final line end", "zz\r\nabc", "abc", {{2, "abc"}}},
    {"0x1a ends the text",
     "abc\r\n\x1a"
     "abc\r\n",
     "abc",
     {{1, "abc"}}},
    {"0x1a inside a would-be hit",
     "ab\x1a"
     "c",
     "abc",
     {}},
    {"0x1a right after cr", "x\r\x1a\nabc", "abc", {}},
    {"first byte 0x1a",
     "\x1a"
     "abc",
     "abc",
     {}},
    {"hit ends at byte 255", k252 + "abc\r\n", "abc", {{1, k252 + "abc"}}},
    {"hit ends at byte 256", k252 + "xabc\r\nabc", "abc", {{2, "abc"}}},
    {"long line shown cut", k252 + "abcdef", "abc", {{1, k252 + "abc"}}},
    {"the rest of a long line is skipped", std::string(600, 'y') + "abc\nabc", "abc", {{2, "abc"}}},
    {"the line after a long line", std::string(300, 'y') + "\r\nz\r\nabc", "abc", {{3, "abc"}}},
    {"one entry however many times",
     "abcabcabc\r\nabc abc",
     "abc",
     {{1, "abcabcabc"}, {2, "abc abc"}}},
    {"line shorter than the text", "ab\r\nb\r\n", "abc", {}},
    {"whole line is the text", "abc", "abc", {{1, "abc"}}},
    {"a text with a line end never matches", "ab\r\nc", "b\r\nc", {}},
    {"empty file", "", "abc", {}},
};

// Shows just the name of a case, as its bytes may hold control characters or hundreds of filler
// letters.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineRule : public testing::TestWithParam<LineCase> {};

TEST_P(LineRule, FindsTheLinesAndNumbersThem) {
  const LineCase& c = GetParam();
  Scanned out;
  ScanInto(out, c.bytes, c.needle, true);
  EXPECT_EQ(out.result, srDone);
  // The entry is cut after its 255th byte, so it shows less of a long line.
  std::vector<Hit> want = c.hits;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const std::size_t prefix = std::to_string(i + 1).size() + 2 + out.session.CurrentPath.size() +
                               6 + std::to_string(want[i].line).size() + 2;
    // The comparison keeps the unsigned subtraction from wrapping to a huge length when the prefix
    // alone fills the 255 bytes.
    want[i].text = want[i].text.substr(0, prefix < 255 ? 255 - prefix : 0);
  }
  EXPECT_EQ(out.hits, want);
}

// googletest accepts only letters, digits and underscores in these names and wants them unique, so
// two case names must not differ in punctuation alone: "lone cr" becomes "lone_cr".
std::string CaseName(const testing::TestParamInfo<LineCase>& param) {
  std::string name;
  // The cast below matters for bytes above 0x7F, since isalnum is undefined for negative values.
  for (const char ch : std::string(param.param.name))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scan, LineRule, testing::ValuesIn(kLineCases), CaseName);

struct CaseCase {
  std::string line;
  std::string needle;
  bool foundIgnoringCase;
  bool foundCaseSensitive;
};

// Folding shifts a letter by 0x20. The pairs "{" and "[", "`" and "@", and 0xE1 and 0xC1 also lie
// 0x20 apart, so they would match if the shift were applied to bytes outside a-z.
const CaseCase kCaseCases[] = {
    {"abc", "abc", true, true},
    {"ABC", "abc", true, false},
    {"aBc", "abc", true, false},
    {"xxABC", "aBc", true, false},
    {"\x82\x81", "\x82\x60", false, false},  // full-width a and A never fold
    {"\x82\x60", "\x82\x81", false, false},
    {"\x83\x61", "\x83\x41", true, false},  // a second byte 0x61 folds like a letter
    {"\x83\x5c", "\\", true, true},         // the backslash inside ソ
    {"{", "[", false, false},               // only a-z fold
    {"`", "@", false, false},
    {"\xe1", "\xc1", false, false},
    {"z", "Z", true, false},
    {"Z", "z", true, false},
};

TEST(Scan, FoldsOnlyTheLettersAToZ) {
  for (const CaseCase& c : kCaseCases) {
    for (const bool sensitive : {false, true}) {
      Scanned out;
      // The leading "x" line contains none of the needles, so the count of hits depends on the
      // second line alone.
      ScanInto(out, "x\r\n" + c.line + "\r\n", c.needle, sensitive);
      const bool want = sensitive ? c.foundCaseSensitive : c.foundIgnoringCase;
      EXPECT_EQ(out.hits.size(), want ? 1u : 0u)
          << testing::PrintToString(c.line) << " / " << testing::PrintToString(c.needle)
          << (sensitive ? " case-sensitive" : " ignoring case");
    }
  }
}

// A line holding any of the forms of the text is one hit: code page 932,
// UTF-8 and EUC-JP, the last two only where there is a UTF-8 form.
TEST(Scan, EveryFormOfTheText) {
  struct FormsCase {
    const char* name;
    std::string bytes;
    std::string cp932, utf8, eucjp;
    bool sensitive;
    std::vector<unsigned> lines;
  };
  // Indexed by form: 0 is code page 932, 1 is UTF-8, 2 is EUC-JP.
  const std::string nihon[] = {"\x93\xfa\x96\x7b", "\xe6\x97\xa5\xe6\x9c\xac",
                               "\xc6\xfc\xcb\xdc"};  // 日本
  // The rows aim at ways a search for several forms at once can go wrong: an empty form matching
  // everywhere, a match split by a line end, a short form hidden by a longer one with the same
  // start, or a wrong last position. For that last one, 251+4 and 249+6 bytes end at 255 and hit,
  // while 252+4 and 250+6 end at 256 and do not.
  const FormsCase cases[] = {
      {"each form on a line of its own, halves and a split form on none",
       "cp932 " + nihon[0] + "\r\nutf8 " + nihon[1] + "\r\neuc " + nihon[2] +
           "\r\nhalves \x93\xfa \xc6\xfc\r\n" + nihon[2] + nihon[0] + "\r\n\xc6\xfc\r\n\xcb\xdc",
       nihon[0],
       nihon[1],
       nihon[2],
       true,
       {1, 2, 3, 5}},
      {"one entry for a line holding all three",
       nihon[0] + nihon[1] + nihon[2] + nihon[0],
       nihon[0],
       nihon[1],
       nihon[2],
       true,
       {1}},
      {"without a UTF-8 form there is no other", "xyz\r\nabc\r\n", "abc", "", "xyz", true, {2}},
      {"no code page 932 form",
       "Gr\x8f\xab\xe4\r\nGr\xc3\xbc\xc3\x9f\r\nGr\r\n",
       "",
       "Gr\xc3\xbc\xc3\x9f",
       "Gr\x8f\xab\xe4",
       true,
       {1, 2}},
      {"forms of one, three and two bytes",
       "\xef\xbd\r\n\x8e\r\n\xb2\xb1\r\nx",
       "\xb1",
       "\xef\xbd\xb1",
       "\x8e\xb1",
       true,
       {3}},
      {"one form a prefix of the others",
       "\xa4\r\nx\xa4\xa2\r\nxyz\r\n",
       "\xa4\xa2x",
       "\xa4\xa2xyz\xe3",
       "\xa4\xa2",
       true,
       {2}},
      {"letters fold in every form",
       "AB\xc6\xfc\r\naB\xe6\x97\xa5\r\nab\x93\xfa\r\nAB\xc6\xfd\r\n",
       "ab\x93\xfa",
       "ab\xe6\x97\xa5",
       "ab\xc6\xfc",
       false,
       {1, 2, 3}},
      {"letters do not fold case-sensitive",
       "AB\xc6\xfc\r\naB\xe6\x97\xa5\r\nab\x93\xfa\r\nAB\xc6\xfd\r\n",
       "ab\x93\xfa",
       "ab\xe6\x97\xa5",
       "ab\xc6\xfc",
       true,
       {3}},
      {"a letter last in the EUC-JP form",
       "\xc6\xfcZ\r\n\xc6\xfcz",
       "\x93\xfaz",
       "\xe6\x97\xa5z",
       "\xc6\xfc"
       "z",
       false,
       {1, 2}},
      {"each form within the first 255 bytes",
       std::string(251, 'x') + nihon[2] + "\r\n" + std::string(252, 'x') + nihon[2] + "\r\n" +
           std::string(249, 'x') + nihon[1] + "\r\n" + std::string(250, 'x') + nihon[1],
       nihon[0],
       nihon[1],
       nihon[2],
       true,
       {1, 3}},
  };
  for (const FormsCase& c : cases) {
    Scanned out;
    ScanInto(out, c.bytes, c.cp932, c.sensitive, c.utf8, c.eucjp);
    EXPECT_EQ(out.result, srDone) << c.name;
    std::vector<unsigned> got;
    for (const Hit& hit : out.hits) got.push_back(hit.line);
    EXPECT_EQ(got, c.lines) << c.name;
  }
}

TEST(Scan, LineLimit) {
  struct LimitCase {
    const char* name;
    std::string bytes;
    ScanResult result;
    std::size_t hits;
  };
  const LimitCase cases[] = {
      {"65534 lines, hit on the last", Repeat("\n", 65533) + "abc", srDone, 1},
      {"65535th line is not searched", Repeat("\n", 65534) + "abc", srTooManyLines, 0},
      {"65534 ended lines", Repeat("\n", 65534), srDone, 0},
      {"65534 cr lf lines", Repeat("\r\n", 65534), srDone, 0},
      {"one byte of a 65535th line", Repeat("\r\n", 65534) + "x", srTooManyLines, 0},
      {"hits before the limit stay", "abc" + Repeat("\r", 70000) + "abc", srTooManyLines, 1},
  };
  for (const LimitCase& c : cases) {
    Scanned out;
    ScanInto(out, c.bytes, "abc", true);
    EXPECT_EQ(out.result, c.result) << c.name;
    EXPECT_EQ(out.hits.size(), c.hits) << c.name;
    // The file's message follows a status that names the last line read.
    if (c.result == srTooManyLines) {
      EXPECT_TRUE(out.host.LastStatus().ends_with(" Line: 65530")) << out.host.LastStatus();
    }
  }
}

TEST(Scan, HitLimit) {
  struct HitCase {
    std::int16_t hitsBefore;
    std::size_t lines;
    ScanResult result;
    std::size_t entries;
    std::int16_t hitCount;
  };
  // A hit is counted before the limit is checked: the 4001st raises HitCount to 4001 but gets no
  // entry. Starting from 3999, the first line becomes entry 4000 and the second goes over, hence
  // one entry and again 4001.
  const HitCase cases[] = {
      {0, 4000, srDone, 4000, 4000},
      {0, 4001, srTooManyHits, 4000, 4001},
      {0, 5000, srTooManyHits, 4000, 4001},
      {3999, 2, srTooManyHits, 1, 4001},  // the limit counts the whole run
  };
  for (const HitCase& c : cases) {
    Scanned out;
    out.session.HitCount = c.hitsBefore;
    ScanInto(out, Repeat("abc\r\n", c.lines), "abc", true);
    EXPECT_EQ(out.result, c.result) << c.lines;
    // Stops the test on a wrong size, because back() below needs at least one entry.
    ASSERT_EQ(out.host.hits.size(), c.entries) << c.lines;
    EXPECT_EQ(out.session.HitCount, c.hitCount);
    EXPECT_EQ(out.host.hits.back().Number, c.hitsBefore + static_cast<int>(c.entries));
  }
}

TEST(Scan, ResultsListFailures) {
  // The first three fields give the call that fails, counted from 1; 0 lets all of them succeed.
  struct FailCase {
    int appendAt, widthAt, heightAt;
    ScanResult result;
    std::size_t entries;
    std::int16_t totalHeight;
  };
  // Each measured entry adds 18, so three give 54. A failed append leaves one entry; a failed
  // measurement leaves the second entry in the list but adds no height for it, so the total stays
  // at 18.
  const FailCase cases[] = {
      {2, 0, 0, srAddFailed, 1, 18},
      {0, 0, 2, srMeasureFailed, 2, 18},  // in the list and its width counted
      {0, 2, 0, srMeasureFailed, 2, 18},
      {0, 0, 0, srDone, 3, 54},
  };
  for (const FailCase& c : cases) {
    Scanned out;
    out.host.failAppendAt = c.appendAt;
    out.host.failWidthAt = c.widthAt;
    out.host.failHeightAt = c.heightAt;
    ScanInto(out, "abc\nabc\nabc\n", "abc", true);
    EXPECT_EQ(out.result, c.result);
    EXPECT_EQ(out.host.hits.size(), c.entries);
    EXPECT_EQ(out.session.TotalHitHeight, c.totalHeight);
    // The hit that fails has already been counted, so HitCount is 2 in every failing case, even
    // where only one entry was added.
    EXPECT_EQ(out.session.HitCount, 3 - (c.result == srDone ? 0 : 1));
  }
}

TEST(Scan, ExtentsTakeTheWidestAndWrapTheHeights) {
  Scanned out;
  out.host.width = 700;
  out.host.height = 30000;
  out.session.MaxHitWidth = 500;
  ScanInto(out, "abc\nabc\nabc\n", "abc", true);
  EXPECT_EQ(out.session.MaxHitWidth, 700);
  // The total is kept in 16 bits: 30000, then 60000 stored as -5536, then 24464, which is 90000 -
  // 65536.
  EXPECT_EQ(out.session.TotalHitHeight, static_cast<std::int16_t>(90000 - 65536));
}

TEST(Scan, StatusBeforeTheFirstLineAndEveryTenth) {
  Scanned out;
  ScanInto(out, Repeat("abc\n", 25), "zzz", true);
  ASSERT_FALSE(out.host.Statuses().empty());
  const std::string head = std::string(msg::kSearching) + out.session.CurrentPath + " Line: ";
  EXPECT_EQ(out.host.Statuses().front(), head + "0");
  EXPECT_GE(out.host.events, 1);
  // Checks that no status names a line in between; it does not demand that every tenth line shows
  // up.
  for (const std::string& status : out.host.Statuses()) {
    ASSERT_TRUE(status.starts_with(head)) << status;
    EXPECT_EQ(std::stoi(status.substr(head.size())) % 10, 0) << status;
  }

  Scanned empty;
  ScanInto(empty, "", "abc", true);
  EXPECT_TRUE(empty.host.Statuses().empty()) << "an empty file shows nothing";
}

TEST(Scan, CancelStopsTheFileBeforeItsNextLine) {
  Scanned out;
  out.host.onEvents = [&out] {
    if (out.host.LastStatus().ends_with(" Line: 10")) out.session.Cancelled = true;
  };
  ScanInto(out, Repeat("abc\r\n", 30), "abc", true);
  EXPECT_EQ(out.result, srDone);
  ASSERT_EQ(out.hits.size(), 10u);
  EXPECT_EQ(out.hits.back().line, 10u);

  Scanned before;
  before.host.onEvents = [&before] { before.session.Cancelled = true; };
  ScanInto(before, "abc\r\n", "abc", true);
  EXPECT_EQ(before.result, srDone);
  EXPECT_TRUE(before.hits.empty()) << "a cancel before the first line reads no line";
}

TEST(Scan, CaseChangeAppliesToTheLinesAfterIt) {
  // Odd lines "abc", even lines "ABC".
  std::string bytes;
  for (int i = 1; i <= 30; ++i) bytes += i % 2 ? "abc\r\n" : "ABC\r\n";
  for (const bool startSensitive : {false, true}) {
    Scanned out;
    // Assigns a fixed value instead of toggling, so the outcome is the same if events are handled
    // more than once while this status is showing.
    out.host.onEvents = [&out, startSensitive] {
      if (out.host.LastStatus().ends_with(" Line: 10")) out.host.caseSensitive = !startSensitive;
    };
    ScanInto(out, bytes, "abc", startSensitive);
    std::vector<unsigned> want;
    for (unsigned i = 1; i <= 30; ++i) {
      const bool sensitive = i <= 10 ? startSensitive : !startSensitive;
      if (!sensitive || i % 2 == 1) want.push_back(i);
    }
    std::vector<unsigned> got;
    for (const Hit& hit : out.hits) got.push_back(hit.line);
    EXPECT_EQ(got, want) << (startSensitive ? "sensitive first" : "ignoring case first");
  }
}

TEST(Scan, FilesThatCannotBeRead) {
  SearchSession session;
  session.SearchText = "abc";
  RecordingHost host;
  TempTree tree;

  session.CurrentPath = tree.Path("missing");
  EXPECT_EQ(ScanCurrentFile(session, host), srOpenError);
  // A failed open reaches the caller only as a result code; the scan itself makes no call on the
  // host.
  EXPECT_TRUE(host.calls.empty());

  // Opening a FIFO for reading normally waits for a writer, and there is none here. Like the
  // directory below, it is passed over as srDone, not as an error.
  session.CurrentPath = tree.Fifo("fifo");  // must not block
  EXPECT_EQ(ScanCurrentFile(session, host), srDone);

  session.CurrentPath = tree.MakeDir("dir");
  EXPECT_EQ(ScanCurrentFile(session, host), srDone);

  // Reading this process's memory at offset 0 fails.
  const int before = OpenDescriptors();
  // This path can be opened, so the failure comes from the read, and the descriptor has to be
  // closed on that way out too.
  session.CurrentPath = "/proc/self/mem";
  EXPECT_EQ(ScanCurrentFile(session, host), srReadError);
  EXPECT_EQ(OpenDescriptors(), before);
  // One host serves all four paths, so this covers every one of them.
  EXPECT_TRUE(host.hits.empty());
}

}  // namespace
}  // namespace mizutori::test
