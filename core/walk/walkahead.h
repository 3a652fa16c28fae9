#pragma once
// The walk ahead of the run, and the steps it hands the run.

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/pool/scanjob.h"
#include "core/pool/scanpool.h"
#include "core/run/searchhost.h"
#include "core/run/session.h"
#include "core/walk/dirlisting.h"
#include "core/walk/dirstack.h"
#include "core/walk/room.h"

namespace mizutori {

// One step of the walk, as the walk ahead meets it and the run later takes it.
struct WalkStep {
  enum class Kind {
    kDirDone,  // the directory has no more entries
    kDots,     // "." or ".."
    kEnter,    // a subdirectory, entered
    kTooDeep,  // a subdirectory one level too deep
    kSubtree,  // a subdirectory deeper than the walk ahead goes: the run walks it
    kEntry,    // any other entry: a file or one passed over
  };
  Kind kind = Kind::kDirDone;
  std::string name;
  EntryKind entry = EntryKind::kFile;
  std::shared_ptr<const OpenDir> dir;  // the directory the walk is in after the step
  std::shared_ptr<ScanJob> job;        // the file as the workers scan it ahead
  int level = 0;                       // kSubtree: the level of the directory it is in

  // The entry's name: a file handed to the workers has it in its job, so
  // that the run's thread neither copies it nor frees the copy.
  const std::string& Name() const { return job ? job->Name() : name; }
};

static_assert(kLevelsAhead + DirStack::kOpenMost + 2 <= 32);

// The walk ahead of the run: the same walk, met earlier, with every file that
// passes the filter as it reads now handed to the workers. The workers also
// list the directories ahead of it. It holds one listing per level, a few
// more listed ahead, and the steps it has made keep the directories their
// files are in open until the run has taken them.
class WalkAhead {
 public:
  // Starts at `root`, the starting directory as opened on the run's
  // thread (null: not openable), and sets `device`'s root from it; `device`,
  // `pool` and `listingsAhead` (the directories listed ahead, within the
  // room's count) outlive the walk ahead.
  // `room` bounds the descriptors it holds.
  WalkAhead(std::shared_ptr<OpenDir> root, RunInputs& inputs, RunWaiter& waiter, ScanPool& pool,
            DeviceCheck& device, ListingsAhead& listingsAhead, const AheadRoom& room);

  ~WalkAhead() { pool_.SetReleaseAhead(nullptr); }
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  // Walks on until `steps` holds enough, or the walk is over. `jobs` counts
  // the steps with a file handed to the workers, `enters` those that enter a
  // directory, which may keep it open. `mayWait`: it may wait for a listing
  // (or read one itself) when `steps` is empty. Says whether it took a step
  // or stopped at a listing still being read.
  Meanwhile Fill(std::deque<WalkStep>& steps, std::size_t& jobs, std::size_t& enters,
                 bool mayWait = true);

 private:
  struct Level {
    std::shared_ptr<DirListing> listing;
    ListedEntries entries;   // the chunk the walk is in
    std::size_t next = 0;    // the entry the walk meets next
    std::size_t looked = 0;  // entries looked at for listing ahead
    bool end = false;        // no chunk follows
  };

  // Hands the listing's next chunk to the workers; false when it stays
  // for the walk to read (the read-ahead has ended).
  bool Post(const std::shared_ptr<DirListing>& listing);
  // The subdirectory `entry` of the level, listed ahead by the workers;
  // null without room for it.
  std::shared_ptr<DirListing> ListingAhead(const ListedEntry& entry, int level);
  // The level's next chunk; the one after it is read on meanwhile.
  // `atTurn`: the run has taken every step before it.
  void TakeChunk(int level, bool atTurn);
  // From here on the walk keeps step with the run and reads nothing ahead.
  void EndAhead();
  // Hands the level's subdirectories still to come to the workers to be
  // listed, as far as the room ahead goes; a subdirectory too deep to be
  // entered is never opened.
  void ListAhead(int level);
  // One step; false, with nothing done, when it would wait for a listing
  // (or read one itself) and `mayWait` does not allow it.
  bool Step(WalkStep& step, bool mayWait);

  RunInputs& inputs_;
  RunWaiter& waiter_;
  ScanPool& pool_;
  const DeviceCheck& device_;
  ListingsAhead& listingsAhead_;  // outlives every listing
  // How far it goes ahead of the run at most: further where others take
  // the processors (see tuning::kStepsAheadBusy).
  const std::size_t stepsAhead_;
  const std::size_t filesAhead_;
  const std::size_t entersAhead_;
  bool ended_ = false;  // the read-ahead has ended
  std::array<Level, kFindStackSlots> levels_;
  int level_ = 0;
  bool over_ = false;
  std::vector<std::string> leading_;
  std::vector<std::string> trailing_;
};

}  // namespace mizutori
