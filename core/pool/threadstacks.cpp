#include "core/pool/threadstacks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace mizutori {

ThreadStacks::ThreadStacks(std::size_t count, std::size_t bytes) {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0 || count == 0) return;
  guard_ = static_cast<std::size_t>(page);
  const std::size_t stack = (bytes + guard_ - 1) / guard_ * guard_;
  stride_ = guard_ + stack;
  if (count > SIZE_MAX / stride_) return;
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
  if (base_) ::munmap(base_, mapped_);
}

bool ThreadStacks::Use(pthread_attr_t& attributes, std::size_t i) const {
  if (i >= count_) return false;
  return ::pthread_attr_setstack(&attributes, base_ + i * stride_ + guard_, stride_ - guard_) == 0;
}

}  // namespace mizutori
