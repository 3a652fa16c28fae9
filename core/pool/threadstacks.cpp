#include "core/pool/threadstacks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace mizutori {
namespace {

// The last pool's stacks, kept for the next one: unmapping them, their
// pages touched, makes every processor that ran a worker forget those pages,
// which took a run's end longer than all the rest of stopping its workers,
// and the next search needs as many again.
struct Kept {
  char* base = nullptr;
  std::size_t mapped = 0;
  std::size_t count = 0;
  std::size_t stride = 0;
};
std::mutex keptLock;
Kept kept;

}  // namespace

ThreadStacks::ThreadStacks(std::size_t count, std::size_t bytes) {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0 || count == 0) return;
  guard_ = static_cast<std::size_t>(page);
  const std::size_t stack = (bytes + guard_ - 1) / guard_ * guard_;
  stride_ = guard_ + stack;
  if (count > SIZE_MAX / stride_) return;
  {
    std::lock_guard lock(keptLock);
    if (kept.base && kept.count == count && kept.stride == stride_) {
      base_ = kept.base;
      mapped_ = kept.mapped;
      count_ = kept.count;
      kept = {};
      return;
    }
  }
  void* map = ::mmap(nullptr, count * stride_, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (map == MAP_FAILED) return;
  base_ = static_cast<char*>(map);
  mapped_ = count * stride_;
  // Stacks grow down: each one's guard is below it, above the stack before.
  for (std::size_t i = 0; i < count; ++i) {
    if (::mprotect(base_ + i * stride_, guard_, PROT_NONE) != 0) break;
    count_ = i + 1;
  }
}

ThreadStacks::~ThreadStacks() {
  if (!base_) return;
  {
    std::lock_guard lock(keptLock);
    if (!kept.base && count_ * stride_ == mapped_) {
      kept = {base_, mapped_, count_, stride_};
      return;
    }
  }
  ::munmap(base_, mapped_);
}

bool ThreadStacks::Use(pthread_attr_t& attributes, std::size_t i) const {
  if (i >= count_) return false;
  return ::pthread_attr_setstack(&attributes, base_ + i * stride_ + guard_, stride_ - guard_) == 0;
}

}  // namespace mizutori
