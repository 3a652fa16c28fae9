#include "core/walk/listingmemory.h"

#include <array>
#include <mutex>
#include <new>
#include <utility>

namespace mizutori {
namespace {

// A block kept, its first bytes the link to the next of its size.
struct KeptBlock {
  KeptBlock* next;
};

// The blocks kept, of a few sizes: a listing's chunk grows by doubling, and
// its buffer has one size. A block of a size with no place is not kept.
struct Kept {
  std::mutex mutex;
  // All guarded by mutex.
  unsigned keeps = 0;
  std::size_t bytes = 0;
  struct Size {
    std::size_t bytes = 0;  // 0: a place free
    KeptBlock* first = nullptr;
  };
  std::array<Size, 8> sizes;
};

Kept& Blocks() {
  // Never destroyed, as a listing may give its blocks back as the program
  // ends; and not allocated, so that the first give cannot fail.
  alignas(Kept) static unsigned char place[sizeof(Kept)];
  static Kept* const blocks = new (place) Kept;
  return *blocks;
}

}  // namespace

ListingMemory::Keep::Keep() {
  Kept& kept = Blocks();
  std::lock_guard lock(kept.mutex);
  ++kept.keeps;
}

ListingMemory::Keep::~Keep() {
  Kept& kept = Blocks();
  KeptBlock* free[std::tuple_size_v<decltype(kept.sizes)>] = {};
  {
    std::lock_guard lock(kept.mutex);
    if (--kept.keeps > 0) return;
    for (std::size_t i = 0; i < kept.sizes.size(); ++i) {
      free[i] = kept.sizes[i].first;
      kept.sizes[i] = {};
    }
    kept.bytes = 0;
  }
  for (KeptBlock* block : free)
    while (block) ::operator delete(std::exchange(block, block->next));
}

void* ListingMemory::Take(std::size_t bytes) {
  if (bytes >= kSmallest) {
    Kept& kept = Blocks();
    std::lock_guard lock(kept.mutex);
    for (Kept::Size& size : kept.sizes) {
      if (size.bytes != bytes) continue;
      if (KeptBlock* block = size.first) {
        size.first = block->next;
        kept.bytes -= bytes;
        return block;
      }
      break;
    }
  }
  return ::operator new(bytes);
}

void ListingMemory::Give(void* block, std::size_t bytes) noexcept {
  if (!block) return;
  if (bytes >= kSmallest) {
    Kept& kept = Blocks();
    std::lock_guard lock(kept.mutex);
    if (kept.keeps > 0) {
      for (Kept::Size& size : kept.sizes) {
        if (size.bytes != bytes && size.bytes != 0) continue;
        size.bytes = bytes;
        size.first = new (block) KeptBlock{size.first};
        kept.bytes += bytes;
        return;
      }
    }
  }
  ::operator delete(block);
}

std::size_t ListingMemory::KeptBytes() {
  Kept& kept = Blocks();
  std::lock_guard lock(kept.mutex);
  return kept.bytes;
}

}  // namespace mizutori
