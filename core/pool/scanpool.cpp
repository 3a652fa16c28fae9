#include "core/pool/scanpool.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "core/pool/recorder.h"
#include "core/pool/scanjob.h"
#include "core/pool/uringreads.h"
#include "core/run/shortage.h"

namespace mizutori {
namespace {

// Starts `run(pool)` on a thread of its own, its stack as `sizeStack` sets
// it in the thread's attributes (the system's default where it gives no
// attributes); false when the system gives no thread.
template <typename SizeStack>
bool StartThread(pthread_t& thread, void* (*run)(void*), ScanPool* pool, SizeStack sizeStack) {
  pthread_attr_t attributes;
  const bool set = ::pthread_attr_init(&attributes) == 0;
  if (set) sizeStack(attributes);
  const bool started = ::pthread_create(&thread, set ? &attributes : nullptr, run, pool) == 0;
  if (set) ::pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

unsigned UsableProcessors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned ProcessorsTakenByOthers() {
  // The system's count of threads running or ready to run now, this one
  // among them: the fourth field of /proc/loadavg, "running/all".
  unsigned running = 0;
  if (std::FILE* load = std::fopen("/proc/loadavg", "re")) {
    if (std::fscanf(load, "%*s %*s %*s %u", &running) != 1) running = 0;
    std::fclose(load);
  }
  return running > 1 ? running - 1 : 0;
}

unsigned DefaultScanThreads() {
  // One processor is the run's own, as for a count asked for (see
  // ScanThreadsFor). Measured on 4, 8 and 15 processors against one worker
  // a processor: on 8, 7 workers took x0.68 to x0.96 of the time of 8 on
  // each tree; on 4, 3 workers x0.80 to x1.12 of 4, x0.96 over the trees.
  const unsigned processors = UsableProcessors();
  return std::clamp(processors > 1 ? processors - 1 : 1, 2u, tuning::kDefaultThreadsMost);
}

unsigned ScanThreadsFor(unsigned asked) {
  if (asked == 0) return DefaultScanThreads();
  // One processor is left to the run's own thread: with every processor a
  // worker's, the waits cannot look before they sleep (measured: 15
  // threads on 15 processors x1.33 to x1.48 the time of 8, 14 threads x1.07
  // to x1.23). Two workers still pay on one or two processors where the
  // disk is slow: one reads while the other waits.
  const unsigned processors = UsableProcessors();
  return std::min({asked, std::max(processors > 1 ? processors - 1 : 1, 2u), tuning::kThreadsMost});
}

unsigned SpareThreadsFor(unsigned threads) {
  return threads >= tuning::kThreadsMost ? 0 : std::min(threads, tuning::kThreadsMost - threads);
}

ScanPool::Load ScanPool::LoadAtStart(const PoolSettings& settings) {
  if (settings.busy) return {!*settings.busy, *settings.busy};
  // One look at the system for both.
  const unsigned processors = UsableProcessors();
  const unsigned others = std::min(ProcessorsTakenByOthers(), processors);
  // With more threads than processors free a thread that waits by looking
  // keeps the one it waits for from running: on a busy machine (14 of 15
  // processors taken by others) a run that looked took /usr/include in
  // 69.6 ms where one that slept at once took 60.5.
  const bool quiet = settings.threads + others < processors;
  return {quiet, !quiet && 2 * (processors - others) < settings.threads};
}

ScanPool::ScanPool(const PoolSettings& settings, std::string searchText, std::string searchTextUtf8,
                   std::string searchTextEucJp, JobStore& jobs)
    : ScanPool(settings, std::move(searchText), std::move(searchTextUtf8),
               std::move(searchTextEucJp), jobs, LoadAtStart(settings)) {}

ScanPool::ScanPool(const PoolSettings& settings, std::string searchText, std::string searchTextUtf8,
                   std::string searchTextEucJp, JobStore& jobs, Load load)
    : searchText_(std::move(searchText)),
      searchTextUtf8_(std::move(searchTextUtf8)),
      searchTextEucJp_(std::move(searchTextEucJp)),
      settings_(settings.scan),
      probe_(settings.probe),
      probeIsDiskWait_(settings.probeIsDiskWait),
      jobs_(jobs),
      quiet_(load.quiet),
      crowded_(load.crowded),
      sparesAfter_(settings.sparesAfter),
      target_(settings.threads),
      memory_(settings.threads + settings.spares, tuning::kWorkerStack, ScanBuffer::kBytes),
      ring_(quiet_ ? tuning::kRingSlots : tuning::kRingSlotsBusy) {
  reserve_.fill(-1);
  RefillReserve();
  workers_.reserve(settings.threads + settings.spares);
  StartWorkers(settings.threads);
  // The spares start only once a read waits for the disk, or once a run on
  // a crowded machine has gone on for a while: starting threads costs a
  // short warm run more than it would ever spare it.
  sparesLeft_ = workers_.empty() ? 0 : settings.spares;
  // Likewise the hinters: a warm disk has no use for them.
  hintersLeft_ = workers_.empty() ? 0 : settings.hinters;
  // Where descriptors or memory are short every worker has begun before the
  // run opens anything: a thread's first allocation may open a file of the
  // system's (the C library sizing its heaps, where a worker has to make its
  // own buffer), and its ring takes a descriptor, which would take the run's
  // place. Elsewhere the run goes on at once: on a busy machine the last of
  // the workers to get a processor kept it waiting 6 to 19 ms (0.8 to 1.1 ms
  // quiet) on /usr/include, a run of 35 ms.
  while (settings.awaitStart) {
    // Acquire: pairs with the worker's release, after its first allocation.
    const std::uint32_t now = started_.load(std::memory_order_acquire);
    if (now >= workers_.size()) break;
    FutexWait(started_, now);
  }
}

void ScanPool::StartWorkers(unsigned count) {
  const auto work = [](void* pool) -> void* {
    static_cast<ScanPool*>(pool)->Work();
    return nullptr;
  };
  for (unsigned i = 0; i < count; ++i) {
    // Small stacks: a worker needs little (its buffer is apart), and in a
    // process near its address-space limit the default's megabytes a
    // thread would leave the run's own thread without memory.
    pthread_t worker;
    const bool started = StartThread(worker, work, this, [&](pthread_attr_t& attributes) {
      if (!memory_.UseStack(attributes, workers_.size()))
        ::pthread_attr_setstacksize(&attributes, tuning::kWorkerStack);
    });
    // The system gives fewer threads: the run goes on with those it got
    // (with none, it reads every file itself).
    if (!started) break;
    workers_.push_back(worker);
    // Relaxed: a count for the wakes' guess of how many are awake, which
    // a moment's lag only makes wake one more or one fewer.
    workerCount_.fetch_add(1, std::memory_order_relaxed);
  }
}

void ScanPool::StartHinters(unsigned count) {
  const auto hint = [](void* pool) -> void* {
    static_cast<ScanPool*>(pool)->Hint();
    return nullptr;
  };
  for (unsigned i = 0; i < count; ++i) {
    pthread_t hinter;
    if (!StartThread(hinter, hint, this, [](pthread_attr_t& attributes) {
          ::pthread_attr_setstacksize(&attributes, tuning::kHinterStack);
        }))
      break;
    hinters_.push_back(hinter);
  }
}

void ScanPool::StartSparesIfWanted() {
  if (sparesLeft_ == 0) return;
  // Relaxed: a wait that begins after this look is seen at the next.
  if (blocked_.load(std::memory_order_relaxed) == 0) {
    if (!crowded_ || std::chrono::steady_clock::now() - began_ < sparesAfter_) return;
    // Relaxed: the workers' guess of how many are wanted awake.
    target_.fetch_add(sparesLeft_, std::memory_order_relaxed);
  }
  StartWorkers(sparesLeft_);
  sparesLeft_ = 0;
}

ScanPool::~ScanPool() {
  {
    std::lock_guard lock(mutex_);
    std::lock_guard tasksLock(tasksLock_);
    // Relaxed: the waits that must see it do so by the locks held here
    // (the budget's, the tasks') or by the release of the wake below; the
    // others look again at their next block.
    stopping_.store(true, std::memory_order_relaxed);
    tasks_.clear();
  }
  // Every worker sees the stop before it sleeps again: the stop is stored
  // before the word changes, and a sleeper looks at the stop after it has
  // read the word.
  sleepers_.WakeAll();
  hintSleepers_.WakeAll();
  budgetCv_.notify_all();
  for (const pthread_t worker : workers_) ::pthread_join(worker, nullptr);
  for (const pthread_t hinter : hinters_) ::pthread_join(hinter, nullptr);
  for (const int fd : reserve_)
    if (fd >= 0) ::close(fd);
}

std::shared_ptr<ScanJob> ScanPool::Submit(std::shared_ptr<const OpenDir> dir, std::string&& name,
                                          bool caseSensitive) {
  std::shared_ptr<ScanJob> job = std::allocate_shared<ScanJob>(
      JobStore::Allocator<ScanJob>(jobs_), std::move(dir), std::move(name), caseSensitive);
  // With the place still taken the file is the run's to read.
  std::weak_ptr<ScanJob> handed = job;
  if (!ring_.Fill(handed)) return job;
  ++handed_;
  // Relaxed: the run's own store, or a hinter's stop, which a file more or
  // less hinted does not mind.
  if (hinting_.load(std::memory_order_relaxed)) {
    // With every place taken the hinters are far behind: the file is left
    // to its worker.
    std::weak_ptr<ScanJob> hint = job;
    if (hints_->Fill(hint)) ++hintsHanded_;
  }
  return job;
}

void ScanPool::Wake() {
  StartSparesIfWanted();
  HintIfWanted();
  if (hintsHanded_ != 0) {
    hintsHanded_ = 0;
    // As for the workers below: either the hinter sees the files, or this
    // sees it asleep.
    Sleepers::Published();
    if (hintSleepers_.Unwoken() != 0) hintSleepers_.WakeAll();
  }
  const bool tasks = !toPost_.empty();
  if (tasks) {
    std::lock_guard lock(tasksLock_);
    for (std::function<void()>& task : toPost_) tasks_.push_back(std::move(task));
    // Relaxed: the tasks go by the lock; the count read without it is
    // ordered before the look at the sleepers by Published below.
    taskCount_.store(tasks_.size(), std::memory_order_relaxed);
  }
  toPost_.clear();
  if (!tasks && handed_ == 0) return;
  handed_ = 0;
  // The run has stored the work, a sleeper its count: each then reads the
  // other's, so that either the run sees the sleeper and may wake it, or
  // the sleeper sees the work and does not sleep.
  Sleepers::Published();
  if (sleepers_.Unwoken() == 0) return;
  const std::size_t awake = Awake();
  if (!WantsMoreAwake(awake)) return;
  // The run wakes one worker only when none awake is free for files (one
  // at a task, listing a directory, is not: a slow disk makes that long),
  // or when those free are far behind (one of them may be long in a large
  // file); a worker woken passes the wake on as it takes a task or claims a
  // file (see PassWakeOn), so that the wakes that keep enough workers busy
  // are the workers' cost, not the run's. An awake worker takes a task
  // before its next file.
  const std::size_t waiting = ring_.Filled() - ring_.Claimed();
  // Relaxed: a guess of the workers free, as Awake's.
  const std::size_t atTasks = inTasks_.load(std::memory_order_relaxed);
  const std::size_t free = awake - std::min<std::size_t>(awake, atTasks);
  const bool wanted = free == 0
                          ? tasks || waiting != 0
                          : waiting > tuning::kRunWakesPast * free * tuning::kFilesPerAwakeWorker;
  if (wanted) sleepers_.WakeOne();
}

void ScanPool::AllHandedOver() {
  // Release: a worker that sees the end (acquire) sees every file handed
  // over before it, and ends only once none of them is left to claim.
  allHanded_.store(true, std::memory_order_release);
  // Either the sleeper sees the end, or this sees the sleeper.
  Sleepers::Published();
  if (hintSleepers_.Asleep() != 0) hintSleepers_.WakeAll();
  if (sleepers_.Asleep() == 0) return;
  sleepers_.WakeAll();
}

void ScanPool::PassWakeOn(std::size_t claimed) {
  if (sleepers_.Unwoken() == 0) return;
  const std::size_t awake = Awake();
  if (!WantsMoreAwake(awake)) return;
  // As many awake as the files waiting keep busy: the file this many
  // places past the one just claimed is already handed over.
  if (ring_.IsWaiting(claimed + 1 + awake * tuning::kFilesPerAwakeWorker)) sleepers_.WakeOne();
}

bool ScanPool::TakeTask(std::function<void()>& task) {
  // Relaxed: a look before the lock, which orders the tasks themselves.
  if (taskCount_.load(std::memory_order_relaxed) == 0) return false;
  // Another worker taking a task: this one goes on to the files rather
  // than queue up behind it.
  std::unique_lock lock(tasksLock_, std::try_to_lock);
  if (!lock || tasks_.empty()) return false;
  task = std::move(tasks_.front());
  tasks_.pop_front();
  // Relaxed: under the lock, as in Wake.
  taskCount_.store(tasks_.size(), std::memory_order_relaxed);
  return true;
}

bool ScanPool::HasWork() const {
  // Relaxed: a look; where a sleeper must not miss a task, the fence of
  // Sleep orders it after its count (see Wake).
  if (taskCount_.load(std::memory_order_relaxed) != 0) return true;
  if (ReadAheadEnded()) return false;
  return ring_.HasUnclaimed();
}

void ScanPool::Sleep() {
  sleepers_.Sleep([&] {
    // Relaxed: the stop's and the end's wakes change the word this sleeps
    // on, after they are stored (see Sleepers::Sleep).
    return !HasWork() && !stopping_.load(std::memory_order_relaxed) &&
           !allHanded_.load(std::memory_order_relaxed);
  });
}

std::size_t ScanPool::Awake() const {
  // One woken is as good as awake: it is about to claim.
  const std::size_t asleep = sleepers_.Unwoken();
  // Relaxed: a guess, see StartWorkers.
  const std::size_t workers = workerCount_.load(std::memory_order_relaxed);
  return workers - std::min(asleep, workers);
}

bool ScanPool::WantsMoreAwake(std::size_t awake) const {
  // Relaxed: in Rest read after its fence, which pairs with DiskWait's;
  // elsewhere a guess.
  return awake < target_.load(std::memory_order_relaxed) + blocked_.load(std::memory_order_relaxed);
}

bool ScanPool::TooManyAwake() const {
  // Relaxed: a guess; a worker that rests too soon is woken by the next
  // wait for the disk, or by the wakes as files come.
  return Awake() >
         target_.load(std::memory_order_relaxed) + blocked_.load(std::memory_order_relaxed);
}

bool ScanPool::Rest() {
  bool ends = false;
  sleepers_.Sleep([&] {
    // Relaxed: see Sleep.
    if (stopping_.load(std::memory_order_relaxed)) return false;
    // Nothing will come: it ends, as in Work, rather than sleep until the
    // pool stops. Only with nothing left to claim, so that those resting
    // at once never all end and leave the files to one held in a read.
    // Acquire: see AllHandedOver.
    if (allHanded_.load(std::memory_order_acquire) && !HasWork()) {
      ends = true;
      return false;
    }
    // Counted asleep itself: where another went to sleep meanwhile, or a
    // read began to wait, this one is wanted awake.
    return !WantsMoreAwake(Awake());
  });
  return !ends;
}

void ScanPool::WakeToEnd() {
  // Pairs with the fence of Rest: either a resting worker saw that the
  // last file was claimed (by this one's claim, or one this one saw), or
  // this sees it asleep.
  Sleepers::Published();
  if (sleepers_.Asleep() != 0) sleepers_.WakeAll();
}

void ScanPool::RingWaited() {
  // Relaxed: a guess, see LooksBeforeSleeping. Measured cold on
  // /usr/include: the looks took 0.88 s of processor time where rg took
  // 0.37 s. (A plain read that finds a page not yet there, as some on a
  // warm /usr/share do, says nothing of the disk's pace.)
  ringWaited_.store(true, std::memory_order_relaxed);
}

void ScanPool::DiskWait(bool begins) {
  if (!begins) {
    // Relaxed: the end of a wait wakes nobody; those that read the count
    // take it as a guess (see TooManyAwake).
    blocked_.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  // Relaxed: ordered before the look at the sleepers by Published.
  blocked_.fetch_add(1, std::memory_order_relaxed);
  // Pairs with the fences of Sleep and Rest: either the sleeper sees the
  // wait, or this sees the sleeper.
  Sleepers::Published();
  if (sleepers_.Unwoken() != 0 && HasWork()) sleepers_.WakeOne();
}

void ScanPool::Post(std::function<void()> task) { toPost_.push_back(std::move(task)); }

void ScanPool::PostFirst(std::vector<std::function<void()>>& tasks) {
  {
    std::lock_guard lock(tasksLock_);
    if (stopping_.load(std::memory_order_relaxed)) return;
    // Relaxed: as in Wake; kept with the tasks even where memory runs out
    // part of the way.
    const auto count = [this] { taskCount_.store(tasks_.size(), std::memory_order_relaxed); };
    try {
      for (auto task = tasks.rbegin(); task != tasks.rend(); ++task)
        tasks_.push_front(std::move(*task));
    } catch (...) {
      count();
      throw;
    }
    count();
  }
  // As in Wake: either a sleeper sees the tasks, or this sees the sleeper.
  Sleepers::Published();
  if (sleepers_.Unwoken() != 0 && WantsMoreAwake(Awake())) sleepers_.WakeOne();
}

void ScanPool::Grown(ScanJob& job) {
  // seq_cst, both: see AwaitLocked. Most often the run does not sleep on
  // the file, and no call to the system is made.
  job.grown_.fetch_add(1, std::memory_order_seq_cst);
  if (job.runWaits_.load(std::memory_order_seq_cst)) FutexWake(job.grown_, 1);
}

void ScanPool::BudgetFreed() {
  // seq_cst: pairs with the worker's count of itself waiting and its look
  // at the budget (see Recorder::EventPoint): either this sees it waiting,
  // or it sees the room made before this call.
  if (budgetWaiters_.load(std::memory_order_seq_cst) == 0) return;
  // A worker between its test and its wait holds the mutex: taking it
  // here means the wake cannot fall between the two.
  { std::lock_guard lock(mutex_); }
  budgetCv_.notify_all();
}

void ScanPool::Drop(ScanJob& job) {
  {
    std::lock_guard lock(job.mutex_);
    // seq_cst: its worker's wait for room looks at it (see BudgetFreed).
    job.dropped_.store(true, std::memory_order_seq_cst);
    TakeBytes(job);
    job.reports_.Release();
    job.text_ = {};
  }
  // Its worker may be waiting for room in the budget.
  BudgetFreed();
}

void ScanPool::TakeBytes(ScanJob& job) {
  // seq_cst, both: the room made is looked at by a worker's wait for room
  // (see BudgetFreed).
  if (job.counted_ != 0) pendingBytes_.fetch_sub(job.counted_, std::memory_order_seq_cst);
  job.counted_ = 0;
  job.bytes_.store(0, std::memory_order_seq_cst);
}

bool ScanPool::MayGoOn(const ScanJob& job) const {
  // Relaxed for the stop: its wait sees it by the budget's mutex, and the
  // scan at its next block. seq_cst for the drop: see Drop.
  return !stopping_.load(std::memory_order_relaxed) &&
         !job.dropped_.load(std::memory_order_seq_cst);
}

template <typename ScanIt>
void ScanPool::ScanOrGiveUp(ScanJob& job, ScanIt&& scan) {
  try {
    scan();
  } catch (const std::bad_alloc&) {
    // The record is cut where memory ran out; the run scans the rest of
    // the file itself, and reads the rest of the tree as the one-thread
    // run does.
    EndReadAhead();
    std::lock_guard lock(job.mutex_);
    job.finished_ = true;
    job.lost_ = true;
    // Relaxed: see Recorder::Publish.
    job.ready_.store(true, std::memory_order_relaxed);
  }
  Grown(job);
}

void ScanPool::Work() {
  // Told apart from the window's thread in the system's thread lists.
  ::pthread_setname_np(::pthread_self(), "scan-worker");
  std::optional<ScanBuffer> buffer;
  try {
    // Relaxed: only hands out distinct numbers.
    if (unsigned char* bytes =
            memory_.Buffer(buffersTaken_.fetch_add(1, std::memory_order_relaxed)))
      buffer.emplace(bytes);
    else
      buffer.emplace();
  } catch (const std::bad_alloc&) {
    // No memory for a worker: the run reads what this one would have.
  }
  // Its own ring, where the system gives one; plain reads otherwise.
  const std::unique_ptr<UringReads> uring = buffer ? UringReads::Make() : nullptr;
  // Release: pairs with the constructor's acquire.
  started_.fetch_add(1, std::memory_order_release);
  FutexWake(started_, 1);
  std::function<void()> task;
  bool ends = false;  // as all is handed over, rather than at the stop
  // Relaxed: see the destructor.
  while (buffer && !stopping_.load(std::memory_order_relaxed)) {
    // A wait for the disk is over and a spare read meanwhile: one of those
    // awake goes back to sleep. (Not to its end while files are left to
    // claim: those that find too many awake at once would all end, and
    // leave nobody for the files.)
    if (TooManyAwake()) {
      if (!Rest()) {
        ends = true;
        break;
      }
      continue;
    }
    // Tasks first: the walk is waiting for them, the files are not.
    // seq_cst, with the look at the end below: pairs with EndReadAhead and
    // MakeRoomForRun's look at the busy, so that either the run waits for
    // this worker or this worker sees the end and opens nothing more.
    busy_.fetch_add(1, std::memory_order_seq_cst);
    if (TakeTask(task)) {
      // More tasks waiting: the walk waits for them, so one more is woken.
      // Relaxed: a guess, as the wakes' others.
      if (taskCount_.load(std::memory_order_relaxed) != 0 && sleepers_.Unwoken() != 0 &&
          WantsMoreAwake(Awake()))
        sleepers_.WakeOne();
      // Relaxed, both: a count for the run's guess of the workers free.
      inTasks_.fetch_add(1, std::memory_order_relaxed);
      task();
      task = nullptr;
      inTasks_.fetch_sub(1, std::memory_order_relaxed);
      // Release: what the task did comes before the run's look at the busy.
      busy_.fetch_sub(1, std::memory_order_release);
      continue;
    }
    std::weak_ptr<ScanJob> placed;
    std::size_t claimed = 0;
    if (readAheadEnded_.load(std::memory_order_seq_cst)) {
      // Files handed over are left to the run; only the tasks are run.
    } else if (ring_.Claim(placed, claimed)) {
      PassWakeOn(claimed);
      // None when the run is done with it already.
      std::shared_ptr<ScanJob> job = placed.lock();
      placed.reset();
      // A file the run has begun reading itself is left to it. Relaxed,
      // both: only who is first matters; the job came with the ring, and
      // its record goes by its lock. A drop not seen yet stops the scan at
      // its first block.
      if (job && !job->dropped_.load(std::memory_order_relaxed) &&
          !job->claimed_.exchange(true, std::memory_order_relaxed)) {
        // Once a read through the ring has waited the files are read
        // plainly: each open or read there that waits goes to a thread of
        // the system's own, and those threads' switches cost more than the
        // waits (cold, /usr/include: 0.73 s of processor time, 57 % of it
        // theirs, against 0.37 s for rg; the wall time the same). A warm
        // run meets no such wait. Relaxed: a guess, as in
        // LooksBeforeSleeping.
        if (uring && !ringWaited_.load(std::memory_order_relaxed))
          ScanBatch(*uring, std::move(job), *buffer);
        else
          ScanOrGiveUp(*job, [&] { Scan(*job, *buffer); });
      }
      job.reset();
      // Release: see above.
      busy_.fetch_sub(1, std::memory_order_release);
      continue;
    }
    // Release: see above.
    busy_.fetch_sub(1, std::memory_order_release);
    // Nothing to claim: a look for a moment, as the walk is often about to
    // hand more over, then sleep until it does; once it has handed over all
    // there is, the worker ends. Acquire: see AllHandedOver.
    if (allHanded_.load(std::memory_order_acquire) && !HasWork()) {
      ends = true;
      break;
    }
    // Relaxed: a look, as the Sleep that follows looks again.
    if (LooksBeforeSleeping())
      SpinUntil([&] {
        return HasWork() || stopping_.load(std::memory_order_relaxed) ||
               allHanded_.load(std::memory_order_relaxed);
      });
    if (!HasWork()) Sleep();
  }
  // Those resting wait for no more files either.
  if (ends) WakeToEnd();
  // Ended: the others no longer count this one awake. Relaxed: see
  // StartWorkers.
  workerCount_.fetch_sub(1, std::memory_order_relaxed);
}

void ScanPool::Scan(ScanJob& job, ScanBuffer& buffer) {
  Recorder recorder(*this, job);
  FileHandle file;
  ScanResult result = srDone;
  switch (OpenTextFileAt(job.dir_->Fd(), job.name_, file)) {
    case OpenOutcome::kOpened:
      // Relaxed: the run reads it as a guess of what reading again costs.
      job.openedSize_.store(file.SizeAtOpen(), std::memory_order_relaxed);
      result = ScanBlocks(file, Forms(), recorder, settings_, &buffer, this);
      break;
    case OpenOutcome::kFailed:
      if (OutOfResources(errno)) {
        GiveBack(job);
        return;
      }
      result = srOpenError;
      break;
    case OpenOutcome::kNotRegular:
      break;
  }
  file.Close();
  recorder.Finish(result);
}

void ScanPool::GiveBack(ScanJob& job) {
  // Out of descriptors or memory ahead of the run: a failure of the
  // moment, which the one-thread run would not have met.
  EndReadAhead();
  std::lock_guard lock(job.mutex_);
  job.finished_ = true;
  job.givenBack_ = true;
  // Relaxed: see Recorder::Publish.
  job.ready_.store(true, std::memory_order_relaxed);
}

void ScanPool::ScanBatch(UringReads& uring, std::shared_ptr<ScanJob> first, ScanBuffer& buffer) {
  std::shared_ptr<ScanJob> jobs[UringReads::kFiles];
  UringReads::File files[UringReads::kFiles];
  unsigned count = 0;
  jobs[count++] = std::move(first);
  // The files handed over after it, in their order (the run takes them in
  // that order, so none waits on one claimed after it), while more wait
  // than the others awake would take: where the walk hands files over
  // slowly, each worker takes one at a time, as without the ring.
  std::weak_ptr<ScanJob> placed;
  std::size_t claimed = 0;
  while (count < UringReads::kFiles && !readAheadEnded_.load(std::memory_order_seq_cst) &&
         ring_.IsWaiting(ring_.Claimed() + Awake()) && ring_.Claim(placed, claimed)) {
    PassWakeOn(claimed);
    std::shared_ptr<ScanJob> job = placed.lock();
    placed.reset();
    // As for the first: see Work.
    if (job && !job->dropped_.load(std::memory_order_relaxed) &&
        !job->claimed_.exchange(true, std::memory_order_relaxed))
      jobs[count++] = std::move(job);
  }
  for (unsigned i = 0; i < count; ++i) {
    files[i].dirFd = jobs[i]->dir_->Fd();
    files[i].name = jobs[i]->name_.c_str();
  }
  const bool read = uring.ShortReadIsEnd(files[0].dirFd) && uring.Begin(files, count, this);
  for (unsigned i = 0; i < count; ++i) {
    ScanJob& job = *jobs[i];
    ScanOrGiveUp(job, [&] {
      if (read)
        ScanFromRing(job, uring, i, files[i], buffer);
      else
        Scan(job, buffer);
    });
    jobs[i].reset();
  }
}

void ScanPool::ScanFromRing(ScanJob& job, UringReads& uring, unsigned index,
                            const UringReads::File& file, ScanBuffer& buffer) {
  // Short of room: the run reads it, and what is left, as the one-thread
  // run would.
  if (OutOfResources(file.openError)) {
    GiveBack(job);
    return;
  }
  // A link (opened only where it is: it may lead to a file of another file
  // system, one that gives less than asked before its end), or a first
  // read that failed: nothing is recorded yet, and the worker reads it
  // plainly, as the run would, which also tells a file replaced by a
  // directory or a FIFO since it was listed. Left to the run, the links
  // (4,200 of the 66,000 files of /usr/share) were read one after another
  // on its thread while the workers waited for it.
  if (file.openError == ELOOP || (file.openError == 0 && file.first < 0)) {
    Scan(job, buffer);
    return;
  }
  Recorder recorder(*this, job);
  ScanResult result = srOpenError;
  if (file.openError == 0) {
    // Less than asked is the whole file; all that was asked, the start of
    // one whose size is not known.
    const bool whole = static_cast<std::size_t>(file.first) < UringReads::kFirst;
    const long long size = whole ? static_cast<long long>(file.first) : -1;
    // Relaxed: the run reads it as a guess of what reading again costs.
    job.openedSize_.store(whole ? size : std::numeric_limits<long long>::max(),
                          std::memory_order_relaxed);
    UringSource source(uring, index, file, this);
    result = ScanSource(source, size, Forms(), recorder, settings_, buffer);
  }
  recorder.Finish(result);
}

}  // namespace mizutori
