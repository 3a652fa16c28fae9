#pragma once
// The walk ahead of the run, and the steps it hands the run.

#include <array>
#include <atomic>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/pool/scanpool.h"
#include "core/run/searchhost.h"
#include "core/run/session.h"
#include "core/walk/dirlisting.h"
#include "core/walk/room.h"

namespace mizutori {

// One step of the walk, as the walk ahead meets it and the run later takes it.
struct WalkStep {
  enum class Kind {
    kDirDone,  // the directory has no more entries
    kDots,     // "." or ".."
    kEnter,    // a subdirectory, entered
    kTooDeep,  // a subdirectory one level too deep
    kEntry,    // any other entry: a file or one passed over
  };
  Kind kind = Kind::kDirDone;
  std::string name;
  EntryKind entry = EntryKind::kFile;
  std::shared_ptr<const OpenDir> dir;  // the directory the walk is in after the step
  std::shared_ptr<ScanJob> job;        // the file as the workers scan it ahead
};

// The walk ahead of the run: the same walk, met earlier, with every file that
// passes the filter as it reads now handed to the workers. The workers also
// list the directories ahead of it. It holds one listing per level, a few
// more listed ahead, and the steps it has made keep the directories their
// files are in open until the run has taken them.
//
// Whoever finds no one else walking walks on: the run between its steps
// and while it waits, and a worker that has no file to claim. Only the run
// walks at its turn (when it has taken every step made), where a walk may
// wait for a listing, and only the run reads what the window's edits say.
class WalkAhead final : public IdleWork {
 public:
  // Starts at `root`, the starting directory as opened on the run's
  // thread (null: not openable), and sets `device`'s root from it; `device`
  // and `pool` outlive the walk ahead.
  // `room` bounds the descriptors it holds.
  WalkAhead(std::shared_ptr<OpenDir> root, RunInputs& inputs, RunWaiter& waiter, ScanPool& pool,
            DeviceCheck& device, const AheadRoom& room);

  // Waits until no worker walks.
  ~WalkAhead() override;
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  // The run: walks on until enough steps are made, or the walk is over,
  // unless someone else is walking; then moves the steps made to the end
  // of `steps`. `mayWait`: at its turn (`steps` empty and every step made
  // taken) the walk may wait for a listing or read one itself, and waits
  // for whoever walks. Says whether it took a step, or stopped where a
  // listing or another walker is still at work.
  Meanwhile Fill(std::list<WalkStep>& steps, bool mayWait = true);
  // The run has taken `step`, the first it has not taken yet.
  void Taken(const WalkStep& step);
  // The run: hands `task` to a worker unless someone else is walking just
  // now; false then, with `task` left as it was.
  bool TryPost(std::function<void()>& task);
  // A worker: walks on if no one else is and the read-ahead goes on.
  bool Run() noexcept override;

 private:
  struct Level {
    std::shared_ptr<DirListing> listing;
    std::vector<ListedEntry> entries;  // the chunk the walk is in
    std::size_t next = 0;              // the entry the walk meets next
    std::size_t looked = 0;            // entries looked at for listing ahead
    bool end = false;                  // no chunk follows
  };

  // With the walk held: walks on as far as the bounds let it, handing the
  // steps made over in batches. `atTurn`: the first step may wait.
  Meanwhile Walk(bool atTurn);
  // Hands the steps made and not yet handed over to the run.
  void HandOver(std::list<WalkStep>& made);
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
  // (or read one itself) and `mayWait` does not allow it. Where memory runs
  // out, nothing is done either.
  bool Step(WalkStep& step, bool mayWait);

  RunInputs& inputs_;
  RunWaiter& waiter_;
  ScanPool& pool_;
  const DeviceCheck& device_;
  const AheadRoom room_;

  // Held by whoever walks; everything below it is theirs.
  std::mutex walking_;
  bool runWalks_ = false;  // the run's: it holds walking_
  bool ended_ = false;     // the read-ahead has ended
  std::array<Level, kFindStackSlots> levels_;
  int level_ = 0;
  bool over_ = false;
  std::size_t dirsAhead_ = 0;
  // The filter edits and the case box as the run last read them.
  std::vector<std::string> leading_;
  std::vector<std::string> trailing_;
  bool caseSensitive_ = false;

  std::mutex madeLock_;
  std::list<WalkStep> made_;  // handed over, not yet moved to the run's steps
  // Steps made, those with a file handed to the workers, and those that
  // enter a directory (which may keep it open), not yet taken by the run.
  std::atomic<std::size_t> pending_{0};
  std::atomic<std::size_t> jobs_{0};
  std::atomic<std::size_t> enters_{0};
};

}  // namespace mizutori
