#include "core/pool/recorder.h"

#include <cstdint>
#include <mutex>

namespace mizutori {

bool ScanPool::Recorder::EventPoint() {
  pool_.Probe(job_.name_, blocks_++);
  reports_.push_back({pool::ReportKind::kEvent, 0, 0, 0});
  // Relaxed: a hint for handing the record over early, which happens under
  // the job's lock either way; the wait below reads it with seq_cst.
  const bool head = job_.head_.load(std::memory_order_relaxed);
  if (head || pool::BytesOf(reports_.size(), text_.size()) >= tuning::kPublishBytes) Publish(false);
  // Past the budget a file waits for the run, unless it is the one the run
  // is taking, which waits only when it is that far ahead on its own. The
  // loads are seq_cst, as is the count of waiters: they pair with the run's
  // seq_cst change of the budget (or of the head, or the drop) and its look
  // at the waiters in BudgetFreed, so that either the run sees this worker
  // waiting, or this worker sees the room.
  const auto mayRead = [&] {
    if (!pool_.MayGoOn(job_)) return true;
    if (job_.head_.load(std::memory_order_seq_cst))
      return job_.bytes_.load(std::memory_order_seq_cst) <= tuning::kHeadBudget;
    return pool_.pendingBytes_.load(std::memory_order_seq_cst) <= tuning::kPendingBudget;
  };
  if (!mayRead()) {
    std::unique_lock lock(pool_.mutex_);
    // seq_cst: see mayRead.
    pool_.budgetWaiters_.fetch_add(1, std::memory_order_seq_cst);
    pool_.budgetCv_.wait(lock, mayRead);
    // Relaxed: a count left stale only costs BudgetFreed a needless wake.
    pool_.budgetWaiters_.fetch_sub(1, std::memory_order_relaxed);
  }
  return pool_.MayGoOn(job_);
}

ScanResult ScanPool::Recorder::Hit(unsigned line, std::string_view text) {
  reports_.push_back({pool::ReportKind::kHit, static_cast<std::uint16_t>(text.size()),
                      static_cast<std::uint32_t>(text_.size()), line});
  text_.append(text);
  // A run ends at its 4001st hit at the latest, so no file needs more.
  return ++hits_ > kMaxHits ? srTooManyHits : srDone;
}

void ScanPool::Recorder::Publish(bool finished, ScanResult result) {
  {
    std::lock_guard lock(job_.mutex_);
    // Relaxed: dropped_ is set under this lock too.
    if (!job_.dropped_.load(std::memory_order_relaxed) && !reports_.empty()) {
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
      // Relaxed: written only under the job's lock (here and by the run's
      // TakeBytes), so the load and the store are one change.
      const std::size_t now = job_.bytes_.load(std::memory_order_relaxed) + bytes;
      job_.bytes_.store(now, std::memory_order_relaxed);
      if (now > tuning::kUncounted) {
        // Relaxed: a growth of the budget wakes nobody; the seq_cst that
        // matters is where it shrinks (TakeBytes) and where it is read.
        pool_.pendingBytes_.fetch_add(now - job_.counted_, std::memory_order_relaxed);
        job_.counted_ = now;
      }
    }
    if (finished) {
      job_.finished_ = true;
      job_.outcome_ = result;
    }
    // Relaxed: the run looks at it without the lock only to know when to
    // take the lock, under which it reads the record.
    job_.ready_.store(true, std::memory_order_relaxed);
  }
  pool_.Grown(job_);
  reports_.clear();
  text_.clear();
}

}  // namespace mizutori
