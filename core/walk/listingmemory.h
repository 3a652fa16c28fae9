#pragma once
// The large blocks of the listings ahead, their chunks of entries and their
// buffers, kept for the next listing whichever thread reads it. The C
// library gives each thread a heap of its own and takes a block back into
// the heap it came from: the walk let go of what one worker had listed, and
// its heap kept the room while the next listings grew another worker's. On
// a busy machine, with the spares started, the heaps came to hold nearly
// three times what the listings ahead may hold at once.

#include <cstddef>
#include <new>

namespace mizutori {

class ListingMemory {
 public:
  // Blocks smaller than this come as quickly from the C library's cache of
  // each thread, and hold little.
  static constexpr std::size_t kSmallest = 4096;

  // While one lives, the blocks given back are kept for the next taker; as
  // the last ends, every block kept goes back to the C library. Any thread.
  class Keep {
   public:
    Keep();
    ~Keep();
    Keep(const Keep&) = delete;
    Keep& operator=(const Keep&) = delete;
  };

  // A block of `bytes`, one kept if there is one of that size; throws
  // std::bad_alloc as `new` does. Any thread.
  static void* Take(std::size_t bytes);
  // `block`, taken with the same `bytes`; kept while a Keep lives. Any
  // thread.
  static void Give(void* block, std::size_t bytes) noexcept;
  // What is kept and not taken again.
  static std::size_t KeptBytes();
};

// The listings' vectors, on ListingMemory.
template <typename T>
struct ListingAllocator {
  using value_type = T;
  ListingAllocator() = default;
  template <typename U>
  ListingAllocator(const ListingAllocator<U>&) noexcept {}
  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(ListingMemory::Take(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t count) noexcept {
    ListingMemory::Give(block, count * sizeof(T));
  }
  friend bool operator==(const ListingAllocator&, const ListingAllocator&) { return true; }
};

}  // namespace mizutori
