#include "core/walk/dirlisting.h"

#include <cerrno>
#include <new>
#include <utility>

#include "core/run/shortage.h"

namespace mizutori {

std::shared_ptr<OpenDir> ListDirectory(FileHandle dir) {
  if (!dir.IsOpen()) return nullptr;
  std::shared_ptr<OpenDir> listed;
  try {
    listed = std::make_shared<OpenDir>(dir.fd());
  } catch (const std::bad_alloc&) {
    // As the system says it: the caller may make room and try again.
    errno = ENOMEM;
    return nullptr;
  }
  dir.Release();
  return listed;
}

void DirListing::Read(ScanPool& pool) noexcept {
  int queued = kQueued;
  if (!state_.compare_exchange_strong(queued, kReading)) return;
  if (pool.ReadAheadEnded()) {
    // Left for the walk to read at its turn; a walk already waiting for it
    // takes it up.
    {
      std::lock_guard lock(mutex_);
      state_ = kQueued;
    }
    read_.notify_all();
    return;
  }
  pool.Probe(name_, readAhead_++);
  try {
    ReadChunk(false);
  } catch (const std::bad_alloc&) {
    // What was read stays; the walk reads on from there itself.
    deferred_ = true;
  } catch (const ResourceShortage&) {
    // Only the walk, at its turn, says the run cannot go on; ahead of it
    // the chunk is left to the walk, as for memory.
    deferred_ = true;
  }
  if (deferred_)
    pool.EndReadAhead();
  else
    ListSubdirectoriesAhead(pool);
  {
    // Under the walk's lock, so that its wait cannot miss the wake.
    std::lock_guard lock(mutex_);
    HoldAhead();
    state_ = kReady;
  }
  read_.notify_all();
}

void DirListing::HoldAhead() noexcept {
  if (entered_) return;
  std::size_t bytes =
      chunk_.capacity() * sizeof(ListedEntry) + (buffer_ ? tuning::kListingBuffer : 0);
  for (const ListedEntry& entry : chunk_)
    if (entry.name.capacity() > std::string().capacity()) bytes += entry.name.capacity() + 1;
  // What it holds in place of what it might have held.
  ahead_.Hold(bytes);
  ahead_.Release(held_);
  held_ = bytes;
}

void DirListing::ListSubdirectoriesAhead(ScanPool& pool) noexcept {
  if (level_ + 1 >= kLevelsAhead || !dir_) return;
  std::vector<std::function<void()>> tasks;
  std::size_t first = 0;  // of the entries given a listing
  try {
    for (std::size_t i = 0; i < chunk_.size(); ++i) {
      ListedEntry& entry = chunk_[i];
      if (entry.kind != EntryKind::kDirectory || entry.dots || entry.elsewhere || entry.ahead)
        continue;
      if (pool.ReadAheadEnded() || !ahead_.Take()) break;
      entry.ahead =
          std::make_shared<DirListing>(dir_, entry.name, device_, ahead_, level_ + 1, true);
      tasks.push_back([weak = std::weak_ptr<DirListing>(entry.ahead), &pool] {
        if (const std::shared_ptr<DirListing> wanted = weak.lock()) wanted->Read(pool);
      });
      if (tasks.size() == 1) first = i;
    }
    if (!tasks.empty()) pool.PostFirst(tasks);
  } catch (const std::bad_alloc&) {
    // Left to the walk, as any listing not made ahead.
    for (std::size_t i = first; i < chunk_.size(); ++i) chunk_[i].ahead.reset();
  }
}

bool DirListing::Take(ListedEntries& entries, bool& end, bool spin, RunWaiter& waiter, bool atTurn,
                      const std::function<bool(int)>& makeRoom) {
  for (;;) {
    int queued = kQueued;
    if (state_.compare_exchange_strong(queued, kReading)) {
      try {
        ReadChunk(atTurn, makeRoom);
      } catch (const std::bad_alloc&) {
        // Ahead of the run that ends the read-ahead, not the run.
        if (atTurn) throw;
        deferred_ = true;
      }
      break;
    }
    // Being read by a worker: ready, or put back unread.
    const auto done = [&] { return state_.load() != kReading; };
    if (spin) SpinUntil(done);
    std::unique_lock lock(mutex_);
    if (!WaitKeepingResponsive(lock, read_, done, waiter)) throw ListingGivenUp{};
    if (state_.load() == kReady) break;
  }
  // A worker that could not finish the chunk leaves the rest to the walk,
  // which reads it here when it may.
  if (deferred_ && atTurn) {
    deferred_ = false;
    ReadChunk(true, makeRoom);
  }
  const bool deferred = deferred_;
  deferred_ = false;
  entries.swap(chunk_);
  chunk_.clear();
  end = end_;
  return !deferred;
}

void DirListing::ReadChunk(bool atTurn, const std::function<bool(int)>& makeRoom) {
  if (!opened_) {
    FileHandle dir = OpenSubdirectory(parent_->Fd(), name_);
    if (!dir.IsOpen() && OutOfResources(errno) && !atTurn) {
      // Ahead of the run descriptors or memory ran out: the directory is
      // opened again when the run comes to it, as the one-thread walk opens
      // it.
      deferred_ = true;
      return;
    }
    // At its turn what is held ahead of the run gives way to it.
    std::shared_ptr<OpenDir> listed;
    for (int attempt = 0;; ++attempt) {
      if (dir.IsOpen()) {
        errno = 0;
        listed = ListDirectory(std::move(dir));
        if (listed || errno != ENOMEM) break;
        if (!atTurn) {
          deferred_ = true;
          return;
        }
      } else if (!OutOfResources(errno)) {
        break;
      }
      // At its turn the directory is opened as the one-thread walk opens
      // it, or the run cannot go on: never taken as empty.
      if (!makeRoom || !makeRoom(attempt)) {
        if (atTurn) throw ResourceShortage{};
        break;
      }
      dir = OpenSubdirectory(parent_->Fd(), name_);
    }
    dir_ = std::move(listed);
    opened_ = true;
    parent_.reset();
  }
  if (!dir_) {
    end_ = true;
    return;
  }
  // Not reserved for a whole chunk: most directories hold a few entries,
  // and what those listed ahead hold counts against the room for them.
  while (chunk_.size() < tuning::kListingChunk) {
    if (bufferAt_ == bufferEnd_) {
      // The buffer is the listing's only while it reads: most directories
      // are read in one go, and those held open ahead take none.
      if (!buffer_) buffer_.reset(static_cast<char*>(ListingMemory::Take(tuning::kListingBuffer)));
      const ssize_t got = ::getdents64(dir_->Fd(), buffer_.get(), tuning::kListingBuffer);
      // An error ends the listing as its end does.
      if (got <= 0) {
        end_ = true;
        buffer_.reset();
        return;
      }
      bufferAt_ = 0;
      bufferEnd_ = static_cast<std::size_t>(got);
    }
    const auto* entry = reinterpret_cast<const dirent64*>(buffer_.get() + bufferAt_);
    // Passed over as the C library's own listing passes over it, so that
    // both walks meet the same entries.
    if (entry->d_ino == 0) {
      bufferAt_ += entry->d_reclen;
      continue;
    }
    // Passed only once kept: an entry that cannot be kept is met again by
    // the next reading instead of lost.
    ListedEntry listed;
    listed.name = entry->d_name;
    listed.kind = Classify(dir_->Fd(), entry->d_type, entry->d_name);
    if (listed.kind == EntryKind::kDirectory) {
      listed.dots = listed.name == "." || listed.name == "..";
      if (!listed.dots) listed.elsewhere = device_.Elsewhere(dir_->Fd(), entry->d_name);
    }
    chunk_.push_back(std::move(listed));
    bufferAt_ += entry->d_reclen;
  }
}

}  // namespace mizutori
