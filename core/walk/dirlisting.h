#pragma once
// A directory listed ahead of the walk, a bounded chunk of entries at a
// time, in the order the system delivers them. Each chunk is read by a
// worker or, when none has begun it by the time the walk wants it, by the
// walk itself, so that the walk never waits for a worker that is busy with
// a file. While the walk goes through one chunk the next is read. A worker
// that reads a chunk has the subdirectories in it listed ahead next, in the
// walk's order, so that the listings ahead keep before a walk that goes
// down rather than along.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/pool/scanpool.h"
#include "core/pool/tuning.h"
#include "core/pool/waits.h"
#include "core/walk/device.h"
#include "core/walk/entrystep.h"
#include "core/walk/listingmemory.h"

namespace mizutori {

class DirListing;

// One directory entry as its listing met it, already classified.
struct ListedEntry {
  std::string name;
  EntryKind kind = EntryKind::kFile;
  bool dots = false;                  // "." or ".."
  bool elsewhere = false;             // a directory on another file system
  std::shared_ptr<DirListing> ahead;  // the subdirectory, being listed ahead
};

// A chunk of entries, on the memory the listings share.
using ListedEntries = std::vector<ListedEntry, ListingAllocator<ListedEntry>>;

// The walk gave up waiting for a listing: the run was cancelled.
struct ListingGivenUp {};

// Levels the walk ahead holds open at most, one descriptor each; a
// subdirectory below them is walked by the run itself, with a handful of
// descriptors at any depth. Few trees are deeper, and these fit, with what
// the run and the window system need, in what the read-ahead leaves them
// (tuning::kDescriptorsKept).
inline constexpr int kLevelsAhead = 16;

// The directories listed ahead of the walk and not entered yet, by the walk
// or by the workers: each holds a descriptor once listed, and a chunk of
// entries. Any thread.
class ListingsAhead {
 public:
  // What one not read yet may come to hold: a chunk of entries (their names
  // apart, where longer than a string holds in place), and the buffer of a
  // directory not listed to its end.
  static constexpr std::size_t kUnread =
      tuning::kListingChunk * sizeof(ListedEntry) + tuning::kListingBuffer;
  // At most `most` of them, holding `bytes` of memory in all; those not read
  // yet count as if they held kUnread.
  explicit ListingsAhead(std::size_t most, std::size_t bytes = tuning::kListingBytesAhead)
      : most_(most), bytesMost_(bytes) {}
  ListingsAhead(const ListingsAhead&) = delete;
  ListingsAhead& operator=(const ListingsAhead&) = delete;
  // A place for one more, holding kUnread; false when every place is taken,
  // or the memory.
  bool Take() {
    // Relaxed, all: counts; what each listing holds goes by its own state.
    if (count_.fetch_add(1, std::memory_order_relaxed) < most_) {
      if (bytes_.fetch_add(kUnread, std::memory_order_relaxed) + kUnread <= bytesMost_) return true;
      bytes_.fetch_sub(kUnread, std::memory_order_relaxed);
    }
    count_.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  void Give() { count_.fetch_sub(1, std::memory_order_relaxed); }
  bool Full() const {
    return count_.load(std::memory_order_relaxed) >= most_ ||
           bytes_.load(std::memory_order_relaxed) + kUnread > bytesMost_;
  }
  // A listing ahead holds `bytes` more, or gives them back.
  void Hold(std::size_t bytes) { bytes_.fetch_add(bytes, std::memory_order_relaxed); }
  void Release(std::size_t bytes) { bytes_.fetch_sub(bytes, std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> count_{0};
  std::atomic<std::size_t> bytes_{0};
  const std::size_t most_;
  const std::size_t bytesMost_;
};

// The directory open for listing; null when it cannot be opened or listed.
std::shared_ptr<OpenDir> ListDirectory(FileHandle dir);

class DirListing {
 public:
  // The starting directory, already open (or not openable: `dir` null).
  // `device` and `ahead` outlive the listing's reading; the workers list
  // ahead the subdirectories of what they read within `ahead`.
  DirListing(std::shared_ptr<OpenDir> dir, const DeviceCheck& device, ListingsAhead& ahead)
      : opened_(true), dir_(std::move(dir)), device_(device), ahead_(ahead) {}
  // The subdirectory `name` of `parent`, at `level` below the starting
  // directory, opened by its first chunk's reader. `counted`: it holds a
  // place of `ahead`'s (taken), given back once it is entered or let go.
  DirListing(std::shared_ptr<const OpenDir> parent, std::string name, const DeviceCheck& device,
             ListingsAhead& ahead, int level, bool counted)
      : parent_(std::move(parent)),
        name_(std::move(name)),
        device_(device),
        ahead_(ahead),
        level_(level),
        counted_(counted),
        entered_(!counted),
        held_(counted ? ListingsAhead::kUnread : 0) {}
  ~DirListing() {
    if (counted_) ahead_.Give();
    ahead_.Release(held_);
  }
  DirListing(const DirListing&) = delete;
  DirListing& operator=(const DirListing&) = delete;
  // The walk enters the directory: it is a level of the walk's now, no
  // longer ahead of it.
  void Entered() {
    if (counted_) ahead_.Give();
    counted_ = false;
    // Under the lock of its reading, so that a worker that reads its chunk
    // meanwhile either holds nothing or has its hold given back here.
    std::lock_guard lock(mutex_);
    entered_ = true;
    ahead_.Release(held_);
    held_ = 0;
  }

  // A worker: reads the next chunk unless someone else has begun it. Where
  // memory or descriptors run out the chunk is left (as far as it was read)
  // to the walk, and the read-ahead ends.
  void Read(ScanPool& pool) noexcept;
  // Whether the next chunk may be taken without waiting: it is read, or no
  // one has begun it (the walk then reads it itself).
  bool Ready(bool mayRead) const {
    const int now = state_.load();
    return now == kReady || (mayRead && now == kQueued);
  }
  // The walk: the next chunk, read here or waited for. `atTurn`: the run
  // has taken every step before the chunk's first, and reads it as the
  // one-thread walk would, whatever it meets. Otherwise a chunk that ran
  // out of descriptors ahead of the run is not read on (false, with what
  // was read): it stays queued, for the walk to take again at its turn.
  // An allocation failure here reaches the walk as if it had read the
  // chunk itself. While it waits the window is served; a cancel meanwhile
  // gives up the wait with ListingGivenUp.
  // At its turn, a directory that cannot be opened for want of descriptors
  // is opened again as long as `makeRoom(attempt)` makes room for it.
  bool Take(ListedEntries& entries, bool& end, bool spin, RunWaiter& waiter, bool atTurn,
            const std::function<bool(int)>& makeRoom);
  // The walk: the chunk after the one taken is wanted.
  void Queue() { state_ = kQueued; }
  // The directory once its first chunk is taken; null when it cannot be
  // opened or listed.
  const std::shared_ptr<OpenDir>& Dir() const { return dir_; }

 private:
  enum State { kQueued, kReading, kReady };

  // A worker, the chunk just read: its first subdirectories are listed
  // ahead as far as there is room, each before any task waiting, so that
  // the workers list ahead in the walk's own order.
  void ListSubdirectoriesAhead(ScanPool& pool) noexcept;
  // A worker, the chunk just read, under mutex_: what it holds counts in
  // the memory of the listings ahead until the walk enters the directory.
  void HoldAhead() noexcept;
  // Reads on until the chunk is full or the directory ends; throws
  // std::bad_alloc with what was read kept and the unkept entry unread.
  void ReadChunk(bool atTurn, const std::function<bool(int)>& makeRoom = {});

  // The hand-over: whoever moves the state from kQueued to kReading reads
  // the chunk, and its store of kReady (seq_cst, as every access here)
  // publishes the chunk to the walk that then loads kReady.
  std::atomic<int> state_{kQueued};
  std::mutex mutex_;  // the walk's wait for a chunk being read
  std::condition_variable read_;
  bool opened_ = false;
  std::shared_ptr<const OpenDir> parent_;
  std::string name_;
  std::shared_ptr<OpenDir> dir_;
  const DeviceCheck& device_;
  ListingsAhead& ahead_;
  const int level_ = 0;
  bool counted_ = false;  // holds a place of ahead_'s
  // Entered by the walk, and the bytes counted in ahead_'s memory until
  // then (kUnread until its first chunk is read); both under mutex_.
  bool entered_ = false;
  std::size_t held_ = 0;
  ListedEntries chunk_;
  bool end_ = false;
  bool deferred_ = false;   // the chunk is not read to its end: the walk reads on
  unsigned readAhead_ = 0;  // chunks read by workers
  // The entries the system gave and the next of them not yet listed.
  struct GiveBuffer {
    void operator()(char* buffer) const noexcept {
      ListingMemory::Give(buffer, tuning::kListingBuffer);
    }
  };
  std::unique_ptr<char[], GiveBuffer> buffer_;
  std::size_t bufferAt_ = 0;
  std::size_t bufferEnd_ = 0;
};

}  // namespace mizutori
