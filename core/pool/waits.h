#pragma once
// How the run's thread and the workers wait for one another: a short look
// before sleeping, a lock for a few instructions' worth of work, and the
// run's wait that keeps the window served.

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/pool/tuning.h"

namespace mizutori {

// Lets the processor know the thread is waiting for another one.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Sleeps while `word` holds `expected` (or until woken, or spuriously). The
// system's own wait: the library's atomic wait and semaphores first give the
// processor up again and again, which on a busy machine costs more than the
// sleep they spare.
inline void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            nullptr, nullptr, 0);
}
// As FutexWait, for `most` at most.
inline void FutexWaitFor(std::atomic<std::uint32_t>& word, std::uint32_t expected,
                         std::chrono::microseconds most) {
  timespec relative{};
  relative.tv_sec = static_cast<time_t>(most.count() / 1000000);
  relative.tv_nsec = static_cast<long>(most.count() % 1000000 * 1000);
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            &relative, nullptr, 0);
}
// Wakes up to `count` threads sleeping on `word`.
inline void FutexWake(std::atomic<std::uint32_t>& word, int count) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr,
            nullptr, 0);
}

// Waits a little for `done` without sleeping: when another thread is about
// to deliver, looking for a moment costs less than being put to sleep and
// woken again. The caller then sleeps on its condition if still not done.
// It keeps the processor: giving it up on a busy machine can cost a whole
// time slice.
template <typename Done>
void SpinUntil(Done done) {
  const auto until = std::chrono::steady_clock::now() + tuning::kSpin;
  while (!done() && std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < 16; ++i) CpuRelax();
  }
}

// A lock for a few instructions' worth of work that many threads take often:
// a waiter looks for a while instead of sleeping, as a sleeping lock under
// that load costs each taker a wake-up. A holder that takes longer than that
// has lost its processor, and the waiter sleeps until it lets go instead of
// keeping a processor the holder may need.
class SpinLock {
 public:
  void lock() {
    std::uint32_t state = kFree;
    if (state_.compare_exchange_strong(state, kHeld, std::memory_order_acquire)) return;
    for (int look = 0; look < tuning::kLockLooks; ++look) {
      CpuRelax();
      state = kFree;
      // Relaxed: a look before the exchange, which acquires.
      if (state_.load(std::memory_order_relaxed) == kFree &&
          state_.compare_exchange_weak(state, kHeld, std::memory_order_acquire))
        return;
    }
    // Marked as having a sleeper, so that the holder's unlock wakes one.
    while (state_.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree)
      FutexWait(state_, kHeldWithSleepers);
  }
  bool try_lock() {
    std::uint32_t state = kFree;
    return state_.compare_exchange_strong(state, kHeld, std::memory_order_acquire);
  }
  void unlock() {
    if (state_.exchange(kFree, std::memory_order_release) == kHeldWithSleepers)
      FutexWake(state_, 1);
  }

 private:
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kHeldWithSleepers = 2;
  std::atomic<std::uint32_t> state_{kFree};
};

// What the run got on with before a wait.
enum class Meanwhile : std::uint8_t {
  kNothing,  // nothing to do until the run moves on
  kSome,     // some work done; there may be more
  kSoon,     // nothing just now, more in a moment: another thread is at it
};

// What a wait on the run's thread asks of the run: to let the window's
// events run, whether the user has cancelled meanwhile, and to get on with
// what it can before it waits.
class RunWaiter {
 public:
  virtual ~RunWaiter() = default;
  virtual void KeepServed() = 0;
  virtual bool Cancelled() const = 0;
  // A little of the run's own work that needs no wait, such as walking on
  // ahead so that the workers have files while the run waits for one.
  virtual Meanwhile GetOn() { return Meanwhile::kNothing; }
};

// On the run's thread, with `lock` held: waits on `changed` until `ready`,
// letting the window's events run every tuning::kWaitSlice (a worker may be
// long in a read from a slow disk). False when the run is cancelled first.
template <typename Ready>
bool WaitKeepingResponsive(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                           Ready ready, RunWaiter& waiter) {
  while (!ready()) {
    if (waiter.Cancelled()) return false;
    if (changed.wait_for(lock, tuning::kWaitSlice, ready)) break;
    lock.unlock();
    waiter.KeepServed();
    lock.lock();
  }
  return true;
}

}  // namespace mizutori
