#include "core/walk/dirlisting.h"

#include <utility>

namespace mizutori {

std::shared_ptr<OpenDir> ListDirectory(FileHandle dir) {
  if (!dir.IsOpen()) return nullptr;
  DIR* stream = ::fdopendir(dir.fd());
  if (!stream) return nullptr;
  dir.Release();
  return std::make_shared<OpenDir>(stream);
}

void DirListing::Read(const ScanPool& pool) noexcept {
  int queued = kQueued;
  if (!state_.compare_exchange_strong(queued, kReading)) return;
  pool.Probe(name_, readAhead_++);
  ReadChunk();
  {
    // Under the walk's lock, so that its wait cannot miss the wake.
    std::lock_guard lock(mutex_);
    state_ = kReady;
  }
  read_.notify_all();
}

void DirListing::Take(std::vector<ListedEntry>& entries, bool& end, bool spin, RunWaiter& waiter) {
  int queued = kQueued;
  if (state_.compare_exchange_strong(queued, kReading)) {
    ReadChunk();
  } else {
    const auto ready = [&] { return state_.load() == kReady; };
    if (spin) SpinUntil(ready);
    std::unique_lock lock(mutex_);
    if (!WaitKeepingResponsive(lock, read_, ready, waiter)) throw ListingGivenUp{};
  }
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  entries.swap(chunk_);
  chunk_.clear();
  end = end_;
}

void DirListing::ReadChunk() noexcept {
  try {
    if (!opened_) {
      opened_ = true;
      dir_ = ListDirectory(OpenSubdirectory(parent_->Fd(), name_));
      parent_.reset();
    }
    if (!dir_) {
      end_ = true;
      return;
    }
    chunk_.reserve(tuning::kListingChunk);
    while (chunk_.size() < tuning::kListingChunk) {
      const dirent* entry = ::readdir(dir_->Stream());
      if (!entry) {
        end_ = true;
        return;
      }
      ListedEntry& listed = chunk_.emplace_back();
      listed.name = entry->d_name;
      listed.kind = Classify(dir_->Fd(), *entry);
      if (listed.kind != EntryKind::kDirectory) continue;
      listed.dots = listed.name == "." || listed.name == "..";
      if (!listed.dots) listed.elsewhere = device_.Elsewhere(dir_->Fd(), entry->d_name);
    }
  } catch (...) {
    failure_ = std::current_exception();
  }
}

}  // namespace mizutori
