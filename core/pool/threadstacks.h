#pragma once
// The workers' stacks, in one mapping of the pool's own, kept for the next
// pool once this one's threads have ended. A stack the C library makes is
// cleared back to the system as its thread ends, and every such clearing
// stops each thread still running to forget the pages: at the end of a run,
// with all the workers ending at once, that was most of the time the run
// took to stop them.

#include <pthread.h>

#include <cstddef>

namespace mizutori {

class ThreadStacks {
 public:
  // Room for `count` stacks of `bytes` each, every one above a guard page;
  // none when the system gives no room (each thread then has one of the
  // library's own).
  ThreadStacks(std::size_t count, std::size_t bytes);
  // Only once no thread runs on them any more. The mapping is kept for the
  // next stacks of the same size, one at a time.
  ~ThreadStacks();
  ThreadStacks(const ThreadStacks&) = delete;
  ThreadStacks& operator=(const ThreadStacks&) = delete;

  // Makes `attributes` start a thread on stack `i`; false when there is
  // none for it.
  bool Use(pthread_attr_t& attributes, std::size_t i) const;

 private:
  char* base_ = nullptr;
  std::size_t mapped_ = 0;
  std::size_t count_ = 0;
  std::size_t stride_ = 0;  // a stack and its guard page
  std::size_t guard_ = 0;
};

}  // namespace mizutori
