#include "core/walk/walkahead.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/scan/filefilter.h"

namespace mizutori {

WalkAhead::WalkAhead(std::shared_ptr<OpenDir> root, RunInputs& inputs, RunWaiter& waiter,
                     ScanPool& pool, DeviceCheck& device, ListingsAhead& listingsAhead,
                     const AheadRoom& room)
    : inputs_(inputs),
      waiter_(waiter),
      pool_(pool),
      device_(device),
      listingsAhead_(listingsAhead),
      stepsAhead_(pool.Quiet() ? tuning::kStepsAhead : tuning::kStepsAheadBusy),
      filesAhead_(pool.FilesInFlight()),
      entersAhead_(std::min(room.entersAhead,
                            pool.Quiet() ? tuning::kEntersAhead : tuning::kEntersAheadBusy)) {
  pool.SetReleaseAhead([this] {
    if (!ended_) EndAhead();
  });
  device.SetRoot(root ? root->Fd() : -1);
  levels_[0].listing = std::make_shared<DirListing>(std::move(root), device_, listingsAhead_);
  TakeChunk(0, true);
}

Meanwhile WalkAhead::Fill(std::deque<WalkStep>& steps, std::size_t& jobs, std::size_t& enters,
                          bool mayWait) {
  if (!ended_ && pool_.ReadAheadEnded()) EndAhead();
  // Once the read-ahead has ended the walk keeps step with the run, as the
  // one-thread walk does: one step, when the run has taken the last.
  const std::size_t stepsMost = ended_ ? 1 : stepsAhead_;
  // Nor does it step ahead while the run waits: the next step waits for
  // the file before it to be done, as in the one-thread walk.
  if (over_ || (ended_ && (!steps.empty() || !mayWait))) return Meanwhile::kNothing;
  // Walking on in batches wakes the workers once for many files.
  constexpr std::size_t kBatch = tuning::kWalkBatch;
  if (!steps.empty() &&
      (steps.size() + kBatch > stepsMost || jobs + kBatch > filesAhead_ || enters >= entersAhead_))
    return Meanwhile::kNothing;
  // The filter edits and the case box as they read now; the run decides
  // again with what they read when each file's turn comes.
  // Copied, as a wait for a listing may let the user edit them; most
  // often they read as before, and nothing is copied.
  if (const auto& now = inputs_.FilterTexts(FilterRow::kLeading); now != leading_) leading_ = now;
  if (const auto& now = inputs_.FilterTexts(FilterRow::kTrailing); now != trailing_)
    trailing_ = now;
  const bool caseSensitive = inputs_.CaseSensitive();
  Meanwhile done = Meanwhile::kNothing;
  while (!over_ && steps.size() < stepsMost && jobs < filesAhead_ && enters < entersAhead_) {
    // While the run has steps to take, the walk waits for no listing.
    WalkStep& step = steps.emplace_back();
    if (!Step(step, mayWait && steps.size() == 1)) {
      steps.pop_back();
      if (done == Meanwhile::kNothing) done = Meanwhile::kSoon;
      break;
    }
    done = Meanwhile::kSome;
    if (step.kind == WalkStep::Kind::kEnter) ++enters;
    if (!ended_ && step.kind == WalkStep::Kind::kEntry && step.entry == EntryKind::kFile &&
        LeadingFilterPasses(step.name, leading_) && TrailingFilterPasses(step.name, trailing_)) {
      try {
        step.job = pool_.Submit(step.dir, std::move(step.name), caseSensitive);
        ++jobs;
      } catch (const std::bad_alloc&) {
        pool_.EndReadAhead();
        EndAhead();
      }
    }
  }
  pool_.Wake();
  if (over_) pool_.AllHandedOver();
  return done;
}

void WalkAhead::EndAhead() {
  ended_ = true;
  // The subdirectories listed ahead give their descriptors back; each is
  // opened and listed again when the walk enters it.
  for (int level = 0; level <= level_; ++level) {
    Level& here = levels_[level];
    for (std::size_t i = here.next; i < here.entries.size(); ++i) here.entries[i].ahead.reset();
  }
}

bool WalkAhead::Post(const std::shared_ptr<DirListing>& listing) {
  if (ended_ || pool_.ReadAheadEnded()) return false;
  try {
    // The task does not keep the listing: one the walk has let go of
    // meanwhile (read at its turn and done with, or given back when the
    // read-ahead ended) closes its directory then, not once a worker comes
    // to the task.
    pool_.Post([weak = std::weak_ptr<DirListing>(listing), &pool = pool_] {
      if (const std::shared_ptr<DirListing> wanted = weak.lock()) wanted->Read(pool);
    });
    return true;
  } catch (const std::bad_alloc&) {
    pool_.EndReadAhead();
    return false;
  }
}

std::shared_ptr<DirListing> WalkAhead::ListingAhead(const ListedEntry& entry, int level) {
  if (ended_ || !listingsAhead_.Take()) return nullptr;
  try {
    auto listing = std::make_shared<DirListing>(levels_[level].listing->Dir(), entry.name, device_,
                                                listingsAhead_, level + 1, true);
    if (!Post(listing)) return nullptr;
    return listing;
  } catch (const std::bad_alloc&) {
    pool_.EndReadAhead();
    return nullptr;
  }
}

void WalkAhead::TakeChunk(int level, bool atTurn) {
  Level& here = levels_[level];
  const auto makeRoom = [this](int attempt) { return pool_.MakeRoomForRun(attempt); };
  if (!here.listing->Take(here.entries, here.end, pool_.LooksBeforeSleeping(), waiter_, atTurn,
                          makeRoom))
    pool_.EndReadAhead();
  // Once the read-ahead has ended a subdirectory a worker listed ahead of
  // it gives its descriptor back, and is opened again at its turn.
  if (ended_)
    for (ListedEntry& entry : here.entries) entry.ahead.reset();
  here.next = 0;
  here.looked = 0;
  if (!here.end) {
    here.listing->Queue();
    Post(here.listing);
  }
  ListAhead(level);
  pool_.Wake();
}

void WalkAhead::ListAhead(int level) {
  Level& here = levels_[level];
  if (level + 1 >= kLevelsAhead || !here.listing->Dir()) return;
  for (; here.looked < here.entries.size() && !listingsAhead_.Full() && !ended_; ++here.looked) {
    ListedEntry& entry = here.entries[here.looked];
    if (here.looked < here.next || entry.kind != EntryKind::kDirectory || entry.dots ||
        entry.elsewhere || entry.ahead)
      continue;
    entry.ahead = ListingAhead(entry, level);
  }
}

bool WalkAhead::Step(WalkStep& step, bool mayWait) {
  Level* here = &levels_[level_];
  if (here->next == here->entries.size() && !here->end) {
    if (!mayWait && !here->listing->Ready(false)) return false;
    TakeChunk(level_, mayWait);
  }
  if (here->next == here->entries.size()) {
    step.kind = WalkStep::Kind::kDirDone;
    if (level_ == 0) {
      over_ = true;
      return true;
    }
    *here = Level{};
    --level_;
    step.dir = levels_[level_].listing->Dir();
    return true;
  }
  ListedEntry& entry = here->entries[here->next];
  if (!mayWait && entry.kind == EntryKind::kDirectory && !entry.dots && !entry.elsewhere &&
      level_ + 1 < kLevelsAhead) {
    // A subdirectory not listed yet: the run takes other steps while a
    // worker lists it. Without room ahead the walk lists it itself; so it
    // does on a busy machine one that no worker has begun, as a worker
    // woken for it waits for a processor too (measured with 14 of 15
    // processors busy, where the walk stopped at 3 of 4 directories: x0.79
    // of the time on /usr/share, x0.91 on /usr/include, x0.79 on the
    // generated tree).
    if (!entry.ahead && (entry.ahead = ListingAhead(entry, level_))) pool_.Wake();
    if (entry.ahead && !entry.ahead->Ready(!pool_.Quiet())) return false;
  }
  ++here->next;
  step.name = std::move(entry.name);
  step.dir = here->listing->Dir();
  step.entry = entry.kind;
  if (step.entry != EntryKind::kDirectory) {
    step.kind = WalkStep::Kind::kEntry;
    return true;
  }
  if (entry.dots) {
    step.kind = WalkStep::Kind::kDots;
    return true;
  }
  if (entry.elsewhere) {
    step.kind = WalkStep::Kind::kEntry;
    step.entry = EntryKind::kPassOver;
    return true;
  }
  if (level_ + 1 >= kFindStackSlots) {
    step.kind = WalkStep::Kind::kTooDeep;
    over_ = true;
    return true;
  }
  if (level_ + 1 >= kLevelsAhead) {
    step.kind = WalkStep::Kind::kSubtree;
    step.level = level_;
    return true;
  }
  step.kind = WalkStep::Kind::kEnter;
  std::shared_ptr<DirListing> sub = std::move(entry.ahead);
  if (sub) {
    sub->Entered();
  } else {
    sub = std::make_shared<DirListing>(here->listing->Dir(), step.name, device_, listingsAhead_,
                                       level_ + 1, false);
  }
  ++level_;
  levels_[level_].listing = std::move(sub);
  TakeChunk(level_, mayWait);
  // Room freed: the parent's later subdirectories may be listed ahead too.
  ListAhead(level_ - 1);
  pool_.Wake();
  step.dir = levels_[level_].listing->Dir();
  return true;
}

}  // namespace mizutori
