// A search text in both its forms, code page 932 and UTF-8, over files in
// either encoding, from the search box's text to the entries.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/run/messages.h"
#include "core/search/searchrun.h"
#include "core/text/cp932.h"
#include "core/text/searchtextforms.h"
#include "tests/core/run/fixture.h"
#include "tests/core/run/recordinghost.h"

namespace mizutori::test {
namespace {

// Turns message constants into std::string, so they can stand in the braced vectors of the case
// table.
std::string S(std::string_view text) { return std::string(text); }

// Pass only text that has a code page 932 form, as value() throws without a result. The kFiles
// table calls this during static initialization, where an exception would end the program before
// any test runs.
std::string Sjis(std::string_view utf8) { return Utf8ToCp932(utf8).value(); }

// The lines are raw bytes in whichever encoding the case needs.
struct File {
  const char* name;
  std::vector<std::string> lines;  // each ended by CR LF in the file
};

// The order matters: SearchCase::lines refers to these files by position, so a file added or moved
// here needs the same change in every search row.
const File kFiles[] = {
    {"utf8.txt", {"日本語のテキスト", "Grüße aus Köln", "plain text", "MIXED 日本語 Text"}},
    {"sjis.txt", {Sjis("日本語のテキスト"), "plain text", "MIXED " + Sjis("日本語") + " Text"}},
    {"both.txt",
     {"sjis " + Sjis("日本語") + " utf8 日本語", "utf8 日本語 sjis " + Sjis("日本語"), "nothing"}},
    // UTF-8 among bytes that are no UTF-8, Latin-1, Shift-JIS with a stray byte.
    {"invalid.txt",
     {"\xFF\xFE 日本語 \x80",
      "Gr\xFC\xDF"
      "e",
      Sjis("日本語") + "\xFF"}},
};

// Line numbers count from 1, and an empty list means the file has no hit.
struct SearchCase {
  const char* typed;
  bool caseSensitive;
  // Hit line numbers per file, in the order of kFiles.
  std::vector<std::vector<unsigned>> lines;
};

// In both.txt each of the first two lines holds 日本語 in both encodings and still gives one entry.
// In GRÜßE the Ü ends in byte 0x9C and the ü of the file in 0xBC, 0x20 apart, yet neither is an
// ASCII letter and they stay different.
const SearchCase kSearches[] = {
    {"text", false, {{3, 4}, {2, 3}, {}, {}}},
    {"text", true, {{3}, {2}, {}, {}}},
    {"日本語", false, {{1, 4}, {1, 3}, {1, 2}, {1, 3}}},
    // Code page 932 has no ü or ß: the UTF-8 form is all there is.
    {"Grüße", true, {{2}, {}, {}, {}}},
    {"GRüßE", false, {{2}, {}, {}, {}}},
    {"GRüßE", true, {{}, {}, {}, {}}},
    {"GRÜßE", false, {{}, {}, {}, {}}},  // only a-z fold, not ü
    {"mixed 日本語 text", false, {{4}, {3}, {}, {}}},
    {"mixed 日本語 text", true, {{}, {}, {}, {}}},
    {"MIXED 日本語 Text", true, {{4}, {3}, {}, {}}},
};

std::string FileBytes(const File& file) {
  std::string bytes;
  for (const std::string& line : file.lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace

TEST(BothForms, EncodingsTimesTexts) {
  TempTree tree;
  for (std::size_t f = 0; f < std::size(kFiles); ++f) {
    const File& file = kFiles[f];
    // Each file gets a directory of its own, so a run over that directory can report hits from
    // this file alone.
    const std::string dir = tree.MakeDir(file.name + std::string(".d"));
    const std::string path =
        tree.Write(file.name + std::string(".d/") + file.name, FileBytes(file));
    for (const SearchCase& search : kSearches) {
      SCOPED_TRACE(std::string(search.typed) + (search.caseSensitive ? " (case)" : "") + " in " +
                   file.name);
      const SearchTextForms forms = SearchTextFormsOf(search.typed).value();
      RecordingHost host;
      host.searchText = forms.Cp932;
      host.searchTextUtf8 = forms.Utf8;
      host.caseSensitive = search.caseSensitive;
      host.directory = dir;
      SearchSession session;
      RunSearch(session, host);

      std::vector<std::string> expected;
      for (const unsigned line : search.lines[f]) {
        // Entries are numbered from 1 without gaps, so the next number is one more than the
        // entries expected so far.
        const int number = static_cast<int>(expected.size()) + 1;
        // Building the expected text with MakeHitEntry gives it the same layout and cut as a real
        // entry; line - 1 turns the line number into an index.
        expected.push_back(MakeHitEntry(number, path, line, file.lines[line - 1]).Entry);
      }
      EXPECT_EQ(host.Entries(), expected);
      // A run with hits shows no message at all; one without hits shows exactly the one that says
      // so.
      EXPECT_EQ(host.messages, expected.empty()
                                   ? std::vector<std::string>{std::string(msg::kNothingFound)}
                                   : std::vector<std::string>{});
    }
  }
}

TEST(BothForms, TheRunTakesBothFormsAndRefusesOnlyAnEmptyOrUnreadableText) {
  TempTree tree;
  // With no files to search, every accepted text ends in kNothingFound, which sets it apart from
  // the refused ones.
  const std::string empty = tree.MakeDir("empty");
  // The 日 lies past byte 255, so after the cut both forms are the same 255 x. The UTF-8 form is
  // still filled, unlike for a text that was ASCII from the start.
  const std::string long300 = std::string(300, 'x') + "日";
  struct Case {
    const char* name;
    std::optional<SearchTextForms> typed;  // nullopt: not valid UTF-8
    std::vector<std::string> messages;
    std::string cp932;
    std::string utf8;
  } cases[] = {
      {"ASCII: one form", SearchTextFormsOf("abc"), {S(msg::kNothingFound)}, "abc", ""},
      {"Japanese: both", SearchTextFormsOf("日本"), {S(msg::kNothingFound)}, Sjis("日本"), "日本"},
      {"beyond code page 932: UTF-8 alone, no message",
       SearchTextFormsOf("Grüße"),
       {S(msg::kNothingFound)},
       "",
       "Grüße"},
      // Both forms are short texts, cut after their 255th byte.
      {"long",
       SearchTextFormsOf(long300),
       {S(msg::kNothingFound)},
       std::string(255, 'x'),
       std::string(255, 'x')},
      {"empty", SearchTextFormsOf(""), {S(msg::kNoSearchText)}, "", ""},
      {"neither form", std::nullopt, {S(msg::kNotCp932)}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    // An empty code page 932 form and nullopt are different input: Grüße arrives as an empty
    // string beside its UTF-8 form and is searched, while nullopt means the text could not be read
    // and is refused.
    host.searchText = c.typed ? std::optional<std::string>(c.typed->Cp932) : std::nullopt;
    host.searchTextUtf8 = c.typed ? c.typed->Utf8 : std::string();
    host.directory = empty;
    SearchSession session;
    RunSearch(session, host);
    EXPECT_EQ(host.messages, c.messages);
    EXPECT_EQ(session.SearchText, c.cp932);
    EXPECT_EQ(session.SearchTextUtf8, c.utf8);
    const bool started = c.messages.front() == msg::kNothingFound;
    // An accepted text makes "history" the first host call; a refused one must not get that far.
    // Both front() calls need a non-empty list, so every row has to name a message.
    EXPECT_EQ(host.calls.front() == "history", started);
  }
}

}  // namespace mizutori::test
