// The walk with the files read on worker threads. The run takes the walk's
// steps in order and does for each exactly what the one-thread walk does;
// only the reading has happened elsewhere, earlier.
#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/pool/shortturns.h"
#include "core/run/messages.h"
#include "core/run/runsink.h"
#include "core/walk/entrystep.h"
#include "core/walk/listingmemory.h"
#include "core/walk/room.h"
#include "core/walk/walk.h"
#include "core/walk/walkahead.h"

namespace mizutori {
namespace {

// The run's waits for the workers serve the window and give up on a cancel;
// before a wait for a file the walk goes on ahead.
class SessionWaiter final : public RunWaiter {
 public:
  SessionWaiter(const SearchSession& session, RunWindow& window)
      : session_(session), window_(window) {}
  void KeepServed() override { window_.KeepResponsive(); }
  bool Cancelled() const override { return session_.Cancelled; }
  Meanwhile GetOn() override { return walkOn_ ? walkOn_() : Meanwhile::kNothing; }
  // What walks on ahead; empty: nothing.
  void WalkOn(std::function<Meanwhile()> walkOn) { walkOn_ = std::move(walkOn); }

 private:
  const SearchSession& session_;
  RunWindow& window_;
  std::function<Meanwhile()> walkOn_;
};

}  // namespace

void WalkWithWorkers(SearchSession& session, RunHost host, const WalkSettings& settings,
                     const PoolSettings& poolSettings) {
  JobStore jobStore;                         // outlives every job
  std::deque<WalkStep> steps;                // outlives the pool: its workers use the directories
  DeviceCheck device(settings.deviceProbe);  // outlives the pool: its listings ask it
  // Directories the run is done with, closed on a worker a few at a time
  // (see tuning::kClosedTogether).
  std::vector<std::shared_ptr<const OpenDir>> done;
  std::atomic<int> closing{0};  // batches of them handed over, not yet closed
  WalkStep last;                // the step the run took last
  std::size_t jobs = 0;
  std::size_t enters = 0;
  SessionWaiter waiter(session, host.window);
  // Opened before any worker runs, as the one-thread walk opens it.
  std::shared_ptr<OpenDir> root =
      ListDirectory(OpenDirectory(session.CurrentDir.empty() ? "/" : session.CurrentDir));
  if (!root && OutOfResources(errno)) throw ResourceShortage{};
  // The read-ahead opens hundreds of descriptors: the table that holds them
  // is grown once here, not step by step while the workers wait on it.
  GrowDescriptorTable();
  // What is read ahead holds descriptors and memory: as much as the limits
  // leave.
  const AheadRoom room = RoomFor(poolSettings.threads + poolSettings.spares + poolSettings.hinters,
                                 DescriptorsFree(), AddressSpaceFree());
  PoolSettings fitted = poolSettings;
  // Those that fit read at once first; what is left over are spares, then
  // hinters.
  fitted.threads = std::min(poolSettings.threads, room.threads);
  fitted.spares = std::min(poolSettings.spares, room.threads - fitted.threads);
  fitted.hinters = room.threads - fitted.threads - fitted.spares;
  fitted.awaitStart = room.tight;
  // Outlives the listings: what the walk lets go of, the next listing
  // takes again, on whichever worker reads it.
  ListingMemory::Keep listingMemory;
  // Outlives the pool: the listings its workers hold count there.
  ListingsAhead listingsAhead(room.dirsAhead);
  // Asked for before the workers start, which ask for the same as they
  // inherit it; for as long as they read ahead.
  std::optional<ShortTurns> turns;
  std::optional<ScanPool> pool;
  if (room.threads > 0) {
    turns.emplace();
    pool.emplace(fitted, session.SearchText, session.SearchTextUtf8, session.SearchTextEucJp,
                 jobStore);
  }
  if (!pool || !pool->Started()) {
    pool.reset();
    turns.reset();
    root.reset();
    return WalkOneThread(session, host, settings);
  }
  CurrentDirDescriptor current(session);
  EntryStep entries(session, host);
  WalkAhead ahead(std::move(root), host.inputs, waiter, *pool, device, listingsAhead, room);
  // Never waiting itself, so it never waits within a wait.
  waiter.WalkOn([&] { return ahead.Fill(steps, jobs, enters, false); });
  for (;;) {
    // The waits for the workers keep the window served; a cancel during
    // one is seen here, at the run's next event point, as it would be if
    // the run had read the file itself.
    try {
      ahead.Fill(steps, jobs, enters);
      const WalkStep& next = steps.front();
      if (next.kind == WalkStep::Kind::kEntry && next.job) pool->Await(*next.job, waiter);
    } catch (const ListingGivenUp&) {
    }
    host.window.ProcessEvents();
    if (session.Cancelled) return;
    // The step before is done with: a directory no one else holds any more
    // is left to the workers to close.
    last.job.reset();
    if (last.dir && last.dir.use_count() == 1) done.push_back(std::move(last.dir));
    last = std::move(steps.front());
    const WalkStep& step = last;
    steps.pop_front();
    if (step.job) --jobs;
    if (step.kind == WalkStep::Kind::kEnter) --enters;
    current.Set(step.dir ? step.dir->Fd() : -1);
    if (done.size() >= (pool->ReadAheadEnded() ? 1 : room.closedTogether)) {
      // Once the read-ahead has ended the run closes them itself.
      if (closing < tuning::kClosingBatches && !pool->ReadAheadEnded()) {
        ++closing;
        pool->Post([&closing, dirs = std::move(done)]() mutable {
          dirs.clear();
          --closing;
        });
      }
      done.clear();
    }
    switch (step.kind) {
      case WalkStep::Kind::kDirDone:
        if (session.CurrentDir == session.RootDir) return;
        session.CurrentDir.erase(session.CurrentDir.rfind('/'));
        continue;
      case WalkStep::Kind::kDots:
        continue;
      case WalkStep::Kind::kEnter:
        session.CurrentDir.append("/").append(step.Name());
        continue;
      case WalkStep::Kind::kTooDeep:
        session.CurrentDir.append("/").append(step.Name());
        host.window.ShowMessage(msg::kTooDeep);
        return;
      case WalkStep::Kind::kSubtree: {
        const bool goOn = WalkSubtreeHere(
            session, host, device, entries, step.dir ? step.dir->Fd() : -1, step.level, step.Name(),
            [&](ScanSink& sink) {
              return ScanCurrentFile(session, sink, settings.scan, &pool->RunBuffer());
            },
            [&](int attempt) { return pool->MakeRoomForRun(attempt); });
        if (!goOn) return;
        continue;
      }
      case WalkStep::Kind::kEntry:
        break;
    }
    const bool goOn = entries.Take(step.entry, step.Name(), [&](bool passes, ScanSink& sink) {
      if (!step.job) {
        if (!passes) return srDone;
        const bool inDir = session.CurrentDirFd >= 0;
        return pool->ScanOnRun(inDir ? session.CurrentDirFd : -1,
                               inDir ? session.FileName : session.CurrentPath, sink);
      }
      if (!passes) {
        pool->Drop(*step.job);
        return srDone;
      }
      return pool->Replay(*step.job, sink, waiter);
    });
    if (!goOn) return;
  }
}

}  // namespace mizutori
