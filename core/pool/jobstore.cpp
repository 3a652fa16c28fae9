#include "core/pool/jobstore.h"

#include <algorithm>
#include <new>

namespace mizutori {

JobStore::~JobStore() {
  // Relaxed: every job is gone, and with it every other thread's use.
  for (Block* block = free_.load(std::memory_order_relaxed); block;) {
    Block* next = block->next;
    ::operator delete(block);
    block = next;
  }
}

void* JobStore::Take(std::size_t size) {
  if (size_ == 0) size_ = std::max(size, sizeof(Block));
  if (size > size_) throw std::bad_alloc();
  // Only the run takes, so a block cannot leave and come back between the
  // look at the first and the exchange. The acquire pairs with Give's
  // release: the block's `next` is read as its giver wrote it.
  Block* block = free_.load(std::memory_order_acquire);
  while (block && !free_.compare_exchange_weak(block, block->next, std::memory_order_acquire))
    ;
  return block ? block : ::operator new(size_);
}

void JobStore::Give(void* given) noexcept {
  auto* block = static_cast<Block*>(given);
  // Relaxed, the load and a failed exchange: only the first block's
  // address is read, and the exchange that succeeds publishes `next`.
  block->next = free_.load(std::memory_order_relaxed);
  while (!free_.compare_exchange_weak(block->next, block, std::memory_order_release,
                                      std::memory_order_relaxed))
    ;
}

}  // namespace mizutori
