// The run's side of the pool: waiting for a file's record and replaying it
// into the run's own sink, in the order of the one-thread scan, and the
// run's own opens.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

#include "core/pool/scanjob.h"
#include "core/pool/scanpool.h"
#include "core/run/shortage.h"

namespace mizutori {
namespace {

// Scans the file again on the run's thread: the first `passed` event points
// (and the reports before them) were already acted on from the record, under
// the case the record was made with, so they pass without effect; from
// there on every report goes to the run as in the one-thread scan.
class CatchUpSink : public ScanSink {
 public:
  CatchUpSink(ScanSink& run, unsigned passed, bool recordedCase)
      : run_(run), passed_(passed), recordedCase_(recordedCase) {}

  void Status(unsigned line) override {
    if (events_ >= passed_) run_.Status(line);
  }
  bool EventPoint() override {
    if (++events_ <= passed_) return true;
    return run_.EventPoint();
  }
  bool CaseSensitive() override { return events_ < passed_ ? recordedCase_ : run_.CaseSensitive(); }
  ScanResult Hit(unsigned line, std::string_view text) override {
    if (events_ < passed_) return srDone;
    return run_.Hit(line, text);
  }

 private:
  ScanSink& run_;
  unsigned passed_;
  bool recordedCase_;
  unsigned events_ = 0;
};

}  // namespace

ScanResult ScanPool::ScanHere(ScanJob& job, unsigned passed, ScanSink& run) {
  Drop(job);
  FileHandle file;
  OpenOutcome opened = OpenOutcome::kFailed;
  int error = 0;
  for (int attempt = 0; opened == OpenOutcome::kFailed; ++attempt) {
    opened = OpenTextFileAt(job.dir_->Fd(), job.name_, file);
    if (opened != OpenOutcome::kFailed) break;
    error = errno;
    if (!MakeRoomForRun(attempt)) break;
  }
  RefillReserve();
  // With everything held ahead given back the run still has no room: it
  // cannot go on, whatever the file.
  if (opened == OpenOutcome::kFailed && OutOfResources(error)) return srAddFailed;
  if (opened != OpenOutcome::kOpened) return srReadError;
  CatchUpSink sink(run, passed, job.caseSensitive_);
  return ScanBlocks(file, Forms(), sink, settings_, &runBuffer_);
}

void ScanPool::MakeHead(ScanJob& job) {
  // Relaxed: only the run writes it.
  if (job.head_.load(std::memory_order_relaxed)) return;
  // seq_cst: its worker's wait for room looks at it (see BudgetFreed).
  job.head_.store(true, std::memory_order_seq_cst);
  // Its worker may be waiting for room in the budget.
  BudgetFreed();
}

bool ScanPool::Claim(ScanJob& job) {
  // Relaxed: only who is first matters (see Work).
  if (!job.runReads_ && !job.claimed_.exchange(true, std::memory_order_relaxed))
    job.runReads_ = true;
  return job.runReads_;
}

bool ScanPool::Await(ScanJob& job, RunWaiter& waiter) {
  // A file no worker has begun yet is read by the run itself when its turn
  // comes, unless a worker begins it meanwhile: waking a worker for it and
  // waiting costs more than the reading.
  // Relaxed: a worker that claims it meanwhile is found by Claim.
  if (!job.claimed_.load(std::memory_order_relaxed)) return true;
  // Most often the record is there already: then nothing more is asked of
  // the lines its worker wrote until the run takes it. Relaxed: a look; the
  // record is read under the job's lock.
  if (job.ready_.load(std::memory_order_relaxed)) return true;
  MakeHead(job);
  // A worker is usually about to deliver: looking for a moment costs less
  // than being put to sleep and woken again.
  // Relaxed: a look; the record is read under the job's lock.
  if (LooksBeforeSleeping()) SpinUntil([&] { return job.ready_.load(std::memory_order_relaxed); });
  std::unique_lock lock(job.mutex_);
  return AwaitLocked(job, lock, waiter, true);
}

bool ScanPool::AwaitLocked(ScanJob& job, std::unique_lock<std::mutex>& lock, RunWaiter& waiter,
                           bool mayTakeOver) {
  const auto ready = [&] { return !job.reports_.empty() || job.finished_; };
  if (ready()) return true;
  // While a worker is at the file the run gets on with what it can, the
  // walk ahead above all, so that the other workers have files to claim
  // however long this one takes. A walk that waits for a listing is tried
  // again in a moment.
  auto served = std::chrono::steady_clock::now();
  const auto takeOverAt = served + tuning::kTakeOver;
  for (Meanwhile done = Meanwhile::kSome; !ready();) {
    // On a cancel, reports that came in meanwhile stay unreplayed: the file
    // ends at the event point the run passed last, as a cancel there would
    // end it.
    if (waiter.Cancelled()) return false;
    if (done != Meanwhile::kNothing) {
      lock.unlock();
      do {
        done = waiter.GetOn();
        // Relaxed: as in Await.
      } while (done == Meanwhile::kSome && !job.ready_.load(std::memory_order_relaxed));
      lock.lock();
      if (ready()) break;
    }
    StartSparesIfWanted();
    // Where a wait for the disk is under way the worker may well be in it,
    // and the run's read would wait for the same bytes.
    // Relaxed, here and below: a guess; a wait that began unseen costs the
    // run a read of bytes the worker is reading too, never a result.
    const bool takeOver = mayTakeOver && blocked_.load(std::memory_order_relaxed) == 0;
    const auto slice =
        done == Meanwhile::kSoon || takeOver
            ? std::min<std::chrono::microseconds>(tuning::kLookAgain, tuning::kTakeOver)
            : tuning::kWaitSlice;
    {
      // The count before the look at the record, under the lock: a growth
      // after the look changes it, and the sleep ends at once. seq_cst, the
      // count and the flag: they pair with the worker's (see Grown), so
      // that either this sleep sees the count changed or the worker sees
      // the flag and wakes it.
      const std::uint32_t seen = job.grown_.load(std::memory_order_seq_cst);
      job.runWaits_.store(true, std::memory_order_seq_cst);
      lock.unlock();
      FutexWaitFor(job.grown_, seen, slice);
      // Relaxed: a flag left set only costs a worker a needless wake.
      job.runWaits_.store(false, std::memory_order_relaxed);
      lock.lock();
      if (ready()) break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (takeOver && now >= takeOverAt && blocked_.load(std::memory_order_relaxed) == 0 &&
        // Relaxed: a guess of the cost, see Scan.
        job.openedSize_.load(std::memory_order_relaxed) <= tuning::kTakeOverMost) {
      job.runTakesOver_ = true;
      return true;
    }
    if (now - served >= tuning::kWaitSlice) {
      lock.unlock();
      waiter.KeepServed();
      lock.lock();
      served = now;
    }
  }
  return true;
}

ScanResult ScanPool::Replay(ScanJob& job, ScanSink& run, RunWaiter& waiter) {
  // Relaxed: as in Await; a worker that has begun it is found by Claim.
  if (!job.ready_.load(std::memory_order_relaxed) && Claim(job))
    return ScanOnRun(job.dir_->Fd(), job.name_, run);
  pool::ReportList reports;
  std::string text;
  unsigned events = 0;
  bool taken = false;  // anything of the record
  for (;;) {
    // Nothing of the record taken: the run reads the file as it would
    // alone, an open that fails included.
    if (job.runTakesOver_) {
      Drop(job);
      return ScanOnRun(job.dir_->Fd(), job.name_, run);
    }
    bool finished = false;
    bool lost = false;
    bool givenBack = false;
    ScanResult outcome = srDone;
    // Made the head before the run waits for more of its record (a file
    // complete when the run comes to it never is). Relaxed: as in Await.
    if (!job.ready_.load(std::memory_order_relaxed)) MakeHead(job);
    if (LooksBeforeSleeping())
      SpinUntil([&] { return job.ready_.load(std::memory_order_relaxed); });
    {
      std::unique_lock lock(job.mutex_);
      // Every record handed over but the last ends at an event point the
      // run has just passed: a cancel during the wait ends the file as if
      // given there.
      if (!AwaitLocked(job, lock, waiter, !taken)) {
        lock.unlock();
        Drop(job);
        return srDone;
      }
      if (job.runTakesOver_) continue;
      // Relaxed: set and cleared under the job's lock.
      job.ready_.store(false, std::memory_order_relaxed);
      job.reports_.MoveTo(reports);
      taken = taken || !reports.empty();
      text.swap(job.text_);
      job.reports_.clear();
      job.text_.clear();
      TakeBytes(job);
      finished = job.finished_;
      outcome = job.outcome_;
      lost = job.lost_;
      givenBack = job.givenBack_;
    }
    BudgetFreed();
    // The worker could not open it: the run does, as it would have alone.
    if (givenBack) return ScanOnRun(job.dir_->Fd(), job.name_, run);
    for (std::size_t i = 0; i < reports.size(); ++i) {
      const pool::Report& report = reports[i];
      switch (report.kind) {
        case pool::ReportKind::kStatus:
          run.Status(report.line);
          break;
        case pool::ReportKind::kEvent:
          ++events;
          if (!run.EventPoint()) {
            Drop(job);
            return srDone;
          }
          if (run.CaseSensitive() != job.caseSensitive_) return ScanHere(job, events, run);
          break;
        case pool::ReportKind::kHit: {
          const ScanResult result =
              run.Hit(report.line, std::string_view(text).substr(report.textAt, report.textLength));
          if (result != srDone) {
            Drop(job);
            return result;
          }
          break;
        }
      }
    }
    if (finished) return lost ? ScanHere(job, events, run) : outcome;
  }
}

bool ScanPool::UseReserve() {
  for (int& fd : reserve_) {
    if (fd < 0) continue;
    ::close(fd);
    fd = -1;
    return true;
  }
  return false;
}

void ScanPool::RefillReserve() {
  for (int& fd : reserve_)
    if (fd < 0) fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool ScanPool::MakeRoomForRun(int attempt) {
  const int error = errno;
  const bool descriptors = error == EMFILE || error == ENFILE;
  if (!descriptors && error != ENOMEM) return false;
  if (attempt == 0 && descriptors && UseReserve()) return true;
  // Out of descriptors (and of the reserve) or of memory: nothing more is
  // read ahead, what is held ahead is given back, and the workers' opens
  // under way end before the run tries again.
  // seq_cst: see EndReadAhead.
  const auto busy = [this] { return busy_.load(std::memory_order_seq_cst) != 0; };
  if (attempt <= 1) {
    EndReadAhead();
    if (releaseAhead_) releaseAhead_();
    for (int look = 0; busy() && look < 1000; ++look) ::usleep(100);
    return true;
  }
  // A worker still at a file holds it until its block is done (on a busy
  // machine, until the system lets it run again): while any is at work the
  // run tries again as they finish, a few seconds at most, as one waiting
  // for the run itself (for room in the budget) holds its file till then.
  constexpr int kAgainMost = 300;  // of 10 ms
  if (attempt > 1 + kAgainMost || !busy()) return false;
  for (int look = 0; busy() && look < 100; ++look) ::usleep(100);
  return true;
}

ScanResult ScanPool::ScanOnRun(int dirFd, const std::string& name, ScanSink& run) {
  ScanResult result = srOpenError;
  int error = 0;
  // Nothing is reported before an open error, so the scan may begin again.
  for (int attempt = 0; result == srOpenError; ++attempt) {
    result = ScanFile(dirFd, name, Forms(), run, settings_, &runBuffer_);
    if (result != srOpenError) break;
    error = errno;
    if (!MakeRoomForRun(attempt)) break;
  }
  RefillReserve();
  if (result == srOpenError && OutOfResources(error)) return srAddFailed;
  return result;
}

}  // namespace mizutori
