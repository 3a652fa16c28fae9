#pragma once
// Files scanned ahead of the run on worker threads. A worker scans a file
// through a sink that only records what the scan reported; the run, on its
// own thread, later takes each file's record in walk order and replays it
// into its own sink exactly as if the scan were reporting to it then. The
// workers see nothing of the window.

#include <pthread.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/pool/claimring.h"
#include "core/pool/jobstore.h"
#include "core/pool/sleepers.h"
#include "core/pool/tuning.h"
#include "core/pool/uringreads.h"
#include "core/pool/waits.h"
#include "core/pool/workermemory.h"
#include "core/scan/filescan.h"
#include "core/text/textfile.h"

namespace mizutori {

class ScanJob;

// The processors this process may run on.
unsigned UsableProcessors();

// Processors other threads than the caller run on now, as far as the
// system tells (0 when it does not).
unsigned ProcessorsTakenByOthers();

// The threads a run scans with when nothing else is asked: the processors
// this process may use less one, 2 to tuning::kDefaultThreadsMost.
unsigned DefaultScanThreads();

// The threads a run scans with when asked for `asked` (0: the default):
// never more than the processors this process may use less one for the
// run's own thread (but 2), nor than tuning::kThreadsMost.
unsigned ScanThreadsFor(unsigned asked);

// The spare workers of a run with `threads` reading at once: as many again,
// within tuning::kThreadsMost in all.
unsigned SpareThreadsFor(unsigned threads);

// Runs on a worker as it is about to record each block of a file or to list
// each chunk of a directory ahead (the entry's name, the block's or chunk's
// number from 0). Tests hold a worker there as a slow disk would.
using WorkerProbe = std::function<void(const std::string& name, unsigned block)>;

// How the workers run.
struct PoolSettings {
  unsigned threads = 2;  // workers reading at once
  // Workers more, which read only while others wait for the disk: on a cold
  // disk they keep more reads in flight, on a warm one they sleep. On a
  // crowded machine they read as the others do once the run has gone on.
  unsigned spares = 0;
  ScanSettings scan;
  WorkerProbe probe;  // empty: none
  // Whether a worker held in the probe counts as waiting for the disk; if
  // not, it is as one the system does not let run.
  bool probeIsDiskWait = true;
  // Whether others take the processors the run's threads would need: then
  // waits sleep at once, and the walk lists itself what no worker has begun.
  // Unset: as the system tells at the start (tests set it, so that what they
  // hold does not depend on the machine's load).
  std::optional<bool> busy = std::nullopt;
  // How long a run on a crowded machine goes on before its spares start and
  // read as the others do. With `busy` set, the machine is crowded as it is
  // busy.
  std::chrono::milliseconds sparesAfter = tuning::kSparesCrowdedAfter;
  // Whether the run waits for every worker to begin before it goes on:
  // where descriptors or memory are short, what a worker takes as it
  // begins (its ring, the C library's heap for it) would otherwise take the
  // run's place, and a run that found room alone would fail.
  bool awaitStart = true;
  // Threads that, once a read has waited for the disk, ask the system to
  // read the files handed over before the workers come to them.
  unsigned hinters = tuning::kHinters;
};

class ScanPool : public DiskWatch {
 public:
  // Starts the workers, which scan for every form of the search text (as
  // SearchForms has them); the jobs of the files are made in `jobs`.
  ScanPool(const PoolSettings& settings, std::string searchText, std::string searchTextUtf8,
           std::string searchTextEucJp, JobStore& jobs);
  // Stops the workers within one block, drops every pending result and
  // closes every descriptor they hold.
  ~ScanPool() override;
  ScanPool(const ScanPool&) = delete;
  ScanPool& operator=(const ScanPool&) = delete;

  // Hands the entry `name` of `dir` to the workers, to be scanned as if the
  // case box read `caseSensitive` throughout; the job holds the name from
  // then on (std::bad_alloc leaves it where it was). With every place for
  // files ahead taken, the file is left to the run to read when it comes to
  // it.
  std::shared_ptr<ScanJob> Submit(std::shared_ptr<const OpenDir> dir, std::string&& name,
                                  bool caseSensitive);
  // Lets the workers at the files and tasks handed over since the last
  // call: wakes a sleeping worker when none is awake for the new work (the
  // workers wake more of themselves as the work needs), and makes no call
  // to the system when none sleeps or one is awake for it.
  void Wake();
  // On the run's thread: the walk has handed over every file it will.
  // Workers that find nothing more to claim end then, rather than sleep
  // until the pool stops, so that the run need not wake and wait for them
  // at its end; tasks posted after that may be dropped unrun.
  void AllHandedOver();
  // Runs `task` on a worker, after the next Wake, before any file not yet
  // begun. A task must be short and never wait for the run; one not begun
  // when the pool stops is dropped unrun.
  void Post(std::function<void()> task);
  // On a worker: runs `tasks`, in their order, before any task waiting.
  void PostFirst(std::vector<std::function<void()>>& tasks);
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
  // Memory or descriptors ran out ahead of the run: from here on nothing
  // more is read ahead, and the run reads what is left as the one-thread
  // run would. Any thread.
  void EndReadAhead() {
    // seq_cst: pairs with a worker's count of itself busy and its look at
    // the end (see Work), so that MakeRoomForRun, which waits for the busy
    // to be none, waits for every worker that has not seen the end.
    readAheadEnded_.store(true, std::memory_order_seq_cst);
  }
  bool ReadAheadEnded() const {
    // Relaxed: a worker whose look has not seen it yet reads one file more
    // ahead, as it would have a moment before; see Work for the one that
    // must see it.
    return readAheadEnded_.load(std::memory_order_relaxed);
  }
  // Whether others leave the run's threads the processors they need.
  bool Quiet() const { return quiet_; }
  // Files handed over and not yet taken by the run, at most.
  std::size_t FilesInFlight() const {
    return quiet_ ? tuning::kFilesInFlight : tuning::kFilesInFlightBusy;
  }
  // Whether waits for the workers look a moment before they sleep: on a
  // quiet machine, as long as no read through the ring has waited.
  bool LooksBeforeSleeping() const {
    // Relaxed: a guess; a wait that began unseen costs a look.
    return quiet_ && !ringWaited_.load(std::memory_order_relaxed);
  }
  // False when the system gave no thread at all.
  bool Started() const { return !workers_.empty(); }
  // On the run's thread: scans the entry `name` of `dirFd` (a path when
  // `dirFd` is -1) into `run`, as ScanFile does. Where descriptors ran out
  // (the read-ahead holding them) the run's reserve gives one, so that the
  // run opens what the one-thread run would; srAddFailed when no room can
  // be made for it at all.
  ScanResult ScanOnRun(int dirFd, const std::string& name, ScanSink& run);
  // On the run's thread, after its own open failed: whether it may try
  // again, with room made for it (the reserve, then the read-ahead ended
  // and what it holds given back, then the workers' files as they finish
  // them); `attempt` counts from 0.
  bool MakeRoomForRun(int attempt);
  // On the run's thread: what gives back the descriptors held ahead of the
  // run when the run itself has none left (the walk's listings ahead).
  void SetReleaseAhead(std::function<void()> release) { releaseAhead_ = std::move(release); }
  // The scan buffer of the run's thread, for the files it reads itself.
  ScanBuffer& RunBuffer() { return runBuffer_; }
  // Runs the settings' probe, if there is one. A test holds a worker there
  // as a slow disk would, and it counts as a wait for the disk, or as the
  // system holds one it does not let run.
  void Probe(const std::string& name, unsigned block) {
    if (!probe_) return;
    if (!probeIsDiskWait_) return probe_(name, block);
    DiskWait(true);
    probe_(name, block);
    DiskWait(false);
  }
  // On a worker: its read waits for the disk (`begins`), or has done so.
  // While it waits a spare worker may read in its place.
  void DiskWait(bool begins) override;
  // On a worker: its read through the ring waited (see ringWaited_).
  void RingWaited() override;
  // Files the hinters have looked at so far, and those of them they asked
  // the system to read. Relaxed: counts for the tests, read after the run.
  std::size_t HintsLooked() const { return hintsLooked_.load(std::memory_order_relaxed); }
  std::size_t Hinted() const { return hinted_.load(std::memory_order_relaxed); }

 private:
  class Recorder;
  void Work();
  // Takes the next task; false when there is none.
  bool TakeTask(std::function<void()>& task);
  // On a worker that has claimed file number `claimed`: wakes one sleeping
  // worker more when the files handed over past it would keep one more busy.
  void PassWakeOn(std::size_t claimed);
  // Whether a task or an unclaimed file waits.
  bool HasWork() const;
  // Sleeps until Wake finds this worker asleep, unless work came meanwhile.
  void Sleep();
  // Workers not asleep (nor about to sleep), or woken and not up yet.
  std::size_t Awake() const;
  // Whether `awake` workers are fewer than read at once, those waiting for
  // the disk not counted: only then is another woken.
  bool WantsMoreAwake(std::size_t awake) const;
  // Whether more are: a wait for the disk is over, and a spare read meanwhile.
  bool TooManyAwake() const;
  // Sleeps until woken, unless another went to sleep meanwhile or a read
  // began to wait for the disk; false, without sleeping, when the walk has
  // handed over every file and none is left to claim: the worker ends.
  bool Rest();
  // On a worker that ends as all is handed over: the others asleep end too.
  void WakeToEnd();
  // Starts `count` workers more, as many as the system gives.
  void StartWorkers(unsigned count);
  // Starts `count` hinters, as many as the system gives.
  void StartHinters(unsigned count);
  // What others leave the run's threads as it begins (see quiet_ and
  // crowded_), or what `settings.busy` says.
  struct Load {
    bool quiet;
    bool crowded;
  };
  static Load LoadAtStart(const PoolSettings& settings);
  ScanPool(const PoolSettings& settings, std::string searchText, std::string searchTextUtf8,
           std::string searchTextEucJp, JobStore& jobs, Load load);
  // On the run's thread: starts the spares once a read waits for the disk,
  // or once a run on a crowded machine has gone on for a while.
  void StartSparesIfWanted();
  // On the run's thread: starts the hinters once a read waits for the
  // disk, and has them go on after they stopped, once a read waits again
  // past the pause.
  void HintIfWanted();
  void Hint();
  // Asks the system to read the file's start unless it is in memory:
  // whether it was (kWarm) or not (kCold), neither told (kNone: not a
  // regular file, empty, failed), out of descriptors or memory (kShort), or
  // a system that cannot tell (kUntold).
  enum class HintOutcome { kWarm, kCold, kNone, kShort, kUntold };
  static HintOutcome HintFile(const ScanJob& job);
  void Scan(ScanJob& job, ScanBuffer& buffer);
  // Runs `scan`, which scans the file; where memory runs out its record is
  // cut there, and the run scans the rest itself.
  template <typename ScanIt>
  void ScanOrGiveUp(ScanJob& job, ScanIt&& scan);
  // The file `first` and those handed over after it, read through the
  // worker's ring and scanned in their order.
  void ScanBatch(UringReads& uring, std::shared_ptr<ScanJob> first, ScanBuffer& buffer);
  void ScanFromRing(ScanJob& job, UringReads& uring, unsigned index, const UringReads::File& file,
                    ScanBuffer& buffer);
  // Leaves the file to the run to read: descriptors or memory ran out
  // ahead of it, a failure of the moment, which ends the read-ahead.
  void GiveBack(ScanJob& job);
  // Scans the file on the run's thread, its first `passed` event points
  // already acted on.
  ScanResult ScanHere(ScanJob& job, unsigned passed, ScanSink& run);
  bool MayGoOn(const ScanJob& job) const;
  // On the run's thread: takes the file for the run to read itself, unless
  // a worker has begun it; true when the run reads it.
  bool Claim(ScanJob& job);
  // Await with the job's lock held, and still held on return. With
  // `mayTakeOver` (nothing of the file taken from its record yet), a file
  // whose worker shows nothing for a while is left to the run to read:
  // true with runTakesOver_ set.
  bool AwaitLocked(ScanJob& job, std::unique_lock<std::mutex>& lock, RunWaiter& waiter,
                   bool mayTakeOver);
  void MakeHead(ScanJob& job);

  // On a worker, its record just grown or complete (the lock let go): wakes
  // the run if it sleeps on it.
  static void Grown(ScanJob& job);
  // Wakes the workers waiting for room in the budget.
  void BudgetFreed();
  // With the job's lock held: its record leaves the budget.
  void TakeBytes(ScanJob& job);

  SearchForms Forms() const { return {searchText_, searchTextUtf8_, searchTextEucJp_}; }

  // Kept apart from one another, each on its own cache line, as far as
  // different threads write them: the claim cursor (every worker, every
  // file), the tasks, the sleepers (which the run reads at every wake), the
  // busy count (every worker, every file), and what every worker writes as
  // it records.
  static constexpr std::size_t kLine = 64;

  std::string searchText_;
  std::string searchTextUtf8_;
  std::string searchTextEucJp_;
  ScanSettings settings_;
  WorkerProbe probe_;
  bool probeIsDiskWait_;
  JobStore& jobs_;
  ScanBuffer runBuffer_;  // the run's, for the files it reads itself
  // Descriptors kept for the run's own opens, which nothing read ahead can
  // take; -1 where one is in use or could not be had.
  std::array<int, tuning::kRunReserve> reserve_;
  // Gives a reserved descriptor back to the system for the run's next open;
  // false when none is left.
  bool UseReserve();
  void RefillReserve();

  const bool quiet_;  // others leave the run's threads processors
  // Others leave them fewer than half the processors they would take: the
  // spares start after sparesAfter_ from began_.
  const bool crowded_;
  const std::chrono::milliseconds sparesAfter_;
  const std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
  // A read through the ring has waited in this run (the disk is cold):
  // from here on the workers read plainly and waits sleep at once, as the
  // one waited for is seldom about to deliver.
  std::atomic<bool> ringWaited_{false};
  // Workers reading at once: the threads, and the spares too once started
  // on a crowded machine.
  std::atomic<unsigned> target_;
  std::vector<std::function<void()>> toPost_;  // the run's, until Wake
  std::size_t handed_ = 0;                     // files submitted since the last Wake
  WorkerMemory memory_;                        // outlives the workers
  std::atomic<std::size_t> buffersTaken_{0};   // of memory_, by the workers begun
  std::vector<pthread_t> workers_;             // the run's
  std::atomic<std::size_t> workerCount_{0};    // of workers_ not ended, for the workers to read
  unsigned sparesLeft_ = 0;                    // spares not started yet

  // Files handed over, in walk order; the run fills it, the workers claim.
  // Not their owner: a file the run has read itself or is done with lets
  // its directory go then, not once a worker claims its place.
  ClaimRing<std::weak_ptr<ScanJob>> ring_;
  alignas(kLine) SpinLock tasksLock_;  // tasks_
  std::deque<std::function<void()>> tasks_;
  std::atomic<std::size_t> taskCount_{0};  // of tasks_, read without the lock
  // The workers asleep, the wakes on their way, the word they sleep on.
  alignas(kLine) Sleepers sleepers_;
  std::atomic<unsigned> blocked_{0};  // workers waiting for the disk
  std::atomic<bool> stopping_{false};
  std::atomic<bool> allHanded_{false};     // no file is handed over any more
  std::atomic<std::uint32_t> started_{0};  // workers that have begun
  std::atomic<bool> readAheadEnded_{false};
  std::function<void()> releaseAhead_;

  // The hinters' files: those handed over while they hint, in walk order;
  // made as they start.
  std::optional<ClaimRing<std::weak_ptr<ScanJob>>> hints_;
  std::vector<pthread_t> hinters_;  // the run's
  unsigned hintersLeft_ = 0;        // not started yet
  // The run hands files to the hinters too; they stop it when the disk
  // turns out warm.
  std::atomic<bool> hinting_{false};
  // Descriptors or memory ran out on a hinter: no more hints this run.
  std::atomic<bool> hintsEnded_{false};
  bool sawHintsStop_ = false;    // the run's
  std::size_t hintAgainAt_ = 0;  // the run's: files handed over by then
  std::size_t hintsHanded_ = 0;  // the run's: since the last Wake
  std::atomic<std::size_t> hintsLooked_{0};
  std::atomic<std::size_t> hinted_{0};
  alignas(kLine) Sleepers hintSleepers_;
  alignas(kLine) std::atomic<unsigned> busy_{0};  // workers at a task or a file
  std::atomic<unsigned> inTasks_{0};              // workers at a task
  alignas(kLine) std::mutex mutex_;               // sleeping for room in the budget
  std::condition_variable budgetCv_;              // workers waiting for room in the budget, or stop
  std::atomic<int> budgetWaiters_{0};             // workers waiting for room
  // Recorded, not yet taken by the run, of records past the smallest.
  alignas(kLine) std::atomic<std::size_t> pendingBytes_{0};
};

}  // namespace mizutori
