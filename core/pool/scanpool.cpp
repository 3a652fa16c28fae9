#include "core/pool/scanpool.h"

#include <pthread.h>
#include <sched.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "core/run/searchrun.h"

namespace mizutori {
namespace {

// What a scan reported, in its order.
enum class ReportKind : std::uint8_t { kStatus, kEvent, kHit };

struct Report {
  ReportKind kind;
  std::uint16_t textLength;  // kHit: bytes of the line text
  std::uint32_t textAt;      // kHit: where the text starts in the job's text
  unsigned line;             // kStatus, kHit
};

// Reports in their order: the first few in place, since most files make no
// more, so that recording a file and handing its record over takes no
// memory from the heap.
class ReportList {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const Report& operator[](std::size_t i) const {
    return i < kInPlace ? inPlace_[i] : more_[i - kInPlace];
  }
  void push_back(const Report& report) {
    if (size_ < kInPlace)
      inPlace_[size_] = report;
    else
      more_.push_back(report);
    ++size_;
  }
  // Appends `other`, its hit texts now `textBase` bytes further on.
  void Append(const ReportList& other, std::uint32_t textBase) {
    for (std::size_t i = 0; i < other.size_; ++i) {
      Report report = other[i];
      report.textAt += textBase;
      push_back(report);
    }
  }
  void clear() {
    size_ = 0;
    more_.clear();
  }
  // Empties the list and gives its memory back.
  void Release() {
    size_ = 0;
    more_ = {};
  }
  void swap(ReportList& other) noexcept {
    std::swap(inPlace_, other.inPlace_);
    std::swap(size_, other.size_);
    more_.swap(other.more_);
  }

 private:
  static constexpr std::size_t kInPlace = 8;
  std::array<Report, kInPlace> inPlace_;
  std::size_t size_ = 0;
  std::vector<Report> more_;
};

// Recorded and not yet replayed, over all files: the workers wait when it is
// full, except for the file the run is replaying.
constexpr std::size_t kPendingBudget = 8u << 20;
// The most the file the run is taking may be ahead of it.
constexpr std::size_t kHeadBudget = 1u << 20;
// A record this small is left out of the budget: most files make one, and
// leaving them out spares every worker and the run a write to the count all
// of them read. A run's files in flight hold a few megabytes of them at most.
constexpr std::size_t kUncounted = 4096;

std::function<void(const std::string&, unsigned)>& BlockProbe() {
  static std::function<void(const std::string&, unsigned)> probe;
  return probe;
}

std::size_t BytesOf(std::size_t reports, std::size_t text) {
  return reports * sizeof(Report) + text;
}

// Scans the file again on the run's thread: the first `passed` event points
// (and the reports before them) were already acted on from the record, under
// the case the record was made with, so they pass without effect; from
// there on every report goes to the window as in the one-thread scan.
class CatchUpSink : public ScanSink {
 public:
  CatchUpSink(SearchSession& session, SearchHost& host, unsigned passed, bool recordedCase)
      : session_(session), host_(host), passed_(passed), recordedCase_(recordedCase) {}

  void Status(unsigned line) override {
    if (events_ >= passed_) ShowLineStatus(session_, host_, line);
  }
  bool EventPoint() override {
    if (++events_ <= passed_) return true;
    host_.ProcessEvents();
    return !session_.Cancelled;
  }
  bool CaseSensitive() override {
    return events_ < passed_ ? recordedCase_ : host_.CaseSensitive();
  }
  ScanResult Hit(unsigned line, std::string_view text) override {
    if (events_ < passed_) return srDone;
    return RecordHit(session_, host_, line, text);
  }

 private:
  SearchSession& session_;
  SearchHost& host_;
  unsigned passed_;
  bool recordedCase_;
  unsigned events_ = 0;
};

}  // namespace

class ScanJob {
 public:
  ScanJob(std::shared_ptr<const OpenDir> dir, std::string name, bool caseSensitive)
      : dir_(std::move(dir)), name_(std::move(name)), caseSensitive_(caseSensitive) {}

 private:
  friend class ScanPool;
  const std::shared_ptr<const OpenDir> dir_;
  const std::string name_;
  const bool caseSensitive_;
  std::atomic<bool> dropped_{false};
  // Set by whichever begins the file first, a worker or the run; the other
  // leaves it alone.
  std::atomic<bool> claimed_{false};
  // The run's: it took the file before any worker began it, and reads it
  // itself when the file's turn comes.
  bool runReads_ = false;
  // Set when the record grew or is complete, cleared by the run as it takes
  // it: lets the run look without the lock.
  std::atomic<bool> ready_{false};

  std::mutex mutex_;               // what follows
  std::condition_variable grown_;  // the run: the record grew or is complete
  bool finished_ = false;
  bool lost_ = false;  // the worker could not finish its record
  ScanResult outcome_ = srDone;
  ReportList reports_;  // recorded, not yet taken by the run
  std::string text_;
  // What reports_ and text_ hold; read unlocked by the worker's wait for
  // room.
  std::atomic<std::size_t> bytes_{0};
  std::size_t counted_ = 0;  // of bytes_, what the budget counts
  // Set once the run takes the file next: its worker then hands over every
  // report as it makes it, and never waits for the budget. Kept with the
  // file, so that making a file the head writes nothing every worker reads.
  std::atomic<bool> head_{false};
};

// The worker's sink: keeps the reports of the file at hand and hands them
// to the run when it waits for them, when they grow large and at the end.
class ScanPool::Recorder : public ScanSink {
 public:
  Recorder(ScanPool& pool, ScanJob& job) : pool_(pool), job_(job) {}

  void Status(unsigned line) override { reports_.push_back({ReportKind::kStatus, 0, 0, line}); }
  bool EventPoint() override {
    WorkerProbe(job_.name_, blocks_++);
    reports_.push_back({ReportKind::kEvent, 0, 0, 0});
    const bool head = job_.head_;
    if (head || BytesOf(reports_.size(), text_.size()) >= kPublishBytes) Publish(false);
    // Past the budget a file waits for the run, unless it is the one the
    // run is taking, which waits only when it is that far ahead on its own.
    const auto mayRead = [&] {
      if (!pool_.MayGoOn(job_)) return true;
      if (job_.head_) return job_.bytes_ <= kHeadBudget;
      return pool_.pendingBytes_ <= kPendingBudget;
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
    reports_.push_back({ReportKind::kHit, static_cast<std::uint16_t>(text.size()),
                        static_cast<std::uint32_t>(text_.size()), line});
    text_.append(text);
    // A run ends at its 4001st hit at the latest, so no file needs more.
    return ++hits_ > kMaxHits ? srTooManyHits : srDone;
  }

  void Finish(ScanResult result) { Publish(true, result); }

 private:
  // What a worker keeps before it hands its reports over unasked.
  static constexpr std::size_t kPublishBytes = std::size_t{64} * 1024;

  void Publish(bool finished, ScanResult result = srDone) {
    {
      std::lock_guard lock(job_.mutex_);
      if (!job_.dropped_ && !reports_.empty()) {
        const std::size_t bytes = BytesOf(reports_.size(), text_.size());
        job_.reports_.Append(reports_, static_cast<std::uint32_t>(job_.text_.size()));
        if (job_.text_.empty())
          job_.text_.swap(text_);
        else
          job_.text_.append(text_);
        job_.bytes_ += bytes;
        if (job_.bytes_ > kUncounted) {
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
  ReportList reports_;
  std::string text_;
  int hits_ = 0;
  unsigned blocks_ = 0;
};

namespace {

// The processors this process may run on.
unsigned UsableProcessors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::thread::hardware_concurrency();
}

}  // namespace

void SetWorkerProbe(std::function<void(const std::string& name, unsigned block)> probe) {
  BlockProbe() = std::move(probe);
}

void WorkerProbe(const std::string& name, unsigned block) {
  if (BlockProbe()) BlockProbe()(name, block);
}

unsigned DefaultScanThreads() { return std::clamp(UsableProcessors(), 2u, 12u); }

namespace {

// Memory a worker takes (its directory listings, the records of files with
// hits) is often given back by the run's thread. Left to itself the C
// library then shrinks and regrows each worker's heap many times a run,
// and every shrink stops all the threads to flush their address
// translations. Heaps that grow by a few megabytes at a time and keep them
// spare the run that.
void KeepWorkerHeapsGrown() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] { ::mallopt(M_TOP_PAD, 4 << 20); });
#endif
}

}  // namespace

JobStore::~JobStore() {
  for (Block* block = free_.load(); block;) {
    Block* next = block->next;
    ::operator delete(block);
    block = next;
  }
}

void* JobStore::Take(std::size_t size) {
  if (size_ == 0) size_ = std::max(size, sizeof(Block));
  if (size > size_) throw std::bad_alloc();
  // Only the run takes, so a block cannot leave and come back between the
  // look at the first and the exchange.
  Block* block = free_.load(std::memory_order_acquire);
  while (block && !free_.compare_exchange_weak(block, block->next, std::memory_order_acquire))
    ;
  return block ? block : ::operator new(size_);
}

void JobStore::Give(void* given) noexcept {
  auto* block = static_cast<Block*>(given);
  block->next = free_.load(std::memory_order_relaxed);
  while (!free_.compare_exchange_weak(block->next, block, std::memory_order_release,
                                      std::memory_order_relaxed))
    ;
}

ScanPool::ScanPool(unsigned threads, std::string searchText, std::string searchTextUtf8,
                   const ScanSettings& settings, JobStore& jobs)
    : searchText_(std::move(searchText)),
      searchTextUtf8_(std::move(searchTextUtf8)),
      settings_(settings),
      jobs_(jobs),
      // With more threads than processors a thread that waits by looking
      // keeps the one it waits for from running.
      spin_(threads < UsableProcessors()) {
  KeepWorkerHeapsGrown();
  workers_.reserve(threads);
  try {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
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
  // worker: fewer takes to contend over. A file of the few that the run
  // comes to before the worker does is read by the run (see Replay).
  const std::size_t together = std::clamp<std::size_t>(
      toQueue_.size() / std::max<std::size_t>(workers_.size(), 1), 1, FileRun::kMost);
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
      if (!job.dropped_ && !job.claimed_.exchange(true)) ScanOrGiveUp(job);
    }
  }
}

void ScanPool::Scan(ScanJob& job) {
  Recorder recorder(*this, job);
  FileHandle file;
  ScanResult result = srDone;
  switch (OpenTextFileAt(job.dir_->Fd(), job.name_, file)) {
    case OpenOutcome::kOpened:
      result = ScanBlocks(file, Forms(), recorder, settings_);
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

void ScanPool::ScanOrGiveUp(ScanJob& job) {
  try {
    Scan(job);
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

ScanResult ScanPool::ScanHere(ScanJob& job, unsigned passed, SearchSession& session,
                              SearchHost& host) {
  Drop(job);
  FileHandle file;
  if (OpenTextFileAt(job.dir_->Fd(), job.name_, file) != OpenOutcome::kOpened) return srReadError;
  CatchUpSink sink(session, host, passed, job.caseSensitive_);
  return ScanBlocks(file, Forms(), sink, settings_);
}

void ScanPool::MakeHead(ScanJob& job) {
  if (job.head_.load(std::memory_order_relaxed)) return;
  job.head_ = true;
  // Its worker may be waiting for room in the budget.
  BudgetFreed();
}

bool ScanPool::Claim(ScanJob& job) {
  if (!job.runReads_ && !job.claimed_.exchange(true)) job.runReads_ = true;
  return job.runReads_;
}

bool ScanPool::Await(ScanJob& job, const SearchSession& session, SearchHost& host) {
  // A file no worker has begun yet is read by the run itself when its turn
  // comes, unless a worker begins it meanwhile: waking a worker for it and
  // waiting costs more than the reading.
  if (!job.claimed_.load()) return true;
  MakeHead(job);
  // A worker is usually about to deliver: looking for a moment costs less
  // than being put to sleep and woken again.
  if (spin_) SpinUntil([&] { return job.ready_.load(); });
  std::unique_lock lock(job.mutex_);
  return AwaitLocked(job, lock, session, host);
}

bool ScanPool::AwaitLocked(ScanJob& job, std::unique_lock<std::mutex>& lock,
                           const SearchSession& session, SearchHost& host) {
  // On a cancel, reports that came in meanwhile stay unreplayed: the file
  // ends at the event point the run passed last, as a cancel there would
  // end it.
  return WaitKeepingResponsive(
      lock, job.grown_, [&] { return !job.reports_.empty() || job.finished_; }, session, host);
}

ScanResult ScanPool::Replay(ScanJob& job, SearchSession& session, SearchHost& host) {
  if (!job.ready_.load() && Claim(job)) return ScanFile(session, host, settings_);
  MakeHead(job);
  ReportList reports;
  std::string text;
  unsigned events = 0;
  for (;;) {
    bool finished = false;
    bool lost = false;
    ScanResult outcome = srDone;
    if (spin_) SpinUntil([&] { return job.ready_.load(); });
    {
      std::unique_lock lock(job.mutex_);
      // Every record handed over but the last ends at an event point the
      // run has just passed: a cancel during the wait ends the file as if
      // given there.
      if (!AwaitLocked(job, lock, session, host)) {
        lock.unlock();
        Drop(job);
        return srDone;
      }
      job.ready_ = false;
      reports.swap(job.reports_);
      text.swap(job.text_);
      job.reports_.clear();
      job.text_.clear();
      TakeBytes(job);
      finished = job.finished_;
      outcome = job.outcome_;
      lost = job.lost_;
    }
    BudgetFreed();
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const Report& report = reports[i];
      switch (report.kind) {
        case ReportKind::kStatus:
          ShowLineStatus(session, host, report.line);
          break;
        case ReportKind::kEvent:
          host.ProcessEvents();
          ++events;
          if (session.Cancelled) {
            Drop(job);
            return srDone;
          }
          if (host.CaseSensitive() != job.caseSensitive_)
            return ScanHere(job, events, session, host);
          break;
        case ReportKind::kHit: {
          const ScanResult result =
              RecordHit(session, host, report.line,
                        std::string_view(text).substr(report.textAt, report.textLength));
          if (result != srDone) {
            Drop(job);
            return result;
          }
          break;
        }
      }
    }
    if (finished) return lost ? ScanHere(job, events, session, host) : outcome;
  }
}

}  // namespace mizutori
