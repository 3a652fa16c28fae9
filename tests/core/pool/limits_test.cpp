// The run with workers at the machine's limits against the one-thread run
// under the same limits: few descriptors, descriptors taken away during the
// run, allocations that fail on the workers, thread counts past the
// processors. Whatever happens ahead of the run, the window sees the calls
// of the one-thread run.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/pool/scanpool.h"
#include "core/run/messages.h"
#include "core/search/searchrun.h"
#include "core/text/cp932.h"
#include "core/text/eucjp.h"
#include "core/walk/room.h"
#include "tests/core/run/fixture.h"
#include "tests/core/run/recordinghost.h"
#include "tests/support/descriptorlimit.h"
#include "tests/support/scheduleprobe.h"

// The sanitizers keep the allocator to themselves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIZUTORI_OWN_NEW 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define MIZUTORI_OWN_NEW 0
#endif
#endif
#ifndef MIZUTORI_OWN_NEW
#define MIZUTORI_OWN_NEW 1
#endif

namespace {

// Armed: every allocation a worker makes past the first `workerAllocations`
// fails, as it would in a process at its address-space limit.
std::atomic<bool> failOnWorkers{false};
std::atomic<long> workerAllocations{0};

bool OnWorker() {
  char name[16] = {};
  return ::pthread_getname_np(::pthread_self(), name, sizeof name) == 0 &&
         std::strcmp(name, "scan-worker") == 0;
}

// Armed: the allocation of the run's own thread numbered `runFailsAt` (from
// 0) fails, that one alone, as one would in a process short of memory for a
// moment; `runAllocations` counts them.
std::atomic<bool> onRun{false};
pthread_t runThread;
std::atomic<long> runAllocations{0};
std::atomic<long> runFailsAt{-1};

[[maybe_unused]] void* Allocate(std::size_t size) {
  if (failOnWorkers.load(std::memory_order_relaxed) && OnWorker() &&
      workerAllocations.fetch_sub(1) <= 0)
    throw std::bad_alloc();
  if (onRun.load(std::memory_order_relaxed) && ::pthread_equal(::pthread_self(), runThread) &&
      runAllocations.fetch_add(1) == runFailsAt.load())
    throw std::bad_alloc();
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

}  // namespace

#if MIZUTORI_OWN_NEW
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#endif

namespace mizutori::test {
namespace {

// The folder "xA/yB/zC/" of a tree three levels deep. Built by appending:
// gcc 12 warns wrongly on "x" + string.
std::string ThreeLevels(const char* x, int a, const char* y, int b, const char* z, int c) {
  std::string dir(x);
  dir.append(std::to_string(a)).append("/").append(y).append(std::to_string(b));
  dir.append("/").append(z).append(std::to_string(c)).append("/");
  return dir;
}

// A wide tree three levels deep: 6 × 6 × 4 directories with two files each
// (one hit, and one of 300 hits over many blocks), and a few at the top.
void MakeWideTree(TempTree& tree) {
  for (int a = 0; a < 6; ++a)
    for (int b = 0; b < 6; ++b)
      for (int c = 0; c < 4; ++c) {
        const std::string dir = ThreeLevels("a", a, "b", b, "c", c);
        tree.Write(dir + "one.txt", "xx abc\n");
        tree.Write(dir + "many.txt", Repeat("abc\r\nxyz\r\n", 300));
      }
  tree.Write("top.txt", "abc\n");
}

// Hits the tree holds: 144 directories × 301, and the one at the top; the
// run stops at 4000 with its message.
constexpr std::size_t kWideTreeHits = 4000;

// A chain of 49 directories, each holding two files with a hit: the walk
// is as deep as it may go, one open directory a level at most.
void MakeDeepTree(TempTree& tree) {
  std::string dir;
  for (int level = 0; level < 49; ++level) {
    dir.append("d").append(std::to_string(level)).append("/");
    tree.Write(dir + "a.txt", "abc\n");
    tree.Write(dir + "b.txt", "x\r\nabc\r\n");
  }
}
constexpr std::size_t kDeepTreeHits = 98;

// 10 × 10 × 8 directories of one file each: the run leaves a directory
// after every file, and what it has left must not hold a descriptor.
void MakeLeafyTree(TempTree& tree) {
  for (int a = 0; a < 10; ++a)
    for (int b = 0; b < 10; ++b)
      for (int c = 0; c < 8; ++c) tree.Write(ThreeLevels("x", a, "y", b, "z", c) + "leaf", "abc\n");
}
constexpr std::size_t kLeafyTreeHits = 800;

// Restores the descriptor limit however the test ends.
class NofileLimit {
 public:
  explicit NofileLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = limit;
    ok_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
  }
  ~NofileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

struct Outcome {
  std::vector<std::string> calls;
  std::size_t hits = 0;
};

// `shaken`: the workers' schedule shaken with that seed (0: not shaken).
// `busy`: the machine counted busy or not (unset: as it is).
Outcome Search(const std::string& root, unsigned threads,
               const std::function<void(RecordingHost&)>& onEvents = {},
               const WorkerProbe& probe = {}, unsigned shaken = 0,
               std::optional<bool> busy = std::nullopt) {
  RecordingHost host;
  host.directory = root;
  if (onEvents) host.onEvents = host.onWait = [&] { onEvents(host); };
  SearchSession session;
  RunSettings settings;
  settings.threads = threads;
  settings.workerProbe = probe;
  if (shaken != 0) ShakeSchedule(settings, shaken);
  settings.busyMachine = busy;
  RunSearch(session, host, settings);
  return {host.calls, host.hits.size()};
}

// Where two runs' calls part, for a readable failure.
std::string FirstDifference(const Outcome& got, const Outcome& want) {
  std::size_t i = 0;
  while (i < got.calls.size() && i < want.calls.size() && got.calls[i] == want.calls[i]) ++i;
  const auto at = [i](const std::vector<std::string>& calls) {
    return i < calls.size() ? calls[i] : std::string("(end)");
  };
  return ": call " + std::to_string(i) + " is " + at(got.calls) + ", not " + at(want.calls);
}

const unsigned kThreadCounts[] = {2, UsableProcessors(), 256};

// Runs `body` in a child process, so that what it changes of the process
// ends with it, and expects the child to end with `body`'s result 0.
void ExpectInChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(body());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Limits, FewDescriptorsGiveTheOneThreadRun) {
  TempTree tree;
  MakeWideTree(tree);
  for (const rlim_t limit : {16, 32, 64, 256}) {
    NofileLimit lowered(limit);
    ASSERT_TRUE(lowered.ok());
    const Outcome want = Search(tree.Root(), 1);
    EXPECT_EQ(want.hits, kWideTreeHits) << "limit " << limit;
    for (const unsigned threads : kThreadCounts) {
      const Outcome got = Search(tree.Root(), threads);
      EXPECT_TRUE(got.calls == want.calls)
          << "limit " << limit << ", threads " << threads << FirstDifference(got, want);
    }
  }
}

// Guards two faults: a tree deeper than the descriptors left was walked as
// if its deeper directories were empty, and a run with workers kept the
// directories it had left open until it had no descriptor for its own.
// Every limit from a dozen up gives the whole tree, at every thread count.
TEST(Limits, EveryTreeWholeUnderAnyDescriptorLimit) {
  struct Tree {
    const char* name;
    void (*make)(TempTree&);
    std::size_t hits;
  };
  const Tree trees[] = {{"deep", MakeDeepTree, kDeepTreeHits},
                        {"leafy", MakeLeafyTree, kLeafyTreeHits},
                        {"wide", MakeWideTree, kWideTreeHits}};
  for (const Tree& t : trees) {
    TempTree tree;
    t.make(tree);
    const Outcome want = Search(tree.Root(), 1);
    ASSERT_EQ(want.hits, t.hits) << t.name;
    for (const rlim_t limit : {12, 16, 24, 32, 48, 64, 128, 256}) {
      NofileLimit lowered(limit);
      ASSERT_TRUE(lowered.ok());
      for (const unsigned threads : {1u, 2u, 8u, 16u}) {
        // On a busy machine the walk lists itself what no worker has begun.
        for (const bool busy : {false, true}) {
          const Outcome got = Search(tree.Root(), threads, {}, {}, 0, busy);
          EXPECT_TRUE(got.calls == want.calls)
              << t.name << " tree, limit " << limit << ", threads " << threads
              << (busy ? ", busy" : ", quiet") << FirstDifference(got, want);
        }
      }
    }
  }
}

// The same with the workers' schedule shaken, as a busy machine shakes it:
// a file or listing that ran out of descriptors ahead of the run, the
// workers' files still held as the run makes room, come in every order.
TEST(Limits, EveryTreeWholeUnderAnyDescriptorLimitWhateverTheSchedule) {
  struct Tree {
    const char* name;
    void (*make)(TempTree&);
  };
  const Tree trees[] = {{"deep", MakeDeepTree}, {"leafy", MakeLeafyTree}, {"wide", MakeWideTree}};
  for (const Tree& t : trees) {
    TempTree tree;
    t.make(tree);
    const Outcome want = Search(tree.Root(), 1);
    for (const unsigned seed : ScheduleSeeds()) {
      SCOPED_TRACE(ScheduleTrace(seed));
      for (const rlim_t limit : {12, 24, 48, 64}) {
        NofileLimit lowered(limit);
        ASSERT_TRUE(lowered.ok());
        for (const unsigned threads : {2u, 8u}) {
          const Outcome got = Search(tree.Root(), threads, {}, {}, seed);
          EXPECT_TRUE(got.calls == want.calls) << t.name << " tree, limit " << limit << ", threads "
                                               << threads << FirstDifference(got, want);
        }
      }
    }
  }
}

// Where no room can be made the run ends short, with the resource message
// and what it found, never as a tree without hits or a file that cannot
// be opened. `spare`: descriptors left beyond those open.
TEST(Limits, NoRoomEndsTheRunWithTheResourceMessage) {
  // As the program does before any search: the C library never loads a
  // converter again once its loading has failed, for want of room or not.
  ASSERT_TRUE(Cp932Available());
  ASSERT_TRUE(EucJpAvailable());
  TempTree tree;
  MakeDeepTree(tree);
  struct Case {
    int spare;
    std::vector<std::string> messages;
    std::size_t hits;
  };
  const std::string shortage(msg::kAddFailed);
  const Case cases[] = {
      {0, {shortage}, 0},  // not even the starting directory
      {1, {shortage}, 0},  // the starting directory, not the first below it
      {2, {shortage}, 0},  // two directories, but not a file in them
      {3, {}, kDeepTreeHits},
  };
  // The sanitizers check some calls with a pipe of their own, which these
  // limits leave no room for: they see faults that are not there.
  const std::vector<unsigned> threadCounts =
      MIZUTORI_OWN_NEW ? std::vector<unsigned>{1, 2} : std::vector<unsigned>{1};
  for (const Case& c : cases) {
    for (const unsigned threads : threadCounts) {
      RecordingHost host;
      host.directory = tree.Root();
      SearchSession session;
      {
        DescriptorLimit limit(c.spare);
        RunSettings settings;
        settings.threads = threads;
        RunSearch(session, host, settings);
      }
      EXPECT_EQ(host.messages, c.messages) << c.spare << " spare, threads " << threads;
      EXPECT_EQ(host.hits.size(), c.hits) << c.spare << " spare, threads " << threads;
    }
  }
}

// Guards a fault: the EUC-JP converter, which the library loads from a file
// of its own, could not be had for want of descriptors, and the run went on
// without the EUC-JP form, as if no EUC-JP file held the text. In a child,
// as the library never loads a converter again once it has failed.
TEST(Limits, NoRoomForTheEucJpConverterIsAShortage) {
  ExpectInChild([] {
    if (!Cp932Available()) return 3;
    bool shortOfRoom = false;
    bool available = true;
    {
      DescriptorLimit limit(0);
      available = EucJpAvailable(&shortOfRoom);
    }
    // Had already (where an earlier test of this process loaded it), or
    // said to be out of reach: never taken for a system without it.
    return available || shortOfRoom ? 0 : 1;
  });
}

// The window system (here the test) takes descriptors while the run goes
// on, leaving the one-thread run what it needs but nothing to read ahead
// with: what runs out ahead is read again at its turn, never reported.
TEST(Limits, DescriptorsTakenDuringTheRunGiveTheOneThreadRun) {
  TempTree tree;
  MakeWideTree(tree);
  NofileLimit lowered(256);
  ASSERT_TRUE(lowered.ok());
  std::vector<int> taken;
  std::atomic<bool> takenAway{false};
  // At the run's first event point, or its first wait for a worker.
  const auto takeAllButTwentyFour = [&](RecordingHost&) {
    if (takenAway) return;
    for (int fd; (fd = ::dup(0)) >= 0;) taken.push_back(fd);
    for (int i = 0; i < 24 && !taken.empty(); ++i) {
      ::close(taken.back());
      taken.pop_back();
    }
    takenAway = true;
  };
  // The workers wait at their first block or chunk until then, so that
  // they have more to open afterwards.
  const WorkerProbe holdUntilTaken = [&](const std::string&, unsigned) {
    for (int i = 0; i < 10000 && !takenAway; ++i) ::usleep(1000);
  };
  const auto giveBack = [&] {
    for (const int fd : taken) ::close(fd);
    taken.clear();
    takenAway = false;
  };
  const Outcome want = Search(tree.Root(), 1, takeAllButTwentyFour);
  giveBack();
  EXPECT_EQ(want.hits, kWideTreeHits);
  for (const unsigned threads : kThreadCounts) {
    const Outcome got = Search(tree.Root(), threads, takeAllButTwentyFour, holdUntilTaken);
    giveBack();
    EXPECT_TRUE(got.calls == want.calls) << "threads " << threads << FirstDifference(got, want);
  }
}

// From the workers' first allocation on, and after a few hundred: the run
// goes on as the one-thread run from where it is.
TEST(Limits, AllocationsFailingOnTheWorkersGiveTheOneThreadRun) {
  if (!MIZUTORI_OWN_NEW) GTEST_SKIP() << "the sanitizers keep the allocator to themselves";
  TempTree tree;
  MakeWideTree(tree);
  const Outcome want = Search(tree.Root(), 1);
  EXPECT_EQ(want.hits, kWideTreeHits);
  for (const long allowed : {0L, 1L, 3L, 40L, 300L, 2000L}) {
    for (const unsigned threads : kThreadCounts) {
      workerAllocations = allowed;
      failOnWorkers = true;
      const Outcome got = Search(tree.Root(), threads);
      failOnWorkers = false;
      EXPECT_TRUE(got.calls == want.calls)
          << allowed << " allocations, threads " << threads << FirstDifference(got, want);
    }
  }
}

// Guards a fault: an allocation that failed on the run's thread could end
// the run as if it had found nothing, take a directory for empty or abort
// the program. Whichever allocation of the run fails, the run ends as it
// would have, or short with the resource message and the hits before it.
TEST(Limits, AnyAllocationOfTheRunFailingEndsItShort) {
  if (!MIZUTORI_OWN_NEW) GTEST_SKIP() << "the sanitizers keep the allocator to themselves";
  ASSERT_TRUE(Cp932Available());
  ASSERT_TRUE(EucJpAvailable());
  TempTree tree;
  MakeDeepTree(tree);
  const std::string shortage(msg::kAddFailed);
  for (const unsigned threads : {1u, 2u}) {
    const auto search = [&](long failAt) {
      RecordingHost host;
      host.directory = tree.Root();
      SearchSession session;
      RunSettings settings;
      settings.threads = threads;
      runThread = ::pthread_self();
      runAllocations = 0;
      runFailsAt = failAt;
      onRun = true;
      RunSearch(session, host, settings);
      onRun = false;
      return host;
    };
    const RecordingHost want = search(-1);
    ASSERT_EQ(want.hits.size(), kDeepTreeHits);
    const long points = runAllocations;
    int short_ = 0;
    for (long at = 0; at < points; ++at) {
      const RecordingHost got = search(at);
      if (got.calls == want.calls) continue;
      ++short_;
      const bool endsShort = !got.messages.empty() && got.messages.back() == shortage;
      bool prefix = got.hits.size() <= want.hits.size();
      for (std::size_t i = 0; prefix && i < got.hits.size(); ++i)
        prefix = got.hits[i].Entry == want.hits[i].Entry;
      EXPECT_TRUE(endsShort && prefix && got.messages.size() == 1)
          << "allocation " << at << " of " << points << ", threads " << threads << ": "
          << got.messages.size() << " messages, " << got.hits.size() << " hits";
    }
    // Most points are the run's own: few failures are not seen at all.
    EXPECT_GT(short_, points / 2) << "threads " << threads;
  }
}

// A process whose address space is nearly full: the workers' threads,
// heaps and listings fail to be had in every way the system has (not only
// where the library throws). In a child, so that the limit ends with it.
TEST(Limits, AnAddressSpaceLimitGivesTheOneThreadRun) {
  // A sanitizer's shadow memory alone is past any such limit.
  if (!MIZUTORI_OWN_NEW) GTEST_SKIP() << "the sanitizers keep the allocator to themselves";
  TempTree tree;
  MakeWideTree(tree);
  ExpectInChild([&] {
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const Outcome want = Search(tree.Root(), 1);
    int failures = 0;
    for (const rlim_t room : {rlim_t{16} << 20, rlim_t{48} << 20, rlim_t{128} << 20}) {
      rlimit limit{};
      ::getrlimit(RLIMIT_AS, &limit);
      limit.rlim_cur =
          static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + room;
      if (::setrlimit(RLIMIT_AS, &limit) != 0) return 3;
      for (const unsigned threads : kThreadCounts) {
        const Outcome got = Search(tree.Root(), threads);
        if (got.calls != want.calls) {
          std::fprintf(stderr, "room %lu MiB, threads %u%s\n",
                       static_cast<unsigned long>(room >> 20), threads,
                       FirstDifference(got, want).c_str());
          ++failures;
        }
      }
    }
    return failures == 0 && want.hits == kWideTreeHits ? 0 : 1;
  });
}

// The slots of the process's table of descriptors, as the system has it.
long DescriptorTableSize() {
  long size = -1;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "FDSize: %ld", &size) == 1) break;
    std::fclose(status);
  }
  return size;
}

// The system grows the table of descriptors step by step, and with workers
// running each step holds every open for many milliseconds: the run grows it
// at once, past what the read-ahead may hold. In a child, whose table is only
// as large as its open descriptors need, whatever the tests before did.
TEST(Limits, TheRunGrowsTheDescriptorTableAtOnce) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 4096)
    GTEST_SKIP() << "a hard limit of " << limit.rlim_max << " descriptors";
  TempTree tree;
  MakeWideTree(tree);
  ExpectInChild([&] {
    limit.rlim_cur = 4096;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
    const long before = DescriptorTableSize();
    const Outcome got = Search(tree.Root(), 2);
    const long after = DescriptorTableSize();
    if (before < 1024 && after >= 1024 && got.hits == kWideTreeHits) return 0;
    std::fprintf(stderr, "table of %ld descriptors before the run, %ld after; %zu hits\n", before,
                 after, got.hits);
    return 1;
  });
}

TEST(Limits, ThreadCountsAreHeldToWhatHelps) {
  struct Case {
    unsigned asked;
    unsigned most;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{256, 16}, Case{17, 16}}) {
    EXPECT_LE(ScanThreadsFor(c.asked), c.most) << c.asked;
    EXPECT_GE(ScanThreadsFor(c.asked), c.asked < 2 ? c.asked : 2u) << c.asked;
  }
  EXPECT_LE(ScanThreadsFor(0), 8u);
  EXPECT_GE(ScanThreadsFor(0), 2u);
}

// The room ahead out of what the limits leave, and whether it is tight: a
// tight room makes the run wait for every worker to begin before it opens
// anything, so that what they take as they begin never takes its place.
TEST(Limits, TheRoomAheadAndWhetherItIsTight) {
  struct Case {
    const char* name;
    std::size_t free;    // descriptors
    std::size_t memory;  // bytes of address space
    unsigned threads;
    std::size_t dirsAhead;
    std::size_t entersAhead;
    std::size_t closedTogether;
    bool tight;
  };
  constexpr std::size_t kNoLimit = SIZE_MAX;
  const std::vector<Case> cases = {
      {"the usual 1024 descriptors, about 1000 free", 1000, kNoLimit, 8, 242, 242, 16, false},
      {"20000 descriptors", 19990, kNoLimit, 8, 512, 256, 16, false},
      {"300 descriptors free", 300, kNoLimit, 8, 67, 67, 13, true},
      {"40 descriptors free", 40, kNoLimit, 2, 2, 2, 1, true},
      {"an address-space limit", 1000, std::size_t{1} << 30, 8, 242, 242, 16, true},
      {"no room for a worker", 32, kNoLimit, 0, 0, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AheadRoom room = RoomFor(8, c.free, c.memory);
    EXPECT_EQ(room.threads, c.threads);
    EXPECT_EQ(room.dirsAhead, c.dirsAhead);
    EXPECT_EQ(room.entersAhead, c.entersAhead);
    EXPECT_EQ(room.closedTogether, c.closedTogether);
    EXPECT_EQ(room.tight, c.tight);
  }
}

}  // namespace
}  // namespace mizutori::test
