#pragma once
// Files scanned ahead of the run on worker threads. A worker scans a file
// through a sink that only records what the scan reported; the run, on its
// own thread, later takes each file's record in walk order and replays it
// into its own sink exactly as if the scan were reporting to it then. The
// workers see nothing of the window.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "core/pool/jobstore.h"
#include "core/pool/tuning.h"
#include "core/pool/waits.h"
#include "core/scan/filescan.h"
#include "core/text/textfile.h"

namespace mizutori {

class ScanJob;

// The processors this process may run on.
unsigned UsableProcessors();

// The threads a run scans with when nothing else is asked: the processors
// this process may use, held to tuning::kDefaultThreadsMost.
unsigned DefaultScanThreads();

// Runs on a worker as it is about to record each block of a file or to list
// each chunk of a directory ahead (the entry's name, the block's or chunk's
// number from 0). Tests hold a worker there as a slow disk would.
using WorkerProbe = std::function<void(const std::string& name, unsigned block)>;

// How the workers run.
struct PoolSettings {
  unsigned threads = 2;
  ScanSettings scan;
  WorkerProbe probe;  // empty: none
};

class ScanPool {
 public:
  // Starts the workers, which scan for both forms of the search text; the
  // jobs of the files are made in `jobs`.
  ScanPool(const PoolSettings& settings, std::string searchText, std::string searchTextUtf8,
           JobStore& jobs);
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
  // itself. False when the run is cancelled first; the file is then left
  // as it is, for the pool to stop with the rest.
  bool Await(ScanJob& job, RunWaiter& waiter);
  // On the run's thread: hands the file's record to `run`, the run's own
  // sink, at the points where the one-thread scan would report, and returns
  // the file's result. Where the case box no longer reads as the file was
  // scanned, the file is scanned again here from that point on. A file no
  // worker has begun is read here, as the one-thread run reads it.
  ScanResult Replay(ScanJob& job, ScanSink& run, RunWaiter& waiter);
  // Whether waits for the workers look a moment before they sleep.
  bool Spins() const { return spin_; }
  // False when the system gave no thread at all.
  bool Started() const { return !workers_.empty(); }
  // The scan buffer of the run's thread, for the files it reads itself.
  ScanBuffer& RunBuffer() { return runBuffer_; }
  // Runs the settings' probe, if there is one.
  void Probe(const std::string& name, unsigned block) const {
    if (probe_) probe_(name, block);
  }

 private:
  class Recorder;
  // Files handed to one worker together, in walk order.
  struct FileRun {
    std::array<std::shared_ptr<ScanJob>, tuning::kFilesTogether> jobs;
    std::size_t count = 0;
  };
  void Work();
  // Takes the next task, or else the next run of files; false when there
  // is none.
  bool Take(FileRun& files, std::function<void()>& task);
  void Scan(ScanJob& job, ScanBuffer& buffer);
  void ScanOrGiveUp(ScanJob& job, ScanBuffer& buffer);
  // Scans the file on the run's thread, its first `passed` event points
  // already acted on.
  ScanResult ScanHere(ScanJob& job, unsigned passed, ScanSink& run);
  bool MayGoOn(const ScanJob& job) const;
  // On the run's thread: takes the file for the run to read itself, unless
  // a worker has begun it; true when the run reads it.
  bool Claim(ScanJob& job);
  // Await with the job's lock held, and still held on return.
  bool AwaitLocked(ScanJob& job, std::unique_lock<std::mutex>& lock, RunWaiter& waiter);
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
  WorkerProbe probe_;
  JobStore& jobs_;
  ScanBuffer runBuffer_;                           // the run's, for the files it reads itself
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
