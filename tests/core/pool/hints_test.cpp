// The hinters, which ask the system to read the files handed over before
// the workers come to them once a read has waited for the disk: files whose
// pages the system has let go of are hinted and read as without hints, and
// where the files turn out to be in memory the hinters stop.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/pool/scanjob.h"
#include "core/pool/scanpool.h"
#include "core/text/textfile.h"
#include "core/walk/dirlisting.h"
#include "tests/support/temptree.h"

namespace mizutori::test {
namespace {

constexpr int kFiles = 2000;

std::string FileName(int i) { return std::string("f").append(std::to_string(10000 + i)); }

// 12 KB, "abc" on line 2 only.
std::string FileText() {
  std::string text = "first\nabc\n";
  while (text.size() < 12 * 1024) text += "filler line of the file\n";
  return text;
}

class HitSink : public ScanSink {
 public:
  void Status(unsigned) override {}
  bool EventPoint() override { return true; }
  bool CaseSensitive() override { return true; }
  ScanResult Hit(unsigned line, std::string_view text) override {
    hits.push_back(std::to_string(line) + ":" + std::string(text));
    return srDone;
  }
  std::vector<std::string> hits;
};

class NeverCancelled : public RunWaiter {
 public:
  void KeepServed() override {}
  bool Cancelled() const override { return false; }
};

// Lets the system drop the file's pages, written out already; false where
// it keeps its first. Looked at through a mapping: a read that may not
// wait would have the system read the file back.
bool Evict(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  const long page = ::sysconf(_SC_PAGESIZE);
  void* mapped = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  if (mapped == MAP_FAILED) return false;
  unsigned char resident = 1;
  const bool gone =
      ::mincore(mapped, static_cast<std::size_t>(page), &resident) == 0 && (resident & 1) == 0;
  ::munmap(mapped, static_cast<std::size_t>(page));
  return gone;
}

// Whether a read that may not wait tells a file not in memory (emulators
// and some file systems cannot).
bool TellsWhatIsInMemory(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char byte;
  iovec piece{&byte, 1};
  const bool told = ::preadv2(fd, &piece, 1, 0, RWF_NOWAIT) >= 0 || errno == EAGAIN;
  ::close(fd);
  return told;
}

// Hands the files to the pool as the walk does, a batch at a time with the
// run taking the files it reached meanwhile, and takes each one's hits.
std::vector<std::string> RunThrough(ScanPool& pool, const std::string& root) {
  const std::shared_ptr<const OpenDir> dir = ListDirectory(OpenDirectory(root));
  EXPECT_TRUE(dir);
  if (!dir) return {};
  NeverCancelled waiter;
  std::vector<std::shared_ptr<ScanJob>> jobs;
  std::vector<std::string> unlike;
  std::size_t taken = 0;
  const auto take = [&] {
    HitSink sink;
    ScanJob& job = *jobs[taken];
    EXPECT_TRUE(pool.Await(job, waiter));
    const ScanResult result = pool.Replay(job, sink, waiter);
    if (result != srDone || sink.hits != std::vector<std::string>{"2:abc"})
      unlike.push_back(job.Name());
    jobs[taken++].reset();
  };
  for (int i = 0; i < kFiles; ++i) {
    jobs.push_back(pool.Submit(dir, FileName(i), true));
    if (i % 16 == 15) pool.Wake();
    if (i >= 256) take();
  }
  pool.Wake();
  pool.AllHandedOver();
  while (taken < jobs.size()) take();
  return unlike;
}

TEST(Hints, FilesNotInMemoryAreHintedAndReadAsWithout) {
  TempTree tree;
  const std::string text = FileText();
  for (int i = 0; i < kFiles; ++i) tree.Write(FileName(i), text);
  // Written out once for all; a page the system is still writing stays,
  // most go.
  {
    const int root = ::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root, 0);
    ::syncfs(root);
    ::close(root);
  }
  int evicted = 0;
  for (int i = 0; i < kFiles; ++i) evicted += Evict(tree.Path(FileName(i))) ? 1 : 0;
  if (evicted < kFiles / 2) GTEST_SKIP() << "the file system keeps its files in memory";
  if (!TellsWhatIsInMemory(tree.Path(FileName(0))))
    GTEST_SKIP() << "the system cannot tell a read what is in memory";
  JobStore jobs;
  PoolSettings settings;
  settings.threads = 2;
  settings.spares = 2;
  ScanPool pool(settings, "abc", "abc", "abc", jobs);
  ASSERT_TRUE(pool.Started());
  EXPECT_EQ(RunThrough(pool, tree.Root()), std::vector<std::string>{});
  EXPECT_GT(pool.Hinted(), 0u);
}

// Every worker's read is held as for the disk, so that the hinters start
// and run ahead of the workers; every file is in memory. A hinter stops the
// hints after 64 warm files in a row, and a wait starts them again only
// after 1,024 files more: of the 2,000, each hinting looks at 64 files a
// hinter at most.
TEST(Hints, StopWhereTheFilesAreInMemory) {
  TempTree tree;
  const std::string text = FileText();
  for (int i = 0; i < kFiles; ++i) tree.Write(FileName(i), text);
  JobStore jobs;
  PoolSettings settings;
  settings.threads = 2;
  settings.spares = 2;
  settings.probe = [](const std::string&, unsigned block) {
    if (block == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  };
  ScanPool pool(settings, "abc", "abc", "abc", jobs);
  ASSERT_TRUE(pool.Started());
  EXPECT_EQ(RunThrough(pool, tree.Root()), std::vector<std::string>{});
  EXPECT_GT(pool.HintsLooked(), 0u) << "the held reads started no hinters";
  EXPECT_LE(pool.HintsLooked(), 2u * 3u * 64u);
  EXPECT_EQ(pool.Hinted(), 0u);
}

}  // namespace
}  // namespace mizutori::test
