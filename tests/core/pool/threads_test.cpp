// The run with files read on worker threads against the run that reads each
// file itself: random trees, every thread count, both comparison modes, and
// the user cancelling, ticking the case box and editing the filter at random
// points. Whatever the threads, the window must see the same calls in the
// same order.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/pool/scanpool.h"
#include "core/run/messages.h"
#include "core/search/searchrun.h"
#include "core/text/shorttext.h"
#include "core/walk/dirlisting.h"
#include "tests/core/run/fixture.h"
#include "tests/core/run/recordinghost.h"
#include "tests/support/scheduleprobe.h"

namespace mizutori::test {
namespace {

// prefix + number (built by appending: gcc 12 warns wrongly on "f" + string).
std::string Numbered(std::string prefix, int number) {
  return prefix.append(std::to_string(number));
}

// Bytes that make files interesting to a scan: the text in both cases and
// in pieces (so that it falls across block ends), every line end, long
// lines, 0x1A, a double-byte character.
std::string RandomText(std::mt19937& rng, std::size_t size) {
  static const std::vector<std::string> pieces = {
      "abc", "ABC", "aBc", "ab", "c", "x", "yy z", "\r", "\n", "\r\n", "\n\r", "\x83\x5c",
  };
  std::string out;
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> rare(0, 199);
  while (out.size() < size) {
    const int roll = rare(rng);
    if (roll == 0)
      out += std::string(256 + rng() % 400, 'q');  // a line past its 255th byte
    else if (roll == 1)
      out +=
          "abc\x1a"
          "abc\r";  // nothing after 0x1A counts
    else
      out += pieces[pick(rng)];
  }
  return out;
}

// Japanese text as files hold it: 日本 and ab日本 in code page 932, UTF-8
// and EUC-JP, whole and in pieces, with EUC-JP's half-width katakana (after
// 0x8E) and JIS X 0212 (after 0x8F), "ab" in both cases and every line end.
std::string JapaneseText(std::mt19937& rng, std::size_t size) {
  static const std::vector<std::string> pieces = {
      "\x93\xFA\x96\x7B",  // 日本, code page 932
      "日本",
      "\xC6\xFC\xCB\xDC",  // 日本, EUC-JP
      "\xC6\xFC",
      "\xCB\xDC",
      "\x93\xFA",
      "\xE6\x97\xA5",
      "\x8E\xB1",      // ｱ, EUC-JP
      "\x8F\xAB\xE4",  // ü, EUC-JP
      "ab",
      "AB",
      "aB",
      "x",
      "\r",
      "\n",
      "\r\n",
  };
  std::string out;
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  while (out.size() < size) out += pieces[pick(rng)];
  return out;
}

// One kind of file a random tree holds; `weight` of 100 in total.
struct FileKind {
  const char* name;
  int weight;
  std::function<void(TempTree&, const std::string&, std::mt19937&)> make;
};

const std::vector<FileKind>& FileKinds() {
  static const std::vector<FileKind> kinds = {
      {"small", 32,
       [](TempTree& t, const std::string& p, std::mt19937& rng) {
         t.Write(p, RandomText(rng, rng() % 300));
       }},
      {"blocks", 26,
       [](TempTree& t, const std::string& p, std::mt19937& rng) {
         t.Write(p, RandomText(rng, 500 + rng() % 3000));
       }},
      {"Japanese, small", 6,
       [](TempTree& t, const std::string& p, std::mt19937& rng) {
         t.Write(p, JapaneseText(rng, rng() % 300));
       }},
      {"Japanese, blocks", 6,
       [](TempTree& t, const std::string& p, std::mt19937& rng) {
         t.Write(p, JapaneseText(rng, 500 + rng() % 3000));
       }},
      {"empty", 5, [](TempTree& t, const std::string& p, std::mt19937&) { t.Write(p, ""); }},
      {"many hits", 6,
       [](TempTree& t, const std::string& p, std::mt19937& rng) {
         t.Write(p, Repeat("abc\r\n", 300 + rng() % 1200));
       }},
      {"past the line limit", 3,
       [](TempTree& t, const std::string& p, std::mt19937&) {
         t.Write(p, "abc" + Repeat("\r", 65535) + "abc");
       }},
      {"cannot be opened", 6,
       [](TempTree& t, const std::string& p, std::mt19937&) {
         // Write-only, even for the superuser.
         t.Symlink(p, "/proc/sys/vm/drop_caches");
       }},
      {"cannot be read", 4,
       [](TempTree& t, const std::string& p, std::mt19937&) { t.Symlink(p, "/proc/self/mem"); }},
      {"fifo", 2, [](TempTree& t, const std::string& p, std::mt19937&) { t.Fifo(p); }},
      {"dangling link", 4,
       [](TempTree& t, const std::string& p, std::mt19937&) {
         t.Symlink(p, "/nonexistent/target");
       }},
  };
  return kinds;
}

// A random tree of a few levels; names start with a, b or c and end in
// .txt or .doc, so that the filter edits below choose among them.
void MakeRandomTree(TempTree& tree, std::mt19937& rng, int files) {
  std::vector<std::string> dirs = {""};
  for (int i = 0; i < files; ++i) {
    if (rng() % 6 == 0) {
      const std::string dir = dirs[rng() % dirs.size()] + Numbered("d", i) + "/";
      tree.MakeDir(dir);
      dirs.push_back(dir);
    }
    int roll = static_cast<int>(rng() % 100);
    const FileKind* kind = &FileKinds().front();
    for (const FileKind& k : FileKinds()) {
      if (roll < k.weight) {
        kind = &k;
        break;
      }
      roll -= k.weight;
    }
    const std::string name =
        std::string(1, "abc"[rng() % 3]) + std::to_string(i) + (rng() % 2 ? ".txt" : ".doc");
    kind->make(tree, dirs[rng() % dirs.size()] + name, rng);
  }
}

// What the user does during a run, at the event points the host is asked to
// run; the same script plays in every run of a tree.
struct Action {
  enum Kind { kCancel, kFlipCase, kLeading, kTrailing, kClearFilter } kind;
  int atEvent;
};

struct RunRecord {
  std::vector<std::string> calls;
  std::int16_t hitCount, maxWidth, totalHeight;
  int events;
};

// The search text's forms, as the search box gives them.
struct TextForms {
  std::string cp932;
  std::string utf8;
  std::string eucJp;
};
const TextForms kAbc{"abc", "", ""};
// ab日本 in code page 932, UTF-8 and EUC-JP.
const TextForms kAbNihon{"ab\x93\xFA\x96\x7B", "ab日本", "ab\xC6\xFC\xCB\xDC"};

// `eachEvent` runs at every event point before the script's actions.
RunRecord RunOnce(const std::string& root, bool caseSensitive, const std::vector<Action>& script,
                  const RunSettings& settings, const std::function<void()>& eachEvent = {},
                  const TextForms& text = kAbc) {
  RecordingHost host;
  host.directory = root;
  host.searchText = text.cp932;
  host.searchTextUtf8 = text.utf8;
  host.searchTextEucJp = text.eucJp;
  host.caseSensitive = caseSensitive;
  SearchSession session;
  std::size_t next = 0;
  host.onEvents = [&] {
    if (eachEvent) eachEvent();
    for (; next < script.size() && script[next].atEvent <= host.events; ++next) {
      switch (script[next].kind) {
        case Action::kCancel:
          session.Cancelled = true;
          break;
        case Action::kFlipCase:
          host.caseSensitive = !host.caseSensitive;
          break;
        case Action::kLeading:
          host.leading = {"B", "", "c"};
          break;
        case Action::kTrailing:
          host.trailing = {"", ".TXT", ""};
          break;
        case Action::kClearFilter:
          host.leading = {"", "", ""};
          host.trailing = {"", "", ""};
          break;
      }
    }
  };
  const int descriptorsBefore = OpenDescriptors();
  RunSearch(session, host, settings);
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << "every descriptor is closed";
  return {host.calls, session.HitCount, session.MaxHitWidth, session.TotalHitHeight, host.events};
}

// The first difference between two runs' calls, for a readable failure.
std::string FirstDifference(const std::vector<std::string>& want,
                            const std::vector<std::string>& got) {
  const std::size_t n = std::min(want.size(), got.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (want[i] != got[i])
      return "call " + std::to_string(i) + ": want \"" + want[i] + "\", got \"" + got[i] + "\"";
  }
  return "lengths " + std::to_string(want.size()) + " and " + std::to_string(got.size());
}

// A run with workers against the one-thread run: the same calls in the same
// order, and the same counts. Fatal on the first different call.
void ExpectSameRun(const RunRecord& want, const RunRecord& got, const std::string& where) {
  ASSERT_TRUE(got.calls == want.calls) << where << ": " << FirstDifference(want.calls, got.calls);
  EXPECT_EQ(got.hitCount, want.hitCount) << where;
  EXPECT_EQ(got.maxWidth, want.maxWidth) << where;
  EXPECT_EQ(got.totalHeight, want.totalHeight) << where;
  EXPECT_EQ(got.events, want.events) << where;
}

struct Scenario {
  const char* name;
  // Makes the script for a run whose undisturbed form passed `events` points.
  std::function<std::vector<Action>(std::mt19937&, int events)> script;
};

// Random trees, each run one-thread and with 2 and 8 threads under every
// scenario; `shake` (if any) is put in the settings of the runs with
// workers. `trees` of them, the first `scenarios` scenarios.
void ExpectSameRunsOnRandomTrees(int trees, std::size_t scenarioCount,
                                 const std::function<void(RunSettings&)>& shake = {},
                                 const TextForms& text = kAbc) {
  std::vector<Scenario> scenarios = {
      {"undisturbed", [](std::mt19937&, int) { return std::vector<Action>{}; }},
      {"cancelled",
       [](std::mt19937& rng, int events) {
         return std::vector<Action>{{Action::kCancel, 1 + static_cast<int>(rng() % events)}};
       }},
      {"case box ticked back and forth",
       [](std::mt19937& rng, int events) {
         std::vector<Action> out;
         for (int i = 0; i < 6; ++i)
           out.push_back({Action::kFlipCase, 1 + static_cast<int>(rng() % events)});
         return out;
       }},
      {"filter edited",
       [](std::mt19937& rng, int events) {
         std::vector<Action> out;
         const Action::Kind kinds[] = {Action::kLeading, Action::kTrailing, Action::kClearFilter};
         for (int i = 0; i < 5; ++i)
           out.push_back({kinds[rng() % 3], 1 + static_cast<int>(rng() % events)});
         return out;
       }},
      {"everything at once",
       [](std::mt19937& rng, int events) {
         std::vector<Action> out;
         for (int i = 0; i < 8; ++i)
           out.push_back({rng() % 2 ? Action::kFlipCase : Action::kLeading,
                          1 + static_cast<int>(rng() % events)});
         out.push_back({Action::kCancel, 1 + static_cast<int>(rng() % events)});
         return out;
       }},
  };
  scenarios.resize(std::min(scenarios.size(), scenarioCount));
  const std::size_t blockSizes[] = {64, 97, 256, 4096};
  for (int seed = 1; seed <= trees; ++seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    TempTree tree;
    MakeRandomTree(tree, rng, 30 + seed * 6);
    RunSettings settings;
    settings.scan.blockSize = blockSizes[seed % 4];
    if (shake) shake(settings);
    for (const bool caseSensitive : {false, true}) {
      settings.threads = 1;
      const int events =
          std::max(1, RunOnce(tree.Root(), caseSensitive, {}, settings, {}, text).events);
      for (const Scenario& scenario : scenarios) {
        std::vector<Action> script = scenario.script(rng, events);
        std::sort(script.begin(), script.end(),
                  [](const Action& a, const Action& b) { return a.atEvent < b.atEvent; });
        settings.threads = 1;
        const RunRecord want = RunOnce(tree.Root(), caseSensitive, script, settings, {}, text);
        for (const unsigned threads : {2u, 8u}) {
          settings.threads = threads;
          const RunRecord got = RunOnce(tree.Root(), caseSensitive, script, settings, {}, text);
          const std::string where = std::string(scenario.name) + ", tree " + std::to_string(seed) +
                                    ", block " + std::to_string(settings.scan.blockSize) +
                                    (caseSensitive ? ", case-sensitive" : ", ignoring case") +
                                    ", threads " + std::to_string(threads);
          ASSERT_NO_FATAL_FAILURE(ExpectSameRun(want, got, where));
        }
      }
    }
  }
}

TEST(Threads, SameRunWhateverTheThreads) { ExpectSameRunsOnRandomTrees(6, 5); }

// A text in its three forms over trees whose Japanese files hold them all,
// whole, in pieces and mixed on one line.
TEST(Threads, SameRunWhateverTheThreadsForATextInThreeEncodings) {
  ExpectSameRunsOnRandomTrees(6, 5, {}, kAbNihon);
}

// Guards a fault: the workers took a read that gave less than asked for a
// file's end, which a file the system makes up as it is read (here reached
// through a link, from a tree on a disk) gives a page at a time: the run
// with workers saw its first page alone.
TEST(Threads, AFileMadeUpAsItIsReadIsReadToItsEnd) {
  struct Made {
    const char* path;
    const char* text;  // in many of its lines, past its first page
  };
  const Made made[] = {{"/proc/cpuinfo", "processor"}, {"/proc/self/mountinfo", " - "}};
  int tried = 0;
  for (const Made& m : made) {
    std::ifstream in(m.path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() <= 4096) continue;  // one read gives it all
    ++tried;
    TempTree tree;
    tree.Symlink("made", m.path);
    tree.Write("plain.txt", std::string(m.text) + "\n");
    const auto run = [&](unsigned threads) {
      RecordingHost host;
      host.directory = tree.Root();
      host.searchText = m.text;
      SearchSession session;
      RunSettings settings;
      settings.threads = threads;
      RunSearch(session, host, settings);
      return host.calls;
    };
    const std::vector<std::string> want = run(1);
    EXPECT_GT(std::count_if(want.begin(), want.end(),
                            [](const std::string& call) { return call.starts_with("hit:"); }),
              2)
        << m.path;
    for (const unsigned threads : {2u, 8u})
      EXPECT_EQ(run(threads), want) << m.path << ", threads " << threads;
  }
  if (tried == 0) GTEST_SKIP() << "no file the system makes up is longer than a page here";
}

// The same with the workers' schedule shaken at every block and listing
// chunk, seed by seed (see scheduleprobe.h): holds and yields a quiet
// machine never makes, which reorder the workers against the run.
TEST(Threads, SameRunWhateverTheSchedule) {
  for (const unsigned seed : ScheduleSeeds()) {
    SCOPED_TRACE(ScheduleTrace(seed));
    ASSERT_NO_FATAL_FAILURE(
        ExpectSameRunsOnRandomTrees(3, 5, [seed](RunSettings& s) { ShakeSchedule(s, seed); }));
  }
}

// Directories the workers list ahead in several chunks, more subdirectories
// than are listed ahead at once, and chains down to the depth limit and past
// it: the same run, undisturbed and cancelled anywhere.
void ExpectSameRunsOfDirectoriesListedAhead(const std::function<void(RunSettings&)>& shake = {}) {
  struct Shape {
    const char* name;
    std::function<void(TempTree&)> make;
  };
  const std::vector<Shape> shapes = {
      {"wide",
       [](TempTree& tree) {
         for (int i = 0; i < 700; ++i) {
           if (i % 9 == 0) {
             const std::string dir = Numbered("w", i) + "/";
             tree.MakeDir(dir);
             if (i % 27 == 0) tree.Write(dir + Numbered("in", i), "abc\nx\nabc\n");
             if (i % 81 == 0) tree.Write(dir + "sub/deeper/f", "abc");
           } else {
             tree.Write(Numbered("f", i), i % 5 == 0 ? "abc" : "none");
           }
         }
       }},
      {"to the limit",
       [](TempTree& tree) {
         std::string dir;
         for (int level = 1; level <= 49; ++level) {
           dir += Numbered("l", level) + "/";
           tree.Write(dir + "f", "abc");
           for (int side = 0; side < 3; ++side) tree.MakeDir(dir + Numbered("s", side));
         }
       }},
      {"past the limit",
       [](TempTree& tree) {
         tree.Write("a", "abc");
         std::string dir;
         for (int level = 1; level <= 50; ++level) {
           dir += "d/";
           tree.Write(dir + "f", "abc");
         }
       }},
  };
  std::mt19937 rng(7);
  for (const Shape& shape : shapes) {
    TempTree tree;
    shape.make(tree);
    RunSettings settings;
    if (shake) shake(settings);
    settings.threads = 1;
    const int events = std::max(1, RunOnce(tree.Root(), false, {}, settings).events);
    std::vector<std::vector<Action>> scripts = {{}};
    for (int i = 0; i < 4; ++i)
      scripts.push_back({{Action::kCancel, 1 + static_cast<int>(rng() % events)}});
    for (const std::vector<Action>& script : scripts) {
      settings.threads = 1;
      const RunRecord want = RunOnce(tree.Root(), false, script, settings);
      // On a busy machine the walk lists what no worker has begun itself.
      for (const bool busy : {false, true}) {
        for (const unsigned threads : {2u, 8u}) {
          settings.threads = threads;
          settings.busyMachine = busy;
          const RunRecord got = RunOnce(tree.Root(), false, script, settings);
          settings.busyMachine.reset();
          const std::string where =
              std::string(shape.name) + ", threads " + std::to_string(threads) +
              (busy ? ", busy" : ", quiet") +
              (script.empty() ? "" : ", cancelled at " + std::to_string(script[0].atEvent));
          ASSERT_NO_FATAL_FAILURE(ExpectSameRun(want, got, where));
        }
      }
    }
  }
}

TEST(Threads, DirectoriesListedAhead) { ExpectSameRunsOfDirectoriesListedAhead(); }

// The same with the workers' schedule shaken (see SameRunWhateverTheSchedule).
TEST(Threads, DirectoriesListedAheadWhateverTheSchedule) {
  for (const unsigned seed : ScheduleSeeds()) {
    SCOPED_TRACE(ScheduleTrace(seed));
    ASSERT_NO_FATAL_FAILURE(
        ExpectSameRunsOfDirectoriesListedAhead([seed](RunSettings& s) { ShakeSchedule(s, seed); }));
  }
}

// What a directory listed ahead holds counts against the room for them
// until the walk enters it or lets it go, and one not read yet as much as a
// whole chunk: a wide one keeps a room of 40,000 bytes full, a narrow one
// only until it is read; entered before its worker counts what it holds or
// after, all of it is given back. (A count never given back
// leaves every later directory to the run; one given back twice, none to
// the workers.)
TEST(Threads, ListingsAheadGiveBackWhatTheyHold) {
  TempTree tree;
  for (int i = 0; i < 300; ++i) tree.Write("wide/" + Numbered("f", i), "");
  for (int i = 0; i < 3; ++i) tree.Write("narrow/" + Numbered("f", i), "");
  JobStore jobs;
  ScanPool pool(PoolSettings{}, "abc", "abc", "abc", jobs);
  ASSERT_TRUE(pool.Started());
  DeviceCheck device({});
  const std::shared_ptr<const OpenDir> root = ListDirectory(OpenDirectory(tree.Root()));
  ASSERT_TRUE(root);
  device.SetRoot(root->Fd());
  struct Case {
    const char* name;
    const char* dir;
    bool fullOnceRead;
    bool entered;  // or let go
  };
  const std::vector<Case> cases = {
      {"a wide directory, entered", "wide", true, true},
      {"a wide directory, let go", "wide", true, false},
      {"a narrow directory, entered", "narrow", false, true},
      {"a narrow directory, let go", "narrow", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListingsAhead ahead(2, 40000);
    ASSERT_TRUE(ahead.Take());
    auto listing = std::make_shared<DirListing>(root, c.dir, device, ahead, 1, true);
    EXPECT_TRUE(ahead.Full()) << "not read yet";
    listing->Read(pool);
    EXPECT_EQ(ahead.Full(), c.fullOnceRead);
    if (c.entered)
      listing->Entered();
    else
      listing.reset();
    EXPECT_FALSE(ahead.Full());
    EXPECT_TRUE(ahead.Take());
    ahead.Give();
    ahead.Release(ListingsAhead::kUnread);
    EXPECT_TRUE(ahead.Take());
  }
  // Entered as its worker reads it: the walk enters after a wait that grows
  // round by round, from before the worker begins to after it is done.
  ListingsAhead ahead(1, ListingsAhead::kUnread);
  for (int round = 0; round < 400; ++round) {
    ASSERT_TRUE(ahead.Take()) << "round " << round;
    auto listing = std::make_shared<DirListing>(root, "narrow", device, ahead, 1, true);
    std::atomic<bool> go{false};
    std::thread worker([&] {
      while (!go.load()) {
      }
      listing->Read(pool);
    });
    go.store(true);
    std::atomic<int> wait{round % 200 * 20};
    while (wait.fetch_sub(1, std::memory_order_relaxed) > 0) {
    }
    listing->Entered();
    worker.join();
    listing.reset();
    ASSERT_FALSE(ahead.Full()) << "round " << round;
  }
}

// More hits than a run takes, spread over many files ahead of the run: the
// run ends at its 4001st hit with exactly the one-thread run's entries.
TEST(Threads, RunPastTheHitLimit) {
  TempTree tree;
  for (int i = 0; i < 40; ++i) tree.Write(Numbered("f", i), Repeat("xabc\r", 150));
  const std::vector<Action> none;
  RunSettings settings;
  settings.threads = 1;
  const RunRecord want = RunOnce(tree.Root(), false, none, settings);
  ASSERT_EQ(want.hitCount, kMaxHits + 1);
  ASSERT_NE(
      std::find(want.calls.begin(), want.calls.end(), "message:" + std::string(msg::kTooManyHits)),
      want.calls.end());
  for (const unsigned threads : {2u, 8u}) {
    settings.threads = threads;
    const RunRecord got = RunOnce(tree.Root(), false, none, settings);
    EXPECT_TRUE(got.calls == want.calls)
        << threads << ": " << FirstDifference(want.calls, got.calls);
  }
}

// A worker held in the first file it begins, as the system holds one it
// does not let run (not a wait for the disk): the run reads that file
// itself when its turn comes, instead of waiting, and the worker is let go
// only once the run has shown the file's hit. The run is the one-thread run.
TEST(Threads, TheRunReadsAFileWhoseWorkerDoesNotRun) {
  TempTree tree;
  for (int i = 0; i < 60; ++i) tree.Write(Numbered("file-", i), i % 3 == 0 ? "abc" : "xyz abc");
  RunSettings settings;
  settings.threads = 1;
  const RunRecord want = RunOnce(tree.Root(), false, {}, settings);
  for (const unsigned threads : {2u, 4u}) {
    const std::string where = "threads " + std::to_string(threads);
    std::mutex mutex;
    std::condition_variable changed;
    std::string held;  // the first file a worker begins
    bool released = false;
    bool stuck = false;
    settings.workerProbe = [&](const std::string& name, unsigned block) {
      if (block != 0 || !name.starts_with("file-")) return;
      std::unique_lock lock(mutex);
      if (!held.empty()) return;
      held = name;
      changed.notify_all();
      stuck = !changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
    };
    settings.workerProbeIsDiskWait = false;
    RecordingHost host;
    host.directory = tree.Root();
    SearchSession session;
    host.onEvents = [&] {
      std::unique_lock lock(mutex);
      // The run would read every file itself if it came to them before a
      // worker has begun one: its first event takes until then.
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return !held.empty(); });
      if (held.empty() || released) return;
      const std::string path = "/" + held + ": ";
      if (std::none_of(host.calls.begin(), host.calls.end(), [&](const std::string& call) {
            return call.starts_with("hit:") && call.find(path) != std::string::npos;
          }))
        return;
      released = true;
      changed.notify_all();
    };
    settings.threads = threads;
    RunSearch(session, host, settings);
    settings.workerProbe = nullptr;
    settings.workerProbeIsDiskWait = true;
    EXPECT_FALSE(held.empty()) << where;
    EXPECT_FALSE(stuck) << where << ": the run waited for the held worker";
    ExpectSameRun(
        want,
        {host.calls, session.HitCount, session.MaxHitWidth, session.TotalHitHeight, host.events},
        where);
  }
}

// Many files that fail, in many directories: the descriptors held at any
// point stay within the run's fixed bounds, not the tree's size, and all of
// them are closed at the end (checked by Run).
TEST(Threads, ManyFailingFilesHoldFewDescriptors) {
  TempTree tree;
  for (int d = 0; d < 400; ++d) {
    const std::string dir = Numbered("d", d) + "/";
    tree.Symlink(dir + "open", "/proc/sys/vm/drop_caches");
    tree.Symlink(dir + "read", "/proc/self/mem");
    if (d % 50 == 0) tree.Write(dir + "lines", Repeat("\r", 65535));
    // Listed ahead by the workers that list the directories above them.
    tree.Symlink(dir + "in/deeper/open", "/proc/sys/vm/drop_caches");
  }
  tree.Write("found", "abc");
  RunSettings settings;
  settings.threads = 1;
  const RunRecord want = RunOnce(tree.Root(), false, {}, settings);
  settings.threads = 8;
  const int before = OpenDescriptors();
  int most = before;
  RecordingHost host;
  host.directory = tree.Root();
  host.onEvents = [&] {
    if (host.events % 16 == 0) most = std::max(most, OpenDescriptors());
  };
  SearchSession session;
  RunSearch(session, host, settings);
  EXPECT_TRUE(host.calls == want.calls) << FirstDifference(want.calls, host.calls);
  EXPECT_EQ(OpenDescriptors(), before);
  // The directories entered ahead of the run (256 on a busy machine) and
  // those listed ahead by the walk or by the workers (512), the walk's own
  // levels and those the run is still in, the directories waiting to be
  // closed, the step the run took last, one file per thread and the two the
  // run keeps for its own opens.
  EXPECT_LE(most - before, 256 + 512 + 2 * 50 + 16 * 5 + 1 + 8 + 2);
  EXPECT_GT(most, before) << "the run did look ahead";
}

// A worker held in the read of a file's block or of a directory's listing,
// as a cold disk holds it: while the run waits for it the window is served
// apart from the run's event points, and a cancel given then ends the run
// as the one-thread run ends when cancelled at the event point the run
// passed last (in mid-file) or meets next (before a file's first report,
// or in the walk).
TEST(Threads, WaitForASlowReadKeepsTheWindowServed) {
  struct Case {
    const char* name;
    std::vector<unsigned> holds;  // blocks of "slow" held, each until the run waits for it
    bool cancel;                  // given during the wait for the last one
    int pumpAhead;                // where the one-thread run sees that cancel
  };
  const std::vector<Case> cases = {
      {"held before its first block", {0}, false, 0},
      {"held before its first block, cancelled", {0}, true, 1},
      // The first hold makes sure the file is the run's before its worker
      // records on, so that the later blocks reach the run as they are read.
      {"held in mid-file", {0, 5}, false, 0},
      {"held in mid-file, cancelled", {0, 5}, true, 0},
      // The directory "slow" listed ahead: its first chunk.
      {"listing held", {0}, false, 0},
      {"listing held, cancelled", {0}, true, 1},
  };
  RunSettings settings;
  settings.scan.blockSize = 64;
  for (const Case& c : cases) {
    const bool listing = std::string_view(c.name).starts_with("listing");
    TempTree tree;
    if (listing) {
      tree.Write("slow/a", "abc");
      tree.Write("slow/b/c", "xabc");
    } else {
      tree.Write("slow", Repeat("xabc\r\n", 200));  // 19 blocks of 64 bytes
    }
    settings.threads = 1;
    const RunRecord undisturbed = RunOnce(tree.Root(), false, {}, settings);
    for (const unsigned threads : {2u, 8u}) {
      const std::string where = std::string(c.name) + ", threads " + std::to_string(threads);
      std::mutex mutex;
      std::condition_variable changed;
      std::vector<bool> held(c.holds.size()), released(c.holds.size());
      bool stuck = false;
      settings.workerProbe = [&](const std::string& name, unsigned block) {
        const auto at = std::find(c.holds.begin(), c.holds.end(), block);
        if (name != "slow" || at == c.holds.end()) return;
        const std::size_t i = static_cast<std::size_t>(at - c.holds.begin());
        std::unique_lock lock(mutex);
        held[i] = true;
        changed.notify_all();
        // Held until released by the test: a run that went on waiting for
        // it fails here instead of hanging.
        if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return bool(released[i]); }))
          stuck = true;
      };
      RecordingHost host;
      host.directory = tree.Root();
      SearchSession session;
      int cancelledAt = 0;
      host.onWait = [&] {
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < c.holds.size(); ++i) {
          if (!held[i] || released[i]) continue;
          if (c.cancel && i + 1 == c.holds.size()) {
            if (!session.Cancelled) cancelledAt = host.events + c.pumpAhead;
            session.Cancelled = true;
          } else {
            released[i] = true;
            changed.notify_all();
          }
        }
      };
      host.onEvents = [&] {
        std::unique_lock lock(mutex);
        // The run would read the file, or list the directory, itself if it
        // came to it before a worker has begun: the user's first event
        // takes until then.
        if (host.events == 1)
          changed.wait_for(lock, std::chrono::seconds(10), [&] { return bool(held[0]); });
        // Once the run has seen the cancel the worker may read on.
        if (!session.Cancelled) return;
        released.assign(released.size(), true);
        changed.notify_all();
      };
      settings.threads = threads;
      // On a busy machine the walk would list "slow" itself, were it there
      // before a worker.
      settings.busyMachine = false;
      const int descriptorsBefore = OpenDescriptors();
      RunSearch(session, host, settings);
      settings.workerProbe = nullptr;
      EXPECT_EQ(OpenDescriptors(), descriptorsBefore) << where;
      EXPECT_TRUE(std::find(held.begin(), held.end(), false) == held.end()) << where;
      EXPECT_FALSE(stuck) << where << ": the run went on waiting for the held worker";
      EXPECT_GE(host.waits, static_cast<int>(c.holds.size())) << where;
      RunRecord want = undisturbed;
      if (c.cancel) {
        ASSERT_GT(cancelledAt, 0) << where;
        settings.threads = 1;
        want = RunOnce(tree.Root(), false, {{Action::kCancel, cancelledAt}}, settings);
      }
      ExpectSameRun(
          want,
          {host.calls, session.HitCount, session.MaxHitWidth, session.TotalHitHeight, host.events},
          where);
    }
  }
}

// Workers held in files, as a slow disk holds them: the others scan the
// files after them meanwhile, whichever worker the run woke first; with
// every worker that reads at once held, the spares do. So they do where
// the held ones are as threads the system does not let run, on a crowded
// machine, once the run has gone on (here at once). The run is the
// one-thread run.
TEST(Threads, OthersGoOnPastHeldWorkers) {
  TempTree tree;
  for (int i = 0; i < 400; ++i) tree.Write(Numbered("file-", i), i % 7 == 0 ? "abc" : "xyz");
  RunSettings settings;
  settings.threads = 1;
  const RunRecord want = RunOnce(tree.Root(), false, {}, settings);
  struct Case {
    const char* what;
    bool all;       // every worker that reads at once is held
    bool diskWait;  // a held worker waits as for the disk
    std::optional<bool> busy;
  };
  const Case cases[] = {
      {"one held", false, true, std::nullopt},
      {"all held", true, true, std::nullopt},
      {"all held, not for the disk, crowded", true, false, true},
  };
  for (const Case& c : cases) {
    for (const unsigned threads : {2u, 4u}) {
      const std::size_t holds = c.all ? ScanThreadsFor(threads) : 1;
      std::mutex mutex;
      std::condition_variable changed;
      std::vector<std::string> held;  // the first files begun, one a worker
      int others = 0;                 // files begun meanwhile
      bool released = false;
      constexpr int kOthers = 20;
      settings.workerProbe = [&](const std::string& name, unsigned block) {
        // Files only: the listing of the directory is read ahead too.
        if (block != 0 || !name.starts_with("file-")) return;
        std::unique_lock lock(mutex);
        if (held.size() < holds) {
          held.push_back(name);
          changed.notify_all();
          // Let go once enough others have been begun; a run whose other
          // workers stay asleep (or has none) lets go only when the wait
          // runs out.
          const bool letGo =
              changed.wait_for(lock, std::chrono::seconds(10), [&] { return others >= kOthers; });
          released = released || letGo;
          return;
        }
        ++others;
        changed.notify_all();
      };
      // On a loaded machine the run could read every file itself before
      // the workers came to them: it waits a moment at each event point
      // until they are held, which costs the run nothing else.
      const auto untilHeld = [&] {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(50), [&] { return held.size() >= holds; });
      };
      settings.threads = threads;
      settings.workerProbeIsDiskWait = c.diskWait;
      settings.busyMachine = c.busy;
      settings.sparesAfter = std::chrono::milliseconds(0);
      const RunRecord got = RunOnce(tree.Root(), false, {}, settings, untilHeld);
      settings = RunSettings{};
      const std::string where = std::string(c.what) + ", threads " + std::to_string(threads);
      EXPECT_EQ(held.size(), holds) << where;
      EXPECT_TRUE(released) << where << ": " << others << " files begun past the held ones";
      ASSERT_NO_FATAL_FAILURE(ExpectSameRun(want, got, where));
    }
  }
}

// The run waiting for a file a worker is held in: the walk goes on ahead
// meanwhile, into a directory that was still being listed when the run
// began to wait, so that the other workers have its files.
TEST(Threads, TheWalkGoesOnWhileTheRunWaits) {
  TempTree tree;
  for (int i = 0; i < 8; ++i) tree.Write(Numbered("sub-", i) + "/later", "abc");
  for (int i = 0; i < 64; ++i) tree.Write(Numbered("file-", i), i % 5 == 0 ? "abc" : "xyz");
  // In the directory's own order: the first file, and the first directory
  // after it, which the walk enters only once the run waits for that file.
  std::string file, dir;
  {
    DIR* list = ::opendir(tree.Root().c_str());
    ASSERT_NE(list, nullptr);
    while (const dirent* entry = ::readdir(list)) {
      const std::string name = entry->d_name;
      if (file.empty() && name.starts_with("file-")) file = name;
      if (!file.empty() && name.starts_with("sub-")) {
        dir = name;
        break;
      }
    }
    ::closedir(list);
  }
  ASSERT_FALSE(dir.empty()) << "no directory after the first file";
  RunSettings settings;
  settings.threads = 1;
  const RunRecord want = RunOnce(tree.Root(), false, {}, settings);
  for (const unsigned threads : {2u, 4u}) {
    std::mutex mutex;
    std::condition_variable changed;
    bool fileHeld = false;
    bool walkedOn = false;  // a file past the directory begun meanwhile
    bool released = false;
    settings.workerProbe = [&](const std::string& name, unsigned block) {
      if (block != 0) return;
      std::unique_lock lock(mutex);
      if (name == dir) {
        // Its listing is ready only once the run waits for the held file.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return fileHeld; });
      } else if (name == file) {
        fileHeld = true;
        changed.notify_all();
        released = changed.wait_for(lock, std::chrono::seconds(10), [&] { return walkedOn; });
      } else if (name == "later" && fileHeld) {
        walkedOn = true;
        changed.notify_all();
      }
    };
    // The run would read the file itself if it came to it before a worker
    // began it: at each event point it waits until one has, for two seconds
    // in all at most (a loaded machine may take that long to run one).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    const auto untilHeld = [&] {
      std::unique_lock lock(mutex);
      changed.wait_until(lock, giveUp, [&] { return fileHeld; });
    };
    settings.threads = threads;
    // Quiet whatever the machine: on a busy one the walk lists itself a
    // directory no worker has begun, and could go past it before the file
    // is held.
    settings.busyMachine = false;
    const RunRecord got = RunOnce(tree.Root(), false, {}, settings, untilHeld);
    settings.workerProbe = nullptr;
    settings.busyMachine.reset();
    const std::string where = "threads " + std::to_string(threads);
    EXPECT_TRUE(fileHeld) << where << ": no worker began " << file;
    EXPECT_TRUE(released) << where << ": nothing in " << dir << " or after it was begun";
    ASSERT_NO_FATAL_FAILURE(ExpectSameRun(want, got, where));
  }
}

// The workers' queue lock: takers that find it held look for a while and
// then sleep until it is let go. Holders that keep it long (as one that
// lost its processor would) send the others to sleep; none may be lost or
// left asleep, and no two may hold it at once.
TEST(Threads, QueueLockHandsOverToSleepers) {
  SpinLock lock;
  int inside = 0;
  int overlaps = 0;
  long taken = 0;
  constexpr int kThreads = 8;
  constexpr int kTakes = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kTakes; ++i) {
        std::lock_guard guard(lock);
        if (++inside != 1) ++overlaps;
        ++taken;
        // Now and then a long hold, past the others' looking.
        if ((i + t) % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        --inside;
      }
    });
  }
  // A sleeper that is never woken would hang the suite: give up instead.
  std::mutex mutex;
  std::condition_variable allDone;
  bool done = false;
  std::thread watch([&] {
    std::unique_lock guard(mutex);
    if (!allDone.wait_for(guard, std::chrono::seconds(60), [&] { return done; })) {
      ADD_FAILURE() << "a taker of the lock was never woken";
      std::abort();
    }
  });
  for (std::thread& thread : threads) thread.join();
  {
    std::lock_guard guard(mutex);
    done = true;
  }
  allDone.notify_one();
  watch.join();
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(taken, long{kThreads} * kTakes);
}

// A thread's nice value and the length of the turns it asks the scheduler
// for, as the system tells them (read here, apart from the run's own code).
struct Turns {
  int nice;
  std::uint64_t length;  // nanoseconds
  bool operator==(const Turns&) const = default;
};
void PrintTo(const Turns& turns, std::ostream* out) {
  *out << "nice " << turns.nice << ", turns of " << turns.length << " ns";
}
struct SchedulingAttributes {
  std::uint32_t size, policy;
  std::uint64_t flags;
  std::int32_t nice;
  std::uint32_t priority;
  std::uint64_t runtime, deadline, period;
  std::uint32_t utilMin, utilMax;
};
Turns ThreadTurns() {
  SchedulingAttributes now{};
  EXPECT_EQ(::syscall(SYS_sched_getattr, 0, &now, sizeof now, 0), 0);
  return {::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), now.runtime};
}
bool AskForTurns(std::uint64_t length) {
  SchedulingAttributes now{};
  if (::syscall(SYS_sched_getattr, 0, &now, sizeof now, 0) != 0) return false;
  now.size = sizeof now;
  now.runtime = length;
  return ::syscall(SYS_sched_setattr, 0, &now, 0) == 0;
}

// While the workers read ahead, the run's thread and the workers ask for
// turns of 100 µs, and afterwards the run's thread for what it asked for
// before; its nice value stays (asked for carelessly, the turns would set
// it back to 0, or fail where the user may not lower it).
TEST(Threads, TheRunAsksForShortTurnsOnlyWhileWorkersReadAhead) {
  bool kept = false;
  std::thread([&] { kept = AskForTurns(100'000) && ThreadTurns().length == 100'000; }).join();
  if (!kept) GTEST_SKIP() << "this system keeps no length of turn a thread asks for";
  TempTree tree;
  for (int f = 0; f < 40; ++f) tree.Write(Numbered("f", f), "abc\n");
  struct Case {
    const char* name;
    int nice;
    std::uint64_t askedBefore;  // 0: nothing asked for
    Turns during;               // on the run's thread and on every worker
    std::uint64_t after;        // 0: as before, the system's own
  };
  const std::vector<Case> cases = {
      {"nothing asked for", 0, 0, {0, 100'000}, 0},
      {"a nice value of 4", 4, 0, {4, 100'000}, 0},
      {"turns of 1 ms asked for", 0, 1'000'000, {0, 100'000}, 1'000'000},
      {"turns as short already", 0, 100'000, {0, 100'000}, 100'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // On a thread of its own: a raised nice value cannot be lowered again.
    std::thread([&] {
      ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), c.nice), 0);
      if (c.askedBefore) {
        ASSERT_TRUE(AskForTurns(c.askedBefore));
      }
      const Turns before = ThreadTurns();
      std::mutex lock;
      std::vector<Turns> seen;  // guarded by lock
      RunSettings settings;
      settings.threads = 2;
      settings.workerProbe = [&](const std::string&, unsigned) {
        const Turns now = ThreadTurns();
        std::lock_guard hold(lock);
        seen.push_back(now);
      };
      RecordingHost host;
      host.directory = tree.Root();
      host.onEvents = [&] {
        const Turns now = ThreadTurns();
        std::lock_guard hold(lock);
        seen.push_back(now);
      };
      SearchSession session;
      RunSearch(session, host, settings);
      EXPECT_EQ(session.HitCount, 40);
      ASSERT_FALSE(seen.empty());
      for (const Turns& now : seen) EXPECT_EQ(now, c.during);
      const Turns after = ThreadTurns();
      EXPECT_EQ(after.nice, c.nice);
      EXPECT_EQ(after.length, c.after ? c.after : before.length);
    }).join();
  }
}

}  // namespace
}  // namespace mizutori::test
