#include "core/pool/scanpool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "core/pool/scanjob.h"

namespace mizutori {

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
        job_.reports_.Append(reports_, static_cast<std::uint32_t>(job_.text_.size()));
        if (job_.text_.empty())
          job_.text_.swap(text_);
        else
          job_.text_.append(text_);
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

ScanPool::ScanPool(const PoolSettings& settings, std::string searchText, std::string searchTextUtf8,
                   JobStore& jobs)
    : searchText_(std::move(searchText)),
      searchTextUtf8_(std::move(searchTextUtf8)),
      settings_(settings.scan),
      probe_(settings.probe),
      jobs_(jobs),
      // With more threads than processors a thread that waits by looking
      // keeps the one it waits for from running.
      spin_(settings.threads < UsableProcessors()) {
  workers_.reserve(settings.threads);
  try {
    for (unsigned i = 0; i < settings.threads; ++i) workers_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // The system gave fewer threads: the run goes on with those it got
    // (with none, it reads every file itself).
  }
}

ScanPool::~ScanPool() {
  {
    std::lock_guard lock(mutex_);
    std::lock_guard queueLock(queueLock_);
    stopping_ = true;
    queue_.clear();
    tasks_.clear();
  }
  // One more for each worker: each sees the stop at its next take.
  available_.release(static_cast<std::ptrdiff_t>(workers_.size()));
  budgetCv_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::shared_ptr<ScanJob> ScanPool::Submit(std::shared_ptr<const OpenDir> dir, std::string name,
                                          bool caseSensitive) {
  toQueue_.push_back(std::allocate_shared<ScanJob>(JobStore::Allocator<ScanJob>(jobs_),
                                                   std::move(dir), std::move(name), caseSensitive));
  return toQueue_.back();
}

void ScanPool::Wake() {
  if (toQueue_.empty() && toPost_.empty()) return;
  // A few files at a time to a worker, when there are enough for every
  // worker (see tuning::kFilesTogether).
  const std::size_t together = std::clamp<std::size_t>(
      toQueue_.size() / std::max<std::size_t>(workers_.size(), 1), 1, tuning::kFilesTogether);
  std::size_t handed = toPost_.size();
  {
    std::lock_guard lock(queueLock_);
    for (std::size_t i = 0; i < toQueue_.size(); ++i) {
      if (i % together == 0) {
        queue_.emplace_back();
        ++handed;
      }
      FileRun& run = queue_.back();
      run.jobs[run.count++] = std::move(toQueue_[i]);
    }
    for (std::function<void()>& task : toPost_) tasks_.push_back(std::move(task));
  }
  toQueue_.clear();
  toPost_.clear();
  // Only the run wakes workers, as many at once as it handed over work,
  // so that workers never contend with one another to wake the next.
  available_.release(static_cast<std::ptrdiff_t>(handed));
}

bool ScanPool::Take(FileRun& files, std::function<void()>& task) {
  std::lock_guard lock(queueLock_);
  // Tasks first: the walk is waiting for them, the files are not.
  if (!tasks_.empty()) {
    task = std::move(tasks_.front());
    tasks_.pop_front();
  } else if (!queue_.empty()) {
    files = std::move(queue_.front());
    queue_.pop_front();
  } else {
    return false;
  }
  return true;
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
  ScanBuffer buffer;
  for (;;) {
    FileRun files;
    std::function<void()> task;
    // One count of `available_` for each run of files or task handed over:
    // with one taken, the queue holds something for this worker, unless
    // the pool is stopping.
    bool taken = false;
    if (spin_) SpinUntil([&] { return (taken = available_.try_acquire()) || stopping_; });
    if (!taken) available_.acquire();
    if (stopping_) return;
    if (!Take(files, task)) continue;
    if (task) task();
    for (std::size_t i = 0; i < files.count && !stopping_; ++i) {
      ScanJob& job = *files.jobs[i];
      if (!job.dropped_ && !job.claimed_.exchange(true)) ScanOrGiveUp(job, buffer);
    }
  }
}

void ScanPool::Scan(ScanJob& job, ScanBuffer& buffer) {
  Recorder recorder(*this, job);
  FileHandle file;
  ScanResult result = srDone;
  switch (OpenTextFileAt(job.dir_->Fd(), job.name_, file)) {
    case OpenOutcome::kOpened:
      result = ScanBlocks(file, Forms(), recorder, settings_, &buffer);
      break;
    case OpenOutcome::kFailed:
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
    // the file itself.
    std::lock_guard lock(job.mutex_);
    job.finished_ = true;
    job.lost_ = true;
    job.ready_ = true;
  }
  job.grown_.notify_one();
}

}  // namespace mizutori
