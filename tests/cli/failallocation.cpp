// Preloaded into mizutori-scan by its tests: the allocation numbered
// MIZUTORI_FAIL_ALLOCATION (from 1, counted over the whole process, malloc,
// calloc and realloc alike) fails as it does when memory has run out; every
// other one is the C library's.

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

std::atomic<long> allocations{0};

bool ThisOneFails() {
  // Read at the first allocation; getenv allocates nothing.
  static const long failing = [] {
    const char* value = std::getenv("MIZUTORI_FAIL_ALLOCATION");
    return value ? std::atol(value) : 0L;
  }();
  if (++allocations != failing) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) noexcept { return ThisOneFails() ? nullptr : __libc_malloc(size); }

void* calloc(std::size_t count, std::size_t size) noexcept {
  return ThisOneFails() ? nullptr : __libc_calloc(count, size);
}

void* realloc(void* block, std::size_t size) noexcept {
  return ThisOneFails() ? nullptr : __libc_realloc(block, size);
}

}  // extern "C"
