#include "core/walk/walkahead.h"

#include <utility>

#include "core/scan/filefilter.h"

namespace mizutori {

WalkAhead::WalkAhead(std::shared_ptr<OpenDir> root, RunInputs& inputs, RunWaiter& waiter,
                     ScanPool& pool, DeviceCheck& device)
    : inputs_(inputs), waiter_(waiter), pool_(pool), device_(device) {
  device.SetRoot(root ? root->Fd() : -1);
  levels_[0].listing = std::make_shared<DirListing>(std::move(root), device_);
  TakeChunk(0);
}

void WalkAhead::Fill(std::deque<WalkStep>& steps, std::size_t& jobs, std::size_t& enters) {
  // Walking on in batches wakes the workers once for many files.
  if (over_ || (!steps.empty() && (steps.size() > tuning::kStepsAhead - tuning::kWalkBatch ||
                                   jobs > tuning::kFilesInFlight - tuning::kWalkBatch ||
                                   enters >= tuning::kEntersAhead)))
    return;
  // The filter edits and the case box as they read now; the run decides
  // again with what they read when each file's turn comes.
  // Copied, as a wait for a listing may let the user edit them; most
  // often they read as before, and nothing is copied.
  if (const auto& now = inputs_.FilterTexts(FilterRow::kLeading); now != leading_) leading_ = now;
  if (const auto& now = inputs_.FilterTexts(FilterRow::kTrailing); now != trailing_)
    trailing_ = now;
  const bool caseSensitive = inputs_.CaseSensitive();
  while (!over_ && steps.size() < tuning::kStepsAhead && jobs < tuning::kFilesInFlight &&
         enters < tuning::kEntersAhead) {
    // While the run has steps to take, the walk waits for no listing.
    WalkStep& step = steps.emplace_back();
    if (!Step(step, steps.size() == 1)) {
      steps.pop_back();
      break;
    }
    if (step.kind == WalkStep::Kind::kEnter) ++enters;
    if (step.kind == WalkStep::Kind::kEntry && step.entry == EntryKind::kFile) {
      if (LeadingFilterPasses(step.name, leading_) && TrailingFilterPasses(step.name, trailing_)) {
        step.job = pool_.Submit(step.dir, step.name, caseSensitive);
        ++jobs;
      }
    }
  }
  pool_.Wake();
}

void WalkAhead::Post(const std::shared_ptr<DirListing>& listing) {
  pool_.Post([listing, &pool = pool_] { listing->Read(pool); });
}

void WalkAhead::TakeChunk(int level) {
  Level& here = levels_[level];
  here.listing->Take(here.entries, here.end, pool_.Spins(), waiter_);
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
  if (level + 1 >= kFindStackSlots || !here.listing->Dir()) return;
  for (; here.looked < here.entries.size() && dirsAhead_ < tuning::kDirsAhead; ++here.looked) {
    ListedEntry& entry = here.entries[here.looked];
    if (here.looked < here.next || entry.kind != EntryKind::kDirectory || entry.dots ||
        entry.elsewhere)
      continue;
    entry.ahead = std::make_shared<DirListing>(here.listing->Dir(), entry.name, device_);
    ++dirsAhead_;
    Post(entry.ahead);
  }
}

bool WalkAhead::Step(WalkStep& step, bool mayWait) {
  Level* here = &levels_[level_];
  if (here->next == here->entries.size() && !here->end) {
    if (!mayWait && !here->listing->Ready(false)) return false;
    TakeChunk(level_);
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
      level_ + 1 < kFindStackSlots) {
    // A subdirectory not listed yet: the run takes other steps while a
    // worker lists it. Without room ahead the walk lists it itself.
    if (!entry.ahead && dirsAhead_ < tuning::kDirsAhead) {
      entry.ahead = std::make_shared<DirListing>(here->listing->Dir(), entry.name, device_);
      ++dirsAhead_;
      Post(entry.ahead);
      pool_.Wake();
    }
    if (entry.ahead && !entry.ahead->Ready(false)) return false;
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
  step.kind = WalkStep::Kind::kEnter;
  std::shared_ptr<DirListing> sub = std::move(entry.ahead);
  if (sub) {
    --dirsAhead_;
  } else {
    sub = std::make_shared<DirListing>(here->listing->Dir(), step.name, device_);
  }
  ++level_;
  levels_[level_].listing = std::move(sub);
  TakeChunk(level_);
  // Room freed: the parent's later subdirectories may be listed ahead too.
  ListAhead(level_ - 1);
  pool_.Wake();
  step.dir = levels_[level_].listing->Dir();
  return true;
}

}  // namespace mizutori
