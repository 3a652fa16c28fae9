// The hinters: once a read has waited for the disk, threads apart from the
// workers go through the files handed over and ask the system to read the
// start of each one not in memory yet. The workers then find most of their
// files read, or on their way, rather than each waiting for one read at a
// time. A hint changes nothing the workers or the run read: each file is
// opened again and read by its worker as without it.

#include <fcntl.h>
#include <pthread.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "core/pool/scanjob.h"
#include "core/pool/scanpool.h"
#include "core/run/shortage.h"
#include "core/text/textfile.h"

namespace mizutori {

void ScanPool::HintIfWanted() {
  // Relaxed, all three: guesses, which a look at the next wake makes again.
  if (hintsEnded_.load(std::memory_order_relaxed) || ReadAheadEnded()) return;
  if (hintersLeft_ != 0) {
    if (blocked_.load(std::memory_order_relaxed) == 0) return;
    const unsigned count = hintersLeft_;
    hintersLeft_ = 0;
    try {
      hints_.emplace(FilesInFlight());
    } catch (const std::bad_alloc&) {
      return;  // no hints: the workers read as without them
    }
    // Before the threads start, which publishes it to them.
    hinting_.store(true, std::memory_order_relaxed);
    StartHinters(count);
    if (hinters_.empty()) hinting_.store(false, std::memory_order_relaxed);
    return;
  }
  if (hinters_.empty()) return;
  if (hinting_.load(std::memory_order_relaxed)) {
    sawHintsStop_ = false;
    return;
  }
  // Stopped on a warm stretch: a read that waits again, past the pause,
  // has them go on.
  if (!sawHintsStop_) {
    sawHintsStop_ = true;
    hintAgainAt_ = ring_.Filled() + tuning::kHintsPause;
  }
  if (ring_.Filled() < hintAgainAt_ || blocked_.load(std::memory_order_relaxed) == 0) return;
  sawHintsStop_ = false;
  hinting_.store(true, std::memory_order_relaxed);
}

void ScanPool::Hint() {
  ::pthread_setname_np(::pthread_self(), "scan-hinter");
  unsigned warmInARow = 0;
  // Relaxed: see the destructor, which wakes the hinters after the stop.
  while (!stopping_.load(std::memory_order_relaxed)) {
    std::weak_ptr<ScanJob> placed;
    std::size_t claimed = 0;
    if (hints_->Claim(placed, claimed)) {
      const std::shared_ptr<ScanJob> job = placed.lock();
      placed.reset();
      // Past hinting: a file the run is done with, one a worker or the run
      // has begun, and every file once the hinters stopped (those left in
      // their ring are let go of). Relaxed, all: a file hinted after its
      // worker began costs the hint, nothing more.
      if (!job || !hinting_.load(std::memory_order_relaxed) ||
          job->claimed_.load(std::memory_order_relaxed) ||
          job->dropped_.load(std::memory_order_relaxed) || ReadAheadEnded())
        continue;
      const HintOutcome outcome = HintFile(*job);
      hintsLooked_.fetch_add(1, std::memory_order_relaxed);
      switch (outcome) {
        case HintOutcome::kWarm:
          if (++warmInARow >= tuning::kHintsWarmInARow) {
            hinting_.store(false, std::memory_order_relaxed);
            warmInARow = 0;
          }
          break;
        case HintOutcome::kCold:
          warmInARow = 0;
          hinted_.fetch_add(1, std::memory_order_relaxed);
          break;
        case HintOutcome::kNone:
          break;
        case HintOutcome::kShort:
        case HintOutcome::kUntold:
          // Out of descriptors or memory, the workers' own opens come
          // first; or no telling what is in memory.
          hintsEnded_.store(true, std::memory_order_relaxed);
          hinting_.store(false, std::memory_order_relaxed);
          break;
      }
      continue;
    }
    // Acquire: see AllHandedOver; every file handed over before the end is
    // seen in the ring.
    if (allHanded_.load(std::memory_order_acquire) && !hints_->HasUnclaimed()) break;
    hintSleepers_.Sleep([&] {
      // Relaxed: the stop's and the end's wakes change the word slept on.
      return !hints_->HasUnclaimed() && !stopping_.load(std::memory_order_relaxed) &&
             !allHanded_.load(std::memory_order_relaxed);
    });
  }
}

ScanPool::HintOutcome ScanPool::HintFile(const ScanJob& job) {
  // Opened as its worker opens it, so that nothing is opened that the
  // worker would not open.
  FileHandle file;
  switch (OpenTextFileAt(job.dir_->Fd(), job.name_, file)) {
    case OpenOutcome::kOpened:
      break;
    case OpenOutcome::kFailed:
      return OutOfResources(errno) ? HintOutcome::kShort : HintOutcome::kNone;
    case OpenOutcome::kNotRegular:
      return HintOutcome::kNone;
  }
  const long long size = file.SizeAtOpen();
  if (size <= 0) return HintOutcome::kNone;
  // One byte, where it is in memory already: then the file most likely is.
  char byte;
  iovec piece{&byte, 1};
  if (::preadv2(file.fd(), &piece, 1, 0, RWF_NOWAIT) >= 0) return HintOutcome::kWarm;
  // A system or file system that cannot tell: no more hints, as each would
  // cost an open whether the file is in memory or not.
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return HintOutcome::kUntold;
  if (errno != EAGAIN) return HintOutcome::kNone;
  ::readahead(file.fd(), 0,
              static_cast<std::size_t>(std::min<long long>(size, tuning::kHintBytes)));
  return HintOutcome::kCold;
}

}  // namespace mizutori
