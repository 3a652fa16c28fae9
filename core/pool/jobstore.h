#pragma once
// The memory of a run's files' jobs, used again file after file instead of
// taken from the heap and given back each time.

#include <atomic>
#include <cstddef>

namespace mizutori {

// A job is let go by whichever thread is done with it last; only the run
// takes one. The store must outlast every job made with it.
class JobStore {
 public:
  JobStore() = default;
  ~JobStore();
  JobStore(const JobStore&) = delete;
  JobStore& operator=(const JobStore&) = delete;

  // A block of `size` bytes; every block a store hands out is of one size.
  void* Take(std::size_t size);
  void Give(void* block) noexcept;

  template <typename T>
  struct Allocator {
    using value_type = T;
    explicit Allocator(JobStore& owner) : store(&owner) {}
    template <typename U>
    Allocator(const Allocator<U>& other) : store(other.store) {}
    T* allocate(std::size_t n) { return static_cast<T*>(store->Take(n * sizeof(T))); }
    void deallocate(T* block, std::size_t) noexcept { store->Give(block); }
    template <typename U>
    bool operator==(const Allocator<U>& other) const {
      return store == other.store;
    }
    JobStore* store;
  };

 private:
  struct Block {
    Block* next;
  };
  std::atomic<Block*> free_{nullptr};  // given back by any thread, taken by the run's
  std::size_t size_ = 0;               // of every block, from the first Take
};

}  // namespace mizutori
