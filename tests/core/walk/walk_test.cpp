// The search run: its start, the walk over the tree, the reactions to each
// file's outcome and the end of the run.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/excerpt/excerpt.h"
#include "core/run/messages.h"
#include "core/search/searchrun.h"
#include "core/text/shorttext.h"
#include "tests/core/run/fixture.h"
#include "tests/core/run/recordinghost.h"
#include "tests/support/descriptorlimit.h"
#include "tests/support/excerptsink.h"

namespace mizutori::test {
namespace {

// The message constants are string views, which have no + with a std::string, so each is copied to
// a std::string before it is joined to a path.
std::string S(std::string_view text) { return std::string(text); }

// The cut counts bytes and comes after the join, so the head takes from the room the path has.
// Paths that differ only past the cut give equal texts; tests with long paths compare how often a
// text occurs, not which file it belongs to.
std::string ReadErrorText(const std::string& path) {
  return (S(msg::kReadErrorHead) + path).substr(0, 255);
}
// The tail is joined before the cut, so a long path pushes it out in part or whole; a short one
// leaves the text as it is.
std::string TooManyLinesText(const std::string& path) {
  return (S(msg::kTooManyLinesHead) + path + S(msg::kTooManyLinesTail)).substr(0, 255);
}

// Walk statuses: "検索中:" + path for every entry that is not a directory.
std::vector<std::string> WalkStatuses(const RecordingHost& host) {
  std::vector<std::string> out;
  // A status with the line marker anywhere in it is left out, so a test file whose own path held
  // that marker would be missing here. What is kept loses its prefix and is the bare path, in the
  // order shown.
  for (const std::string& status : host.Statuses())
    if (status.starts_with(msg::kSearching) && status.find(msg::kLine) == std::string::npos)
      out.push_back(status.substr(msg::kSearching.size()));
  return out;
}

// A search text that cannot be had (no value) and an empty one are refused with different
// messages. The session is filled with values a fresh one would not be given here, and the call
// list must hold the message alone: a refusal comes before the history, the reset of the cancel
// flag and the clearing of the list. The directory does not exist, so a run that went on would add
// calls of its own.
TEST(Run, RefusedSearchTexts) {
  struct RefuseCase {
    std::optional<std::string> text;
    std::string_view message;
  };
  const RefuseCase cases[] = {{std::nullopt, msg::kNotCp932}, {std::string(), msg::kNoSearchText}};
  for (const RefuseCase& c : cases) {
    RecordingHost host;
    host.searchText = c.text;
    host.directory = "/nonexistent";
    SearchSession session;
    session.HitCount = 5;
    session.Cancelled = true;
    RunSearch(session, host);
    EXPECT_EQ(host.calls, std::vector<std::string>{"message:" + S(c.message)});
    EXPECT_EQ(session.HitCount, 5) << "nothing else changes";
    EXPECT_TRUE(session.Cancelled);
  }
}

TEST(Run, WithHitsHandsOverToTheResults) {
  TempTree tree;
  tree.Write("a.txt", "abc\r\n");
  tree.Write("sub/b.txt", "xabc\r\nno\r\nABC");
  RecordingHost host;
  host.directory = tree.Root();
  host.width = 120;
  SearchSession session;
  session.Cancelled = true;  // left over from an earlier run
  RunSearch(session, host);
  // Both slices below take three calls, one from each end; with fewer than six they would overlap
  // or reach outside the list.
  ASSERT_GE(host.calls.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(host.calls.begin(), host.calls.begin() + 3),
            (std::vector<std::string>{"history", "cancel", "clear"}));
  EXPECT_EQ(std::vector<std::string>(host.calls.end() - 3, host.calls.end()),
            (std::vector<std::string>{"status:" + S(msg::kPrompt), "restore", "results"}));
  EXPECT_TRUE(host.messages.empty());
  // The leftover cancel flag must have been reset at the start, or the walk would have ended
  // before these hits. The width is the host's 120 plus 10. Each of the three hits adds a height
  // of 18, and 3 is added once at the end, which makes 57.
  EXPECT_EQ(session.HitCount, 3);
  EXPECT_EQ(session.MaxHitWidth, 130);
  EXPECT_EQ(session.TotalHitHeight, 3 * 18 + 3);
  EXPECT_EQ(session.SearchText, "abc");
  EXPECT_EQ(session.RootDir, tree.Root());
  EXPECT_EQ(session.CurrentDir, tree.Root());
  // Numbers start at 1 and run on from file to file, not anew in each.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host.hits[i].Number, i + 1);
}

TEST(Run, HeightsWrapAndTheMarginIsAdded) {
  TempTree tree;
  tree.Write("a.txt", "abc\nabc\n");
  RecordingHost host;
  host.directory = tree.Root();
  host.height = 30000;
  SearchSession session;
  RunSearch(session, host);
  // Two hits of 30000 make 60000, which as a signed 16-bit number is -5536; the margin of 3 then
  // gives -5533.
  EXPECT_EQ(session.TotalHitHeight, static_cast<std::int16_t>(60000 - 65536 + 3));
}

TEST(Run, WithoutHits) {
  TempTree tree;
  tree.Write("a.txt", "nothing here\r\n");
  // A tree with no matching line, a directory that does not exist and an empty one all end alike,
  // so a start that cannot be opened has no message of its own. The empty directory is made while
  // this list is built, so it is already below the root in the first case.
  const std::string cases[] = {tree.Root(), tree.Path("missing"), tree.MakeDir("empty")};
  for (const std::string& dir : cases) {
    RecordingHost host;
    host.directory = dir;
    SearchSession session;
    RunSearch(session, host);
    EXPECT_EQ(host.messages, std::vector<std::string>{S(msg::kNothingFound)}) << dir;
    // The prompt is back in the status line before the message appears, and "restore" takes the
    // last place, where a run with hits has "results".
    EXPECT_EQ(std::vector<std::string>(host.calls.end() - 3, host.calls.end()),
              (std::vector<std::string>{"status:" + S(msg::kPrompt),
                                        "message:" + S(msg::kNothingFound), "restore"}));
  }
}

TEST(Walk, PreOrderInTheFileSystemsOrder) {
  TempTree tree;
  for (const char* name : {"a", "b", "c", "d1/e", "d1/f", "d1/d2/g", "d1/d3/h", "d4/i", "j k"})
    tree.Write(name, "abc\n");
  tree.MakeDir("d1/empty");

  // The order the file system delivers, walked depth-first and pre-order.
  std::vector<std::string> expected;
  // A std::function, because the lambda calls itself by name. It returns nothing, as the ASSERT
  // inside it requires.
  std::function<void(const std::string&)> visit = [&](const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::pair<std::string, bool>> entries;
    while (const dirent* e = ::readdir(d)) entries.emplace_back(e->d_name, e->d_type == DT_DIR);
    ::closedir(d);
    // The directory was read to its end and closed before this loop, so the recursion holds no
    // descriptor open. The files of a subdirectory land where its own entry stood among its
    // siblings, which is the order the walk must show too; nothing is sorted.
    for (const auto& [name, isDir] : entries) {
      if (name == "." || name == "..") continue;
      if (isDir)
        visit(dir + "/" + name);
      else
        expected.push_back(dir + "/" + name);
    }
  };
  visit(tree.Root());

  // The root with and without a trailing slash must give the same paths, so no path may come out
  // with a double slash.
  for (const std::string& dir : {tree.Root(), tree.Root() + "/"}) {
    RecordingHost host;
    host.directory = dir;
    SearchSession session;
    RunSearch(session, host);
    EXPECT_EQ(WalkStatuses(host), expected);
    std::vector<std::string> hitPaths;
    for (const HitRecord& hit : host.hits) hitPaths.push_back(hit.Path);
    EXPECT_EQ(hitPaths, expected);
    EXPECT_EQ(session.RootDir, tree.Root()) << "one trailing / goes";
  }
}

TEST(Walk, FromTheRootPathsHaveOneSlash) {
  RecordingHost host;
  host.directory = "/";
  host.leading = {"\x01"};  // scan nothing
  SearchSession session;
  // Stops the run as soon as one entry has been shown; without it the test would walk the whole
  // machine from /.
  host.onEvents = [&] {
    if (!WalkStatuses(host).empty()) session.Cancelled = true;
  };
  RunSearch(session, host);
  // The one trailing slash is dropped from "/" as from other starts, which leaves nothing; joining
  // "/" and a name to that gives a path with a single slash.
  EXPECT_EQ(session.RootDir, "");
  const std::vector<std::string> paths = WalkStatuses(host);
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths[0].substr(0, 1), "/");
  EXPECT_NE(paths[0].substr(0, 2), "//");
}

// Nested(3) is "d1/d2/d3/": the closing slash lets a file name be added directly, and 0 levels
// give an empty string.
std::string Nested(int levels) {
  std::string path;
  for (int i = 1; i <= levels; ++i) path.append("d").append(std::to_string(i)).append("/");
  return path;
}

TEST(Walk, DepthLimit) {
  struct DepthCase {
    int levels;  // directories below the start holding the file
    bool found;
    std::vector<std::string> messages;
  };
  // A file 49 directories below the start is found, one 50 below is not. In the second case both
  // messages are due, the depth first and then that nothing was found, since the run still ends in
  // the usual way.
  const DepthCase cases[] = {
      {49, true, {}},
      {50, false, {S(msg::kTooDeep), S(msg::kNothingFound)}},
  };
  for (const DepthCase& c : cases) {
    TempTree tree;
    tree.Write(Nested(c.levels) + "x.txt", "abc");
    RecordingHost host;
    host.directory = tree.Root();
    SearchSession session;
    const int descriptorsBefore = OpenDescriptors();
    RunSearch(session, host);
    // Checked in both cases, as the walk that breaks off at the limit has to close the directories
    // it still holds on every level above.
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << c.levels;
    EXPECT_EQ(host.hits.size(), c.found ? 1u : 0u) << c.levels;
    EXPECT_EQ(host.messages, c.messages) << c.levels;
  }
}

TEST(Walk, TooDeepEndsTheWalkAtOnce) {
  TempTree tree;
  tree.Write(Nested(50) + "x.txt", "abc");
  // y.txt lies beside d50 in the same directory, so an entry may still be waiting there when the
  // limit is met. Which of the two the file system lists first is not known, so the test looks
  // only at what follows the message, not at the hits.
  tree.Write(Nested(49) + "y.txt", "abc");
  RecordingHost host;
  host.directory = tree.Root();
  SearchSession session;
  RunSearch(session, host);
  const auto tooDeep =
      std::find(host.calls.begin(), host.calls.end(), "message:" + S(msg::kTooDeep));
  ASSERT_NE(tooDeep, host.calls.end());
  EXPECT_EQ(*(tooDeep + 1), "status:" + S(msg::kPrompt)) << "no entry is read after it";
}

TEST(Walk, CancelEndsTheRunAtTheNextStep) {
  TempTree tree;
  for (const char* name : {"a", "b", "c", "d/e"}) tree.Write(name, "abc\nabc\n");
  struct CancelCase {
    std::size_t hitsBeforeCancel;
    std::vector<std::string> messages;
    bool resultsShown;
  };
  // With 0 the first event cancels, so nothing is found and the message says so. With 1 the cancel
  // comes after the first hit: the second matching line of the same file must not be added, yet
  // the results are shown and no message appears, because one hit is enough for that.
  const CancelCase cases[] = {{0, {S(msg::kNothingFound)}, false}, {1, {}, true}};
  for (const CancelCase& c : cases) {
    RecordingHost host;
    host.directory = tree.Root();
    SearchSession session;
    host.onEvents = [&] {
      if (host.hits.size() >= c.hitsBeforeCancel) session.Cancelled = true;
    };
    RunSearch(session, host);
    EXPECT_EQ(host.hits.size(), c.hitsBeforeCancel);
    EXPECT_EQ(host.messages, c.messages);
    EXPECT_EQ(host.calls.back() == "results", c.resultsShown);
    EXPECT_LE(WalkStatuses(host).size(), 1u) << "no entry after the cancel";
  }
}

TEST(Walk, EntriesThatAreNotFilesArePassedOver) {
  TempTree tree;
  const std::string real = tree.Write("real.txt", "abc\n");
  tree.Write("dir/inside.txt", "abc\n");
  // A link to a file is followed and scanned, and its hit carries the path of the link, so the
  // same text is found twice, once under each name.
  const std::string fileLink = tree.Symlink("file-link", real);
  const std::string dirLink = tree.Symlink("dir-link", tree.Path("dir"));
  // Points back to the start; a walk that entered linked directories would come round to it again
  // and again.
  const std::string loop = tree.Symlink("loop", tree.Root());
  const std::string dangling = tree.Symlink("dangling", tree.Path("nowhere"));
  // Opening a FIFO for reading normally waits for a writer, and there is none, so a walk that
  // opened it could hang.
  const std::string fifo = tree.Fifo("fifo");
  RecordingHost host;
  host.directory = tree.Root();
  SearchSession session;
  RunSearch(session, host);

  std::vector<std::string> hitPaths;
  for (const HitRecord& hit : host.hits) hitPaths.push_back(hit.Path);
  std::sort(hitPaths.begin(), hitPaths.end());
  std::vector<std::string> want{tree.Path("dir/inside.txt"), fileLink, real};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(hitPaths, want);
  EXPECT_TRUE(host.messages.empty());
  std::vector<std::string> shown = WalkStatuses(host);
  // Passed over means not scanned and not entered; each of these is still named in the status
  // line.
  for (const std::string& passedOver : {dirLink, loop, dangling, fifo})
    EXPECT_NE(std::find(shown.begin(), shown.end(), passedOver), shown.end()) << passedOver;
}

TEST(Walk, FilterDecidesWhichFilesAreScanned) {
  struct FilterRunCase {
    std::vector<std::string> leading;
    std::vector<std::string> trailing;
    std::vector<std::string> scanned;
  };
  // Empty fields count for nothing once another field is filled: with "RE" among them NOTE.TXT
  // drops out, though any name begins with an empty text. With all fields empty every file is
  // scanned. "RE" also takes readme.doc, so letter case does not matter, and when both sides are
  // filled a name has to satisfy both, which leaves README.TXT.
  const FilterRunCase cases[] = {
      {{"", "", ""}, {"", "", ""}, {"NOTE.TXT", "README.TXT", "readme.doc"}},
      {{"", "RE", ""}, {"", "", ""}, {"README.TXT", "readme.doc"}},
      {{"", "RE", ""}, {"TXT", "", ""}, {"README.TXT"}},
      {{"dir"}, {""}, {}},  // the directory part plays no role
  };
  TempTree tree;
  for (const char* name : {"README.TXT", "NOTE.TXT", "readme.doc"})
    tree.Write(S("dir/") + name, "abc");
  for (const FilterRunCase& c : cases) {
    RecordingHost host;
    host.directory = tree.Root();
    host.leading = c.leading;
    host.trailing = c.trailing;
    SearchSession session;
    RunSearch(session, host);
    std::vector<std::string> scanned;
    for (const HitRecord& hit : host.hits)
      scanned.push_back(hit.Path.substr(hit.Path.rfind('/') + 1));
    // Sorted by bytes, so capitals come before small letters; the expected lists are written in
    // that order.
    std::sort(scanned.begin(), scanned.end());
    EXPECT_EQ(scanned, c.scanned);
    EXPECT_EQ(WalkStatuses(host).size(), 3u) << "every file is shown, scanned or not";
  }
}

// Each outcome's message, once and exactly, and whether the run goes on.
TEST(Walk, MessagesOfTheOutcomes) {
  TempTree tree;
  const std::string lines = tree.Write("lines/many", Repeat("\n", 65534) + "abc");
  const std::string hits = tree.Write("hits/many", Repeat("abc\n", 4001));
  // On Linux this file opens, but a read at its start fails, since nothing is mapped at address 0.
  // That gives a read error which does not depend on permissions and so occurs for root as well.
  const std::string unreadable = tree.Symlink("unreadable/mem", "/proc/self/mem");
  tree.Write("two/a", "abc\n");
  tree.Write("two/b", "abc\n");
  tree.Write("one/a", "abc\n");

  struct MessageCase {
    const char* name;
    std::string dir;
    // May be null: the case then runs with the host as it is, and the loop tests for that before
    // the call.
    std::function<void(RecordingHost&)> setup;
    std::vector<std::string> messages;
    bool resultsShown;
  };
  const MessageCase cases[] = {
      {"too many lines",
       tree.Path("lines"),
       nullptr,
       {TooManyLinesText(lines), S(msg::kNothingFound)},
       false},
      {"too many hits", tree.Path("hits"), nullptr, {S(msg::kTooManyHits)}, true},
      {"read error",
       tree.Path("unreadable"),
       nullptr,
       {ReadErrorText(unreadable), S(msg::kNothingFound)},
       false},
      {"add failed",
       tree.Path("two"),
       [](RecordingHost& h) { h.failAppendAt = 1; },
       {S(msg::kAddFailed)},
       true},
      {"measure failed",
       tree.Path("two"),
       [](RecordingHost& h) { h.failHeightAt = 1; },
       {S(msg::kMeasureFailed)},
       true},
      {"nothing found",
       tree.Path("one"),
       [](RecordingHost& h) { h.searchText = "zzz"; },
       {S(msg::kNothingFound)},
       false},
  };
  for (const MessageCase& c : cases) {
    RecordingHost host;
    host.directory = c.dir;
    if (c.setup) c.setup(host);
    SearchSession session;
    RunSearch(session, host);
    EXPECT_EQ(host.messages, c.messages) << c.name;
    EXPECT_EQ(host.calls.back() == "results", c.resultsShown) << c.name;
    // Looks at the first message without a size check, so every case in the table must expect at
    // least one. The directory holds two hits; the count of 1 shows that the second was not added
    // after the failure.
    if (c.messages[0] == S(msg::kAddFailed) || c.messages[0] == S(msg::kMeasureFailed)) {
      EXPECT_EQ(session.HitCount, 1) << c.name << ": the run ends at the failing entry";
    }
  }
}

// Guards a fault: a file that could not be opened for want of descriptors
// was reported as a file that cannot be opened, and the run as finding
// nothing, as if the tree had been searched.
TEST(Walk, NoDescriptorForAFileEndsTheRunShort) {
  TempTree tree;
  tree.Write("a", "abc\n");
  tree.Write("b", "abc\n");
  RecordingHost host;
  host.directory = tree.Root();
  SearchSession session;
  {
    // Room for the directory's enumeration but not for a file.
    DescriptorLimit limit(1);
    RunSearch(session, host);
  }
  // This message stands alone: no text about a file that cannot be opened, and none that nothing
  // was found, since the tree was not searched to its end.
  EXPECT_EQ(host.messages, std::vector<std::string>{S(msg::kAddFailed)});
  EXPECT_TRUE(host.hits.empty());
}

TEST(Walk, ManyFailingFilesNeverRunOutOfDescriptors) {
  TempTree tree;
  std::vector<std::string> want;
  // Fifty read errors, and three files with too many lines below, are far more than the two
  // descriptors allowed. A single one left open after a failure would make the next open fail and
  // change the list of messages.
  for (int i = 0; i < 50; ++i)
    want.push_back(ReadErrorText(tree.Symlink("mem" + std::to_string(i), "/proc/self/mem")));
  for (int i = 0; i < 3; ++i)
    want.push_back(TooManyLinesText(tree.Write("lines" + std::to_string(i), Repeat("\r", 65535))));
  // The one good file shows that the run goes on past failures of both kinds.
  tree.Write("found", "abc");
  RecordingHost host;
  host.directory = tree.Root();
  SearchSession session;
  {
    DescriptorLimit limit(2);  // the directory and one file at a time
    RunSearch(session, host,
              RunSettings{.threads = 1, .scan = {}, .deviceProbe = {}, .workerProbe = {}});
  }
  std::vector<std::string> messages = host.messages;
  std::sort(messages.begin(), messages.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(messages, want);
  EXPECT_EQ(host.hits.size(), 1u);
}

using RecordingSink = mizutori::test::RecordingExcerptSink;

// Writes a file relative to a directory descriptor.
void WriteAt(int dirFd, const std::string& name, std::string_view bytes) {
  // The name is looked up from the open directory, so the length of the path leading there does
  // not matter. O_CREAT needs the mode given as the last argument.
  const int out = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0) << name;
  ASSERT_EQ(::write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(out);
}

// Far below the longest path the system takes whole: every level of the
// tree is reached, every file found and every hit opens again; paths are
// kept whole and shown cut, and no descriptor is left open, even with
// failing files on every level.
// Past eight open levels the walk closes the oldest and opens it again by
// its name on the way back. Guards what that may meet: a directory moved
// away and another put in its place meanwhile is not taken for the one
// listed, so nothing of the newcomer is read, the rest of the old one is
// passed over, and the run ends as any run does.
TEST(Walk, ADirectoryReplacedWhileClosedIsNotTakenForIt) {
  TempTree tree;
  std::string deep = "d1/";
  for (int level = 2; level <= 12; ++level) deep += "d" + std::to_string(level) + "/";
  // The file lies twelve directories below the root, deep enough for d1 to be among the levels
  // closed by the time the walk gets there.
  tree.Write(deep + "bottom.txt", "abc");
  // These give d1 entries that may still be unread when it is replaced. How many of them were
  // listed by then depends on the file system's order, so nothing is asserted about their hits.
  for (int i = 0; i < 20; ++i) tree.Write("d1/f" + std::to_string(i) + ".txt", "abc");
  RecordingHost host;
  host.directory = tree.Root();
  SearchSession session;
  bool replaced = false;
  // Acts once, when the walk stands in the deepest directory; the closing slash is taken off deep
  // because CurrentDir has none. The old d1 lives on under the name "moved", and the write makes a
  // new directory under the old name. The flag is set last, so the assertion after the run also
  // proves that the exchange was completed.
  host.onEvents = [&] {
    if (replaced || session.CurrentDir != tree.Root() + "/" + deep.substr(0, deep.size() - 1))
      return;
    ASSERT_EQ(::rename(tree.Path("d1").c_str(), tree.Path("moved").c_str()), 0);
    tree.Write("d1/intruder.txt", "abc");
    replaced = true;
  };
  RunSearch(session, host,
            RunSettings{.threads = 1, .scan = {}, .deviceProbe = {}, .workerProbe = {}});
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(host.messages.empty());
  const std::vector<std::string> entries = host.Entries();
  const auto holds = [&](const std::string& name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& e) { return e.find(name) != std::string::npos; });
  };
  EXPECT_TRUE(holds("/d12/bottom.txt: Line1: abc"));
  // The new file holds "abc" and would be a hit if it were read, so its absence shows that the new
  // d1 was not entered.
  EXPECT_FALSE(holds("intruder"));
}

TEST(Walk, PathsLongerThanTheSystemTakesWhole) {
  constexpr int kLevels = 20;
  TempTree tree;
  std::string dirs;
  std::vector<std::string> files, unreadable;
  int fd = ::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 1; level <= kLevels; ++level) {
    // Made through descriptors: making them needs no long path either.
    const std::string name =
        std::string(237, 'd') + (level < 10 ? "0" : "") + std::to_string(level);
    // Padding the number to two digits gives each name 239 bytes, under the 255 a Linux file name
    // may have. With its slash a level adds 240, so twenty levels make 4800, over the 4096 of the
    // longest path a system call takes.
    ASSERT_EQ(name.size(), 239u);
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    // Opened through the parent's descriptor, which can therefore be closed only afterwards; just
    // one level is open at a time.
    const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = child;
    ASSERT_GE(fd, 0);
    dirs += "/" + name;
    const std::string file = "f" + std::to_string(level) + ".txt";
    WriteAt(fd, file, "x\r\nabc " + std::to_string(level) + "\r\n");
    files.push_back(tree.Root() + dirs + "/" + file);
    // A failing file on every level, so a descriptor lost on the error path would show in the
    // count after the run.
    ASSERT_EQ(::symlinkat("/proc/self/mem", fd, "mem"), 0);
    unreadable.push_back(ReadErrorText(tree.Root() + dirs + "/mem"));
  }
  ::close(fd);
  ASSERT_GT(files.back().size(), 4096u + 500u);

  const int descriptorsBefore = OpenDescriptors();
  RecordingHost host;
  host.directory = tree.Root();
  SearchSession session;
  RunSearch(session, host);
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
  EXPECT_EQ(session.CurrentDirFd, -1) << "no descriptor outlives the walk";

  std::vector<std::string> hitPaths;
  for (const HitRecord& hit : host.hits) {
    hitPaths.push_back(hit.Path);
    EXPECT_EQ(hit.Line, 2u);
    // Path keeps the full length; only the entry made from the number and the path is shortened.
    EXPECT_EQ(hit.Entry, ShortConcat({std::to_string(hit.Number), ": ", hit.Path}));
  }
  std::sort(hitPaths.begin(), hitPaths.end());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(hitPaths, files);
  std::vector<std::string> messages = host.messages;
  std::sort(messages.begin(), messages.end());
  std::sort(unreadable.begin(), unreadable.end());
  // From level 2 down the paths agree far beyond byte 255, so their cut messages are identical;
  // comparing the sorted lists checks that there is one for each level.
  EXPECT_EQ(messages, unreadable);
  for (const std::string& status : host.Statuses()) EXPECT_LE(status.size(), 255u);

  // The deepest hit opens in a browse window from its kept path and line.
  const auto deepest = std::find_if(host.hits.begin(), host.hits.end(), [](const HitRecord& hit) {
    return hit.Path.ends_with("/f20.txt");
  });
  ASSERT_NE(deepest, host.hits.end());
  RecordingSink sink;
  ExcerptSelection selection;
  const HitLocation where = LocateHit(*deepest);
  EXPECT_TRUE(LoadExcerpt(where.Path, where.Line, std::string("abc"), true, sink, selection));
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"x", "abc 20"}));
  EXPECT_TRUE(sink.messages.empty());
  // Before the hit stand "x" and its CR LF, three characters, so the selection starts at 3; its
  // length is that of "abc".
  EXPECT_EQ(selection.HitSelStart, 3);
  EXPECT_EQ(selection.HitSelLength, 3);

  // A long path that leads nowhere is shown cut in its message.
  RecordingSink missing;
  const std::string gone = tree.Root() + dirs + "/gone/f.txt";
  EXPECT_FALSE(LoadExcerpt(gone, 1, std::string("abc"), true, missing, selection));
  EXPECT_EQ(missing.messages, std::vector<std::string>{ShortConcat({"File Open Error\r\n", gone})});
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
}

// The device of an entry as the system gives it.
std::optional<std::uint64_t> RealDevice(int dirFd, const char* name) {
  struct stat st;
  // Without following links, so a link reports the device it lies on itself, not that of its
  // target. A name that is gone gives no value.
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_dev);
}

// What a search of `root` found and passed over.
struct FileSystemRun {
  std::vector<std::string> hits;
  std::vector<std::string> shown;
  std::vector<std::string> messages;
};

FileSystemRun SearchTree(const std::string& root, const DeviceProbe& probe = {}) {
  RecordingHost host;
  host.directory = root;
  SearchSession session;
  // With no probe given, the field stays empty as in a plain run, and the devices of the real file
  // system count, which the mount test relies on.
  RunSettings settings;
  settings.deviceProbe = probe;
  RunSearch(session, host, settings);
  FileSystemRun run;
  for (const HitRecord& hit : host.hits) run.hits.push_back(hit.Path);
  std::sort(run.hits.begin(), run.hits.end());
  run.shown = WalkStatuses(host);
  run.messages = host.messages;
  return run;
}

// A directory on another file system is passed over like a volume label:
// shown in the status line, never entered. The stand-in device puts
// "other" (and all below it) elsewhere; "other" deeper down too.
TEST(Walk, StaysOnTheFileSystemOfTheStart) {
  TempTree tree;
  const std::string top = tree.Write("a.txt", "abc");
  tree.Write("other/b.txt", "abc");
  const std::string same = tree.Write("same/c.txt", "abc");
  tree.Write("same/other/d.txt", "abc");
  const FileSystemRun run = SearchTree(tree.Root(), [](int dirFd, const char* name) {
    const std::optional<std::uint64_t> device = RealDevice(dirFd, name);
    // Any device number other than the start's will do, so one more than the real one is enough. A
    // failed lookup is passed on without a value.
    if (device && std::string_view(name) == "other")
      return std::optional<std::uint64_t>(*device + 1);
    return device;
  });
  EXPECT_EQ(run.hits, (std::vector<std::string>{top, same}));
  EXPECT_TRUE(run.messages.empty());
  for (const std::string& passedOver : {tree.Path("other"), tree.Path("same/other")})
    EXPECT_NE(std::find(run.shown.begin(), run.shown.end(), passedOver), run.shown.end())
        << passedOver;
  // "other" itself may be shown, as its path ends there; a slash after it would mean that
  // something inside had been listed.
  for (const std::string& shown : run.shown) EXPECT_EQ(shown.find("/other/"), std::string::npos);

  // Started on the other file system, the walk stays there.
  const FileSystemRun elsewhere = SearchTree(tree.Path("same"), [](int dirFd, const char* name) {
    const std::optional<std::uint64_t> device = RealDevice(dirFd, name);
    // Here the start, asked for as ".", gets the changed device and everything below keeps the
    // real one. The directory same/other then differs from the start and is not entered, so d.txt
    // is missing, while the file c.txt directly in the start is still found.
    return std::string_view(name) == "." ? std::optional<std::uint64_t>(*device + 1) : device;
  });
  EXPECT_EQ(elsewhere.hits, (std::vector<std::string>{same}));
}

// The same with a real file system mounted below the start, in a mount
// namespace of the test's own so that no one else sees it.
TEST(Walk, AMountBelowTheStartIsPassedOver) {
  // A new namespace may still pass its mounts on to the one it was copied from; making the whole
  // tree private prevents that, and has to come before the tmpfs is mounted.
  if (::unshare(CLONE_NEWNS) != 0 ||
      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace of our own here (needs CAP_SYS_ADMIN); "
                    "StaysOnTheFileSystemOfTheStart covers the walk through its device stand-in";
  TempTree tree;
  const std::string top = tree.Write("a.txt", "abc");
  const std::string mountPoint = tree.MakeDir("mnt");
  if (::mount("mizutori-test", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted here: " << std::strerror(errno);
  // Declared after the tree, so it is destroyed first: the tmpfs is detached before the tree is
  // removed, also when an assertion ends the test early. It is set up only once the mount has
  // succeeded, so the skip above leaves nothing to undo.
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mountPoint};
  // Written after the mount, so the file lies on the tmpfs and not in the directory underneath it.
  const std::string inside = tree.Write("mnt/inside.txt", "abc");

  const FileSystemRun run = SearchTree(tree.Root());
  EXPECT_EQ(run.hits, std::vector<std::string>{top});
  EXPECT_NE(std::find(run.shown.begin(), run.shown.end(), mountPoint), run.shown.end());
  EXPECT_TRUE(run.messages.empty());
  // Picked as the starting directory, the mounted file system is searched.
  EXPECT_EQ(SearchTree(mountPoint).hits, std::vector<std::string>{inside});
}

}  // namespace
}  // namespace mizutori::test
