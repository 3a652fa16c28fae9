#pragma once
// The workers' stacks and scan buffers, in one mapping of the pool's own,
// kept for the next pool once this one's threads have ended. What the C
// library maps for a thread's stack, or for a buffer this large, it clears
// or unmaps as the thread ends, and each time every thread still running
// stops to forget the pages: at the end of a run, with all the workers
// ending at once, that was most of the time the run took to stop them.

#include <pthread.h>

#include <cstddef>

namespace mizutori {

class WorkerMemory {
 public:
  // Room for `count` workers, each a buffer of `buffer` bytes, a guard page
  // and a stack of `stack` bytes; none when the system gives no room (each
  // worker then has the library's own).
  WorkerMemory(std::size_t count, std::size_t stack, std::size_t buffer);
  // Only once no thread runs on it any more. The mapping is kept for the
  // next of the same sizes, one at a time.
  ~WorkerMemory();
  WorkerMemory(const WorkerMemory&) = delete;
  WorkerMemory& operator=(const WorkerMemory&) = delete;

  // Makes `attributes` start a thread on stack `i`; false when there is
  // none for it.
  bool UseStack(pthread_attr_t& attributes, std::size_t i) const;
  // Buffer `i`; null when there is none for it.
  unsigned char* Buffer(std::size_t i) const;

 private:
  char* base_ = nullptr;
  std::size_t mapped_ = 0;
  std::size_t count_ = 0;
  std::size_t guard_ = 0;
  std::size_t stack_ = 0;   // each stack, whole pages
  std::size_t buffer_ = 0;  // each buffer, whole pages
  std::size_t stride_ = 0;  // a worker's: its buffer, a guard, its stack
};

}  // namespace mizutori
