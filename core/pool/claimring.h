#pragma once
// The ring of files handed to the workers, in walk order: one thread fills
// it, any number claim from it by one cursor, each item once, in the order
// filled. No item is handed to a worker, and nothing is handed over per
// item.

#include <atomic>
#include <cassert>
#include <cstddef>
#include <memory>
#include <utility>

namespace mizutori {

template <typename T>
class ClaimRing {
 public:
  // At least two places: with one, a place filled for item n would read as
  // free for item n + 1.
  explicit ClaimRing(std::size_t places) : places_(places), ring_(new Slot[places]) {
    assert(places >= 2);
    // Relaxed: no other thread runs on the ring before the constructor's
    // end is published to it (by its start, or a release of the owner's).
    for (std::size_t i = 0; i < places_; ++i) ring_[i].seq.store(i, std::memory_order_relaxed);
  }
  ClaimRing(const ClaimRing&) = delete;
  ClaimRing& operator=(const ClaimRing&) = delete;

  // The filler's: puts `item` in the next place, as number Filled(); false,
  // with `item` left as it was, when that place's item is not claimed yet.
  bool Fill(T& item) {
    Slot& slot = ring_[fillAt_ % places_];
    // The acquire pairs with the claimer's release: it has moved the item
    // out of the place before the place is filled again.
    if (slot.seq.load(std::memory_order_acquire) != fillAt_) return false;
    slot.item = std::move(item);
    // Publishes the item to the claimer that will read seq as fillAt_ + 1.
    slot.seq.store(fillAt_ + 1, std::memory_order_release);
    ++fillAt_;
    return true;
  }
  // The filler's: items filled so far.
  std::size_t Filled() const { return fillAt_; }

  // Claims the next item filled and not yet claimed, its number in
  // `claimed`; false when there is none.
  bool Claim(T& item, std::size_t& claimed) {
    // Relaxed: only where the search starts; the place's seq, read with
    // acquire, says whether it is still the next.
    std::size_t at = claimAt_.load(std::memory_order_relaxed);
    for (;;) {
      Slot& slot = ring_[at % places_];
      // The acquire pairs with Fill's release: the item is there to take.
      const std::size_t seq = slot.seq.load(std::memory_order_acquire);
      if (seq == at + 1) {
        // Relaxed: the cursor only settles who takes the place; the item
        // was published by the place's seq, and is handed back by it.
        if (claimAt_.compare_exchange_weak(at, at + 1, std::memory_order_relaxed)) {
          item = std::move(slot.item);
          // The release pairs with Fill's acquire: the item is out before
          // the place is filled again.
          slot.seq.store(at + places_, std::memory_order_release);
          claimed = at;
          return true;
        }
      } else if (seq <= at) {
        return false;  // not filled yet: nothing to claim
      } else {
        // Relaxed: claimed by another; the seq read above is looked at again.
        at = claimAt_.load(std::memory_order_relaxed);
      }
    }
  }

  // Whether an item filled waits to be claimed. The acquire on the place
  // pairs with Fill's release, so that a claim that follows finds it.
  bool HasUnclaimed() const {
    // Relaxed: a cursor that moved on meanwhile shows a place whose seq
    // says it is claimed or not filled, and the caller looks again.
    const std::size_t at = claimAt_.load(std::memory_order_relaxed);
    return ring_[at % places_].seq.load(std::memory_order_acquire) == at + 1;
  }
  // Whether item number `n` is filled and not yet claimed.
  bool IsWaiting(std::size_t n) const {
    // Relaxed: a hint for whether to wake another claimer; no item is read.
    return ring_[n % places_].seq.load(std::memory_order_relaxed) == n + 1;
  }
  // Items claimed so far, or about to be.
  std::size_t Claimed() const {
    // Relaxed: a count for the filler's choice of whether to wake; no item
    // is read.
    return claimAt_.load(std::memory_order_relaxed);
  }

 private:
  // One place. `seq` says whose turn it is: the filler's to fill it for
  // item number n when it reads n, a claimer's to claim item n when it
  // reads n + 1.
  struct Slot {
    std::atomic<std::size_t> seq{0};
    T item{};
  };
  // Kept apart: the filler writes its cursor and the places, every claimer
  // the claim cursor.
  static constexpr std::size_t kLine = 64;

  const std::size_t places_;
  std::unique_ptr<Slot[]> ring_;
  std::size_t fillAt_ = 0;  // the filler's: the number of the next item it fills
  // The number of the next item a claimer claims; the claimers' one cursor.
  alignas(kLine) std::atomic<std::size_t> claimAt_{0};
};

}  // namespace mizutori
