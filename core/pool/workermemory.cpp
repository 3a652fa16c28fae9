#include "core/pool/workermemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace mizutori {
namespace {

// The last pool's mapping, kept for the next one: unmapping it, its pages
// touched, makes every processor that ran a worker forget those pages, and
// the next search needs as much again.
struct Kept {
  char* base = nullptr;
  std::size_t mapped = 0;
  std::size_t count = 0;
  std::size_t stride = 0;
  std::size_t stack = 0;
};
std::mutex keptLock;
Kept kept;

std::size_t WholePages(std::size_t bytes, std::size_t page) {
  return (bytes + page - 1) / page * page;
}

}  // namespace

WorkerMemory::WorkerMemory(std::size_t count, std::size_t stack, std::size_t buffer) {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0 || count == 0) return;
  guard_ = static_cast<std::size_t>(page);
  stack_ = WholePages(stack, guard_);
  buffer_ = WholePages(buffer, guard_);
  stride_ = buffer_ + guard_ + stack_;
  if (count > SIZE_MAX / stride_) return;
  {
    std::lock_guard lock(keptLock);
    if (kept.base && kept.count == count && kept.stride == stride_ && kept.stack == stack_) {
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
  // One guard a worker, between its buffer and its stack: the stack grows
  // down into it, and a read past the buffer's end runs into it.
  for (std::size_t i = 0; i < count; ++i) {
    if (::mprotect(base_ + i * stride_ + buffer_, guard_, PROT_NONE) != 0) break;
    count_ = i + 1;
  }
}

WorkerMemory::~WorkerMemory() {
  if (!base_) return;
  {
    std::lock_guard lock(keptLock);
    if (!kept.base && count_ * stride_ == mapped_) {
      kept = {base_, mapped_, count_, stride_, stack_};
      return;
    }
  }
  ::munmap(base_, mapped_);
}

bool WorkerMemory::UseStack(pthread_attr_t& attributes, std::size_t i) const {
  if (i >= count_) return false;
  return ::pthread_attr_setstack(&attributes, base_ + i * stride_ + buffer_ + guard_, stack_) == 0;
}

unsigned char* WorkerMemory::Buffer(std::size_t i) const {
  if (i >= count_) return nullptr;
  return reinterpret_cast<unsigned char*>(base_ + i * stride_);
}

}  // namespace mizutori
