#pragma once
// Files scanned ahead of the run on worker threads. A worker scans a file
// through a sink that only records what the scan reported; the run, on its
// own thread, later takes each file's record in walk order and acts on it
// exactly as if the scan were reporting to it then.

#include <dirent.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "core/run/searchhost.h"
#include "core/run/session.h"
#include "core/scan/filescan.h"
#include "core/text/textfile.h"

namespace mizutori {

// A directory the walk has listed, kept open for as long as a file listed
// from it still waits to be opened or replayed.
class OpenDir {
 public:
  explicit OpenDir(DIR* dir) : dir_(dir) {}
  ~OpenDir() { ::closedir(dir_); }
  OpenDir(const OpenDir&) = delete;
  OpenDir& operator=(const OpenDir&) = delete;
  DIR* Stream() const { return dir_; }
  int Fd() const { return ::dirfd(dir_); }

 private:
  DIR* dir_;
};

// The threads a run scans with when nothing else is asked: the hardware's
// count, held to a dozen. Past that more threads gained nothing measured:
// each file's opening and closing waits on the one table of open files that
// every thread of the process shares.
unsigned DefaultScanThreads();

// Lets the processor know the thread is waiting for another one.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Waits a little for `done` without sleeping: when another thread is about
// to deliver, looking for a moment costs less than being put to sleep and
// woken again. The caller then sleeps on its condition if still not done.
// It keeps the processor: giving it up on a busy machine can cost a whole
// time slice.
template <typename Done>
void SpinUntil(Done done) {
  constexpr auto kSpin = std::chrono::microseconds(100);
  const auto until = std::chrono::steady_clock::now() + kSpin;
  while (!done() && std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < 16; ++i) CpuRelax();
  }
}

class ScanJob;

// The memory of a run's files' jobs, used again file after file instead of
// taken from the heap and given back each time. A job is let go by
// whichever thread is done with it last; only the run takes one. It must
// outlast every job made with it.
class JobStore {
 public:
  JobStore() = default;
  ~JobStore();
  JobStore(const JobStore&) = delete;
  JobStore& operator=(const JobStore&) = delete;

  // A block of `size` bytes; every block a store hands out is of one size.
  void* Take(std::size_t size);
  void Give(void* block) noexcept;

  template <typename T>
  struct Allocator {
    using value_type = T;
    explicit Allocator(JobStore& owner) : store(&owner) {}
    template <typename U>
    Allocator(const Allocator<U>& other) : store(other.store) {}
    T* allocate(std::size_t n) { return static_cast<T*>(store->Take(n * sizeof(T))); }
    void deallocate(T* block, std::size_t) noexcept { store->Give(block); }
    template <typename U>
    bool operator==(const Allocator<U>& other) const {
      return store == other.store;
    }
    JobStore* store;
  };

 private:
  struct Block {
    Block* next;
  };
  std::atomic<Block*> free_{nullptr};  // given back by any thread, taken by the run's
  std::size_t size_ = 0;               // of every block, from the first Take
};

// The longest the run's thread sleeps waiting for a worker before it lets
// the window's events run.
inline constexpr std::chrono::milliseconds kWaitSlice{10};

// On the run's thread, with `lock` held: waits on `changed` until `ready`,
// letting the window's events run every kWaitSlice (a worker may be long in
// a read from a slow disk). False when the session is cancelled first.
template <typename Ready>
bool WaitKeepingResponsive(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                           Ready ready, const SearchSession& session, SearchHost& host) {
  while (!ready()) {
    if (session.Cancelled) return false;
    if (changed.wait_for(lock, kWaitSlice, ready)) break;
    lock.unlock();
    host.KeepResponsive();
    lock.lock();
  }
  return true;
}

// For tests: runs on a worker as it is about to record each block of a file
// or to list each chunk of a directory ahead (the entry's name, the block's
// or chunk's number from 0), as a slow disk would hold it there. Set only
// while no run is going on.
void SetWorkerProbe(std::function<void(const std::string& name, unsigned block)> probe);
// Runs the probe, if one is set.
void WorkerProbe(const std::string& name, unsigned block);

// A lock for a few instructions' worth of work that many threads take often:
// a waiter looks for a while instead of sleeping, as a sleeping lock under
// that load costs each taker a wake-up. A holder that takes longer than that
// has lost its processor, and the waiter sleeps until it lets go instead of
// keeping a processor the holder may need.
class SpinLock {
 public:
  void lock() {
    std::uint32_t state = kFree;
    if (state_.compare_exchange_strong(state, kHeld, std::memory_order_acquire)) return;
    for (int look = 0; look < kLooks; ++look) {
      CpuRelax();
      state = kFree;
      if (state_.load(std::memory_order_relaxed) == kFree &&
          state_.compare_exchange_weak(state, kHeld, std::memory_order_acquire))
        return;
    }
    // Marked as having a sleeper, so that the holder's unlock wakes one.
    while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree)
      state_.wait(kHeldWithSleepers, std::memory_order_relaxed);
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) state_.notify_one();
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kHeldWithSleepers = 2;
  static constexpr int kLooks = 128;
  std::atomic<std::uint32_t> state_{kFree};
};

class ScanPool {
 public:
  // Starts `threads` workers that scan for both forms of the search text
  // (the session's SearchText and SearchTextUtf8) with `settings`; the jobs
  // of the files are made in `jobs`.
  ScanPool(unsigned threads, std::string searchText, std::string searchTextUtf8,
           const ScanSettings& settings, JobStore& jobs);
  // Stops the workers within one block, drops every pending result and
  // closes every descriptor they hold.
  ~ScanPool();
  ScanPool(const ScanPool&) = delete;
  ScanPool& operator=(const ScanPool&) = delete;

  // Hands the entry `name` of `dir` to the workers, to be scanned as if the
  // case box read `caseSensitive` throughout.
  std::shared_ptr<ScanJob> Submit(std::shared_ptr<const OpenDir> dir, std::string name,
                                  bool caseSensitive);
  // Lets the workers at the files and tasks handed over since the last call.
  void Wake();
  // Runs `task` on a worker, after the next Wake, before any file not yet
  // begun. A task must be short and never wait for the run; one not begun
  // when the pool stops is dropped unrun.
  void Post(std::function<void()> task);
  // The file is not wanted any more: its worker stops at its next block.
  void Drop(ScanJob& job);
  // On the run's thread: makes the file the one the run takes next and
  // waits, keeping the window served, until its worker has something for
  // the run; at once when no worker has begun it, as the run may read it
  // itself. False when the session is cancelled first; the file is then
  // left as it is, for the pool to stop with the rest.
  bool Await(ScanJob& job, const SearchSession& session, SearchHost& host);
  // On the run's thread: does with the file's record what the one-thread
  // scan of session.CurrentPath would do at the same points, and returns its
  // result. Where the case box no longer reads as the file was scanned, the
  // file is scanned again here from that point on. A file no worker has
  // begun is read here, as the one-thread run reads it.
  ScanResult Replay(ScanJob& job, SearchSession& session, SearchHost& host);
  // Whether waits for the workers look a moment before they sleep.
  bool Spins() const { return spin_; }
  // False when the system gave no thread at all.
  bool Started() const { return !workers_.empty(); }

 private:
  class Recorder;
  // Files handed to one worker together, in walk order.
  struct FileRun {
    static constexpr std::size_t kMost = 4;
    std::array<std::shared_ptr<ScanJob>, kMost> jobs;
    std::size_t count = 0;
  };
  void Work();
  // Takes the next task, or else the next run of files; false when there
  // is none.
  bool Take(FileRun& files, std::function<void()>& task);
  void Scan(ScanJob& job);
  void ScanOrGiveUp(ScanJob& job);
  // Scans the file on the run's thread, its first `passed` event points
  // already acted on.
  ScanResult ScanHere(ScanJob& job, unsigned passed, SearchSession& session, SearchHost& host);
  bool MayGoOn(const ScanJob& job) const;
  // On the run's thread: takes the file for the run to read itself, unless
  // a worker has begun it; true when the run reads it.
  bool Claim(ScanJob& job);
  // Await with the job's lock held, and still held on return.
  bool AwaitLocked(ScanJob& job, std::unique_lock<std::mutex>& lock, const SearchSession& session,
                   SearchHost& host);
  void MakeHead(ScanJob& job);

  // Wakes the workers waiting for room in the budget.
  void BudgetFreed();
  // With the job's lock held: its record leaves the budget.
  void TakeBytes(ScanJob& job);

  SearchForms Forms() const { return {searchText_, searchTextUtf8_}; }

  // Kept apart from one another, each on its own cache line, as far as
  // different threads write them: the queue (its lock and its count, which
  // idle workers watch), what the run writes for every file, and what every
  // worker writes as it records.
  static constexpr std::size_t kLine = 64;

  std::string searchText_;
  std::string searchTextUtf8_;
  ScanSettings settings_;
  JobStore& jobs_;
  const bool spin_;                                // waits look a moment before they sleep
  std::vector<std::shared_ptr<ScanJob>> toQueue_;  // the run's, until Wake
  std::vector<std::function<void()>> toPost_;      // the run's, until Wake
  std::vector<std::thread> workers_;

  alignas(kLine) SpinLock queueLock_;  // queue_ and tasks_
  std::deque<FileRun> queue_;
  std::deque<std::function<void()>> tasks_;
  // Runs of files and tasks handed over and not yet taken, as counts for
  // idle workers to wait on.
  alignas(kLine) std::counting_semaphore<> available_{0};
  std::atomic<bool> stopping_{false};
  alignas(kLine) std::mutex mutex_;    // sleeping for room in the budget
  std::condition_variable budgetCv_;   // workers waiting for room in the budget, or stop
  std::atomic<int> budgetWaiters_{0};  // workers waiting for room
  // Recorded, not yet taken by the run, of records past the smallest.
  alignas(kLine) std::atomic<std::size_t> pendingBytes_{0};
};

}  // namespace mizutori
