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
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "core/pool/scanjob.h"

namespace mizutori {
namespace {

constexpr std::uint64_t kOneWake = std::uint64_t{1} << 32;
std::size_t SleepersIn(std::uint64_t word) { return static_cast<std::uint32_t>(word); }
std::size_t WakesIn(std::uint64_t word) { return static_cast<std::uint32_t>(word >> 32); }

}  // namespace

// The worker's sink: keeps the reports of the file at hand and hands them
// to the run when it waits for them, when they grow large and at the end.
class ScanPool::Recorder : public ScanSink {
 public:
  Recorder(ScanPool& pool, ScanJob& job) : pool_(pool), job_(job) {}

  void Status(unsigned line) override {
    reports_.push_back({pool::ReportKind::kStatus, 0, 0, line});
  }
  bool EventPoint() override {
    pool_.Probe(job_.name_, blocks_++);
    reports_.push_back({pool::ReportKind::kEvent, 0, 0, 0});
    const bool head = job_.head_;
    if (head || pool::BytesOf(reports_.size(), text_.size()) >= tuning::kPublishBytes)
      Publish(false);
    // Past the budget a file waits for the run, unless it is the one the
    // run is taking, which waits only when it is that far ahead on its own.
    const auto mayRead = [&] {
      if (!pool_.MayGoOn(job_)) return true;
      if (job_.head_) return job_.bytes_ <= tuning::kHeadBudget;
      return pool_.pendingBytes_ <= tuning::kPendingBudget;
    };
    if (!mayRead()) {
      std::unique_lock lock(pool_.mutex_);
      ++pool_.budgetWaiters_;
      pool_.budgetCv_.wait(lock, mayRead);
      --pool_.budgetWaiters_;
    }
    return pool_.MayGoOn(job_);
  }
  bool CaseSensitive() override { return job_.caseSensitive_; }
  ScanResult Hit(unsigned line, std::string_view text) override {
    reports_.push_back({pool::ReportKind::kHit, static_cast<std::uint16_t>(text.size()),
                        static_cast<std::uint32_t>(text_.size()), line});
    text_.append(text);
    // A run ends at its 4001st hit at the latest, so no file needs more.
    return ++hits_ > kMaxHits ? srTooManyHits : srDone;
  }

  void Finish(ScanResult result) { Publish(true, result); }

 private:
  void Publish(bool finished, ScanResult result = srDone) {
    {
      std::lock_guard lock(job_.mutex_);
      if (!job_.dropped_ && !reports_.empty()) {
        const std::size_t bytes = pool::BytesOf(reports_.size(), text_.size());
        const std::size_t reportsBefore = job_.reports_.size();
        const std::size_t textBefore = job_.text_.size();
        // All of it or none: a record cut inside a hand-over would have the
        // run act on a hit twice, once from the record and once scanning on.
        try {
          job_.reports_.Append(reports_, static_cast<std::uint32_t>(textBefore));
          if (job_.text_.empty())
            job_.text_.swap(text_);
          else
            job_.text_.append(text_);
        } catch (...) {
          job_.reports_.Truncate(reportsBefore);
          job_.text_.resize(textBefore);
          throw;
        }
        job_.bytes_ += bytes;
        if (job_.bytes_ > tuning::kUncounted) {
          pool_.pendingBytes_ += job_.bytes_ - job_.counted_;
          job_.counted_ = job_.bytes_;
        }
      }
      if (finished) {
        job_.finished_ = true;
        job_.outcome_ = result;
      }
      job_.ready_ = true;
    }
    job_.grown_.notify_one();
    reports_.clear();
    text_.clear();
  }

  ScanPool& pool_;
  ScanJob& job_;
  pool::ReportList reports_;
  std::string text_;
  int hits_ = 0;
  unsigned blocks_ = 0;
};

unsigned UsableProcessors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned DefaultScanThreads() {
  return std::clamp(UsableProcessors(), 2u, tuning::kDefaultThreadsMost);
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

ScanPool::ScanPool(const PoolSettings& settings, std::string searchText, std::string searchTextUtf8,
                   JobStore& jobs)
    : searchText_(std::move(searchText)),
      searchTextUtf8_(std::move(searchTextUtf8)),
      settings_(settings.scan),
      probe_(settings.probe),
      probeIsDiskWait_(settings.probeIsDiskWait),
      jobs_(jobs),
      // With more threads than processors a thread that waits by looking
      // keeps the one it waits for from running.
      spin_(settings.threads < UsableProcessors()),
      target_(settings.threads),
      memory_(settings.threads + settings.spares, tuning::kWorkerStack, ScanBuffer::kBytes),
      ring_(new Slot[kRing]) {
  for (std::size_t i = 0; i < kRing; ++i) ring_[i].seq.store(i, std::memory_order_relaxed);
  reserve_.fill(-1);
  RefillReserve();
  workers_.reserve(settings.threads + settings.spares);
  StartWorkers(settings.threads);
  // The spares start only once a read waits for the disk: starting threads
  // costs a warm run more than it would ever spare it.
  sparesLeft_ = workers_.empty() ? 0 : settings.spares;
  // Every worker has begun before the run opens anything: a thread's first
  // allocation may open a file of the system's (the C library sizing its
  // heaps, where a worker has to make its own buffer), which under a tight
  // descriptor limit would take the run's place.
  for (;;) {
    const std::uint32_t now = started_.load(std::memory_order_acquire);
    if (now >= workers_.size()) break;
    FutexWait(started_, now);
  }
}

void ScanPool::StartWorkers(unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    // Small stacks: a worker needs little (its buffer is apart), and in a
    // process near its address-space limit the default's megabytes a
    // thread would leave the run's own thread without memory.
    pthread_attr_t attributes;
    const bool set = ::pthread_attr_init(&attributes) == 0;
    if (set && !memory_.UseStack(attributes, workers_.size()))
      ::pthread_attr_setstacksize(&attributes, tuning::kWorkerStack);
    pthread_t worker;
    const auto work = [](void* pool) -> void* {
      static_cast<ScanPool*>(pool)->Work();
      return nullptr;
    };
    const bool started = ::pthread_create(&worker, set ? &attributes : nullptr, work, this) == 0;
    if (set) ::pthread_attr_destroy(&attributes);
    // The system gives fewer threads: the run goes on with those it got
    // (with none, it reads every file itself).
    if (!started) break;
    workers_.push_back(worker);
    workerCount_.fetch_add(1, std::memory_order_relaxed);
  }
}

void ScanPool::StartSparesIfWaiting() {
  if (sparesLeft_ == 0 || blocked_.load(std::memory_order_relaxed) == 0) return;
  StartWorkers(sparesLeft_);
  sparesLeft_ = 0;
}

ScanPool::~ScanPool() {
  {
    std::lock_guard lock(mutex_);
    std::lock_guard tasksLock(tasksLock_);
    stopping_ = true;
    tasks_.clear();
  }
  // Every worker sees the stop before it sleeps again: the stop is stored
  // before the word changes, and a sleeper looks at the stop after it has
  // read the word.
  wakes_.fetch_add(1);
  FutexWake(wakes_, INT32_MAX);
  budgetCv_.notify_all();
  for (const pthread_t worker : workers_) ::pthread_join(worker, nullptr);
  for (const int fd : reserve_)
    if (fd >= 0) ::close(fd);
}

std::shared_ptr<ScanJob> ScanPool::Submit(std::shared_ptr<const OpenDir> dir, std::string name,
                                          bool caseSensitive) {
  std::shared_ptr<ScanJob> job = std::allocate_shared<ScanJob>(
      JobStore::Allocator<ScanJob>(jobs_), std::move(dir), std::move(name), caseSensitive);
  Slot& slot = ring_[fillAt_ % kRing];
  // The acquire pairs with the claiming worker's release: it has moved the
  // job it claimed out of the place before the place is filled again.
  if (slot.seq.load(std::memory_order_acquire) != fillAt_) return job;
  slot.job = job;
  // Publishes the job to the worker that will read seq as fillAt_ + 1.
  slot.seq.store(fillAt_ + 1, std::memory_order_release);
  ++fillAt_;
  ++handed_;
  return job;
}

void ScanPool::Wake() {
  StartSparesIfWaiting();
  const bool tasks = !toPost_.empty();
  if (tasks) {
    std::lock_guard lock(tasksLock_);
    for (std::function<void()>& task : toPost_) tasks_.push_back(std::move(task));
    taskCount_.store(tasks_.size(), std::memory_order_relaxed);
  }
  toPost_.clear();
  if (!tasks && handed_ == 0) return;
  handed_ = 0;
  // The run has stored the work, a sleeper its count: each then reads the
  // other's (the fences make the two orders one), so that either the run
  // sees the sleeper and may wake it, or the sleeper sees the work and does
  // not sleep.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (Unwoken() == 0) return;
  const std::size_t awake = Awake();
  if (!WantsMoreAwake(awake)) return;
  // The run wakes one worker only when none awake is free for files (one
  // at a task, listing a directory, is not: a slow disk makes that long),
  // or when those free are far behind (one of them may be long in a large
  // file); a worker woken passes the wake on as it takes a task or claims a
  // file (see PassWakeOn), so that the wakes that keep enough workers busy
  // are the workers' cost, not the run's. An awake worker takes a task
  // before its next file.
  const std::size_t waiting = fillAt_ - claimAt_.load(std::memory_order_relaxed);
  const std::size_t free =
      awake - std::min<std::size_t>(awake, inTasks_.load(std::memory_order_relaxed));
  const bool wanted = free == 0
                          ? tasks || waiting != 0
                          : waiting > tuning::kRunWakesPast * free * tuning::kFilesPerAwakeWorker;
  if (wanted) WakeOne();
}

void ScanPool::AllHandedOver() {
  allHanded_.store(true);
  // Pairs with the fence of Sleep: either the sleeper sees the end, or this
  // sees the sleeper.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (SleepersIn(sleep_.load(std::memory_order_relaxed)) == 0) return;
  wakes_.fetch_add(1, std::memory_order_release);
  FutexWake(wakes_, INT32_MAX);
}

void ScanPool::WakeOne() {
  std::uint64_t word = sleep_.load(std::memory_order_relaxed);
  do {
    // Every sleeper has a wake on its way: one more would find nobody.
    if (WakesIn(word) >= SleepersIn(word)) return;
  } while (!sleep_.compare_exchange_weak(word, word + kOneWake, std::memory_order_relaxed));
  // A sleeper that read the word before this change does not sleep on it.
  wakes_.fetch_add(1, std::memory_order_release);
  FutexWake(wakes_, 1);
}

void ScanPool::EnterSleep() { sleep_.fetch_add(1, std::memory_order_relaxed); }

void ScanPool::LeaveSleep() {
  // Takes a wake that is counted, if one is: its own, or one that was on
  // its way to another, which then finds none left to take as it leaves.
  std::uint64_t word = sleep_.load(std::memory_order_relaxed);
  while (!sleep_.compare_exchange_weak(word, word - 1 - (WakesIn(word) != 0 ? kOneWake : 0),
                                       std::memory_order_relaxed)) {
  }
}

std::size_t ScanPool::Unwoken() const {
  const std::uint64_t word = sleep_.load(std::memory_order_relaxed);
  return SleepersIn(word) - WakesIn(word);
}

void ScanPool::PassWakeOn(std::size_t claimed) {
  if (Unwoken() == 0) return;
  const std::size_t awake = Awake();
  if (!WantsMoreAwake(awake)) return;
  // As many awake as the files waiting keep busy: the file this many
  // places past the one just claimed is already handed over.
  const std::size_t past = claimed + 1 + awake * tuning::kFilesPerAwakeWorker;
  if (ring_[past % kRing].seq.load(std::memory_order_relaxed) == past + 1) WakeOne();
}

bool ScanPool::TakeTask(std::function<void()>& task) {
  if (taskCount_.load(std::memory_order_relaxed) == 0) return false;
  // Another worker taking a task: this one goes on to the files rather
  // than queue up behind it.
  std::unique_lock lock(tasksLock_, std::try_to_lock);
  if (!lock || tasks_.empty()) return false;
  task = std::move(tasks_.front());
  tasks_.pop_front();
  taskCount_.store(tasks_.size(), std::memory_order_relaxed);
  return true;
}

std::shared_ptr<ScanJob> ScanPool::ClaimNext(std::size_t& claimed) {
  std::size_t at = claimAt_.load(std::memory_order_relaxed);
  for (;;) {
    Slot& slot = ring_[at % kRing];
    // The acquire pairs with Submit's release: the job is there to take.
    const std::size_t seq = slot.seq.load(std::memory_order_acquire);
    if (seq == at + 1) {
      if (claimAt_.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) {
        std::shared_ptr<ScanJob> job = std::move(slot.job);
        slot.seq.store(at + kRing, std::memory_order_release);
        claimed = at;
        return job;
      }
    } else if (seq <= at) {
      return nullptr;  // not filled yet: nothing to claim
    } else {
      at = claimAt_.load(std::memory_order_relaxed);  // claimed by another
    }
  }
}

bool ScanPool::HasWork() const {
  if (taskCount_.load(std::memory_order_relaxed) != 0) return true;
  if (ReadAheadEnded()) return false;
  const std::size_t at = claimAt_.load(std::memory_order_relaxed);
  return ring_[at % kRing].seq.load(std::memory_order_acquire) == at + 1;
}

void ScanPool::Sleep() {
  const std::uint32_t seen = wakes_.load(std::memory_order_acquire);
  EnterSleep();
  // Pairs with the fence in Wake (see there).
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // A wake after `seen` was read changes the word, and the wait returns at
  // once.
  if (!HasWork() && !stopping_ && !allHanded_) FutexWait(wakes_, seen);
  LeaveSleep();
}

std::size_t ScanPool::Awake() const {
  // One woken is as good as awake: it is about to claim.
  const std::size_t asleep = Unwoken();
  const std::size_t workers = workerCount_.load(std::memory_order_relaxed);
  return workers - std::min(asleep, workers);
}

bool ScanPool::WantsMoreAwake(std::size_t awake) const {
  return awake < target_ + blocked_.load(std::memory_order_relaxed);
}

bool ScanPool::TooManyAwake() const {
  return Awake() > target_ + blocked_.load(std::memory_order_relaxed);
}

void ScanPool::Rest() {
  const std::uint32_t seen = wakes_.load(std::memory_order_acquire);
  EnterSleep();
  std::atomic_thread_fence(std::memory_order_seq_cst);
  // Counted asleep itself: where another went to sleep meanwhile, or a read
  // began to wait, this one is wanted awake.
  if (!WantsMoreAwake(Awake()) && !stopping_) FutexWait(wakes_, seen);
  LeaveSleep();
}

void ScanPool::DiskWait(bool begins) {
  if (!begins) {
    blocked_.fetch_sub(1, std::memory_order_relaxed);
    return;
  }
  blocked_.fetch_add(1, std::memory_order_relaxed);
  // Pairs with the fences of Sleep and Rest: either the sleeper sees the
  // wait, or this sees the sleeper.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (Unwoken() != 0 && HasWork()) WakeOne();
}

void ScanPool::Post(std::function<void()> task) { toPost_.push_back(std::move(task)); }

void ScanPool::BudgetFreed() {
  if (budgetWaiters_ == 0) return;
  // A worker between its test and its wait holds the mutex: taking it
  // here means the wake cannot fall between the two.
  { std::lock_guard lock(mutex_); }
  budgetCv_.notify_all();
}

void ScanPool::Drop(ScanJob& job) {
  {
    std::lock_guard lock(job.mutex_);
    job.dropped_ = true;
    TakeBytes(job);
    job.reports_.Release();
    job.text_ = {};
  }
  // Its worker may be waiting for room in the budget.
  BudgetFreed();
}

void ScanPool::TakeBytes(ScanJob& job) {
  if (job.counted_ != 0) pendingBytes_ -= job.counted_;
  job.counted_ = 0;
  job.bytes_ = 0;
}

bool ScanPool::MayGoOn(const ScanJob& job) const { return !stopping_ && !job.dropped_; }

void ScanPool::Work() {
  // Told apart from the window's thread in the system's thread lists.
  ::pthread_setname_np(::pthread_self(), "scan-worker");
  std::optional<ScanBuffer> buffer;
  try {
    if (unsigned char* bytes = memory_.Buffer(buffersTaken_.fetch_add(1)))
      buffer.emplace(bytes);
    else
      buffer.emplace();
  } catch (const std::bad_alloc&) {
    // No memory for a worker: the run reads what this one would have.
  }
  started_.fetch_add(1, std::memory_order_release);
  FutexWake(started_, 1);
  std::function<void()> task;
  while (buffer && !stopping_) {
    // A wait for the disk is over and a spare read meanwhile: one of those
    // awake goes back to sleep. (Not to its end: those that find too many
    // awake at once would all end, and leave nobody for the files.)
    if (TooManyAwake()) {
      Rest();
      continue;
    }
    // Tasks first: the walk is waiting for them, the files are not.
    busy_.fetch_add(1);
    if (TakeTask(task)) {
      // More tasks waiting: the walk waits for them, so one more is woken.
      if (taskCount_.load(std::memory_order_relaxed) != 0 && Unwoken() != 0 &&
          WantsMoreAwake(Awake()))
        WakeOne();
      inTasks_.fetch_add(1, std::memory_order_relaxed);
      task();
      task = nullptr;
      inTasks_.fetch_sub(1, std::memory_order_relaxed);
      busy_.fetch_sub(1);
      continue;
    }
    if (ReadAheadEnded()) {
      // Files handed over are left to the run; only the tasks are run.
    } else if (std::size_t claimed = 0; std::shared_ptr<ScanJob> job = ClaimNext(claimed)) {
      PassWakeOn(claimed);
      // A file the run has begun reading itself is left to it.
      if (!job->dropped_ && !job->claimed_.exchange(true)) ScanOrGiveUp(*job, *buffer);
      busy_.fetch_sub(1);
      continue;
    }
    busy_.fetch_sub(1);
    // Nothing to claim: a look for a moment, as the walk is often about to
    // hand more over, then sleep until it does; once it has handed over all
    // there is, the worker ends.
    if (allHanded_ && !HasWork()) break;
    if (spin_) SpinUntil([&] { return HasWork() || stopping_ || allHanded_; });
    if (!HasWork()) Sleep();
  }
  // Ended: the others no longer count this one awake.
  workerCount_.fetch_sub(1, std::memory_order_relaxed);
}

void ScanPool::Scan(ScanJob& job, ScanBuffer& buffer) {
  Recorder recorder(*this, job);
  FileHandle file;
  ScanResult result = srDone;
  switch (OpenTextFileAt(job.dir_->Fd(), job.name_, file)) {
    case OpenOutcome::kOpened:
      job.openedSize_.store(file.SizeAtOpen(), std::memory_order_relaxed);
      result = ScanBlocks(file, Forms(), recorder, settings_, &buffer, this);
      break;
    case OpenOutcome::kFailed:
      if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) {
        // Out of descriptors or memory ahead of the run: a failure of the
        // moment, which the one-thread run would not have met.
        EndReadAhead();
        std::lock_guard lock(job.mutex_);
        job.finished_ = true;
        job.givenBack_ = true;
        job.ready_ = true;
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

void ScanPool::ScanOrGiveUp(ScanJob& job, ScanBuffer& buffer) {
  try {
    Scan(job, buffer);
  } catch (const std::bad_alloc&) {
    // The record is cut where memory ran out; the run scans the rest of
    // the file itself, and reads the rest of the tree as the one-thread
    // run does.
    EndReadAhead();
    std::lock_guard lock(job.mutex_);
    job.finished_ = true;
    job.lost_ = true;
    job.ready_ = true;
  }
  job.grown_.notify_one();
}

}  // namespace mizutori
