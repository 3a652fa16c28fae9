#pragma once
// The workers' sleep and wake: how many sleep, how many wakes are on their
// way to them, and the word they sleep on. A thread that stores work and
// then looks here, and a worker that counts itself asleep and then looks
// for work, are ordered so that one of them always sees the other: no work
// is left with every worker asleep and no wake on its way.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/pool/waits.h"

namespace mizutori {

class Sleepers {
 public:
  // Counts the caller asleep and sleeps while `staysAsleep()` (its look for
  // work, made after it is counted) holds and no wake has come since it was
  // counted; then counts it awake, taking a wake that was counted for it.
  template <typename StaysAsleep>
  void Sleep(StaysAsleep staysAsleep) {
    // Read before the count: a wake made after it changes the word, and the
    // wait returns at once. The acquire pairs with the waker's release.
    const std::uint32_t seen = wakes_.load(std::memory_order_acquire);
    Enter();
    // Pairs with the fence of Published: either the waker sees this one
    // counted, or this one sees the work the waker stored before it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (staysAsleep()) FutexWait(wakes_, seen);
    Leave();
  }

  // After the caller has stored work (or the end) for sleepers to see:
  // orders that store before its next look here (see Sleep).
  static void Published() { std::atomic_thread_fence(std::memory_order_seq_cst); }

  // Wakes one sleeper, if one sleeps that no wake is on its way to; false
  // when none was woken.
  bool WakeOne();
  // Wakes every sleeper, and those about to sleep see it and do not, if
  // they look after what the caller stored before (the stop, the end).
  void WakeAll();

  // Sleepers that no wake is on its way to.
  std::size_t Unwoken() const {
    // Relaxed: a hint for whether to wake, which only Published (or the
    // CAS in WakeOne) orders against the sleepers' count.
    const std::uint64_t word = word_.load(std::memory_order_relaxed);
    return SleepersIn(word) - WakesIn(word);
  }
  // Sleepers, woken or not.
  std::size_t Asleep() const {
    // Relaxed: as in Unwoken.
    return SleepersIn(word_.load(std::memory_order_relaxed));
  }
  // Both counts at once, for the tests of their bounds.
  struct Counts {
    std::size_t asleep;
    std::size_t wakesOnTheirWay;
  };
  Counts Read() const {
    // Relaxed: one word, so the two counts are of one moment.
    const std::uint64_t word = word_.load(std::memory_order_relaxed);
    return {SleepersIn(word), WakesIn(word)};
  }

 private:
  static constexpr std::uint64_t kOneWake = std::uint64_t{1} << 32;
  static std::size_t SleepersIn(std::uint64_t word) { return static_cast<std::uint32_t>(word); }
  static std::size_t WakesIn(std::uint64_t word) { return static_cast<std::uint32_t>(word >> 32); }

  void Enter();
  void Leave();

  // Sleepers, or about to be (the low half), and the wakes made for them
  // that they have not taken yet (the high half): in one word, so that a
  // wake is counted only for a sleeper that has not left. Without the
  // count, every worker that claims a file while a woken one is still
  // getting up would wake again, and find nobody.
  std::atomic<std::uint64_t> word_{0};
  // What they sleep on: every wake changes it.
  std::atomic<std::uint32_t> wakes_{0};
};

}  // namespace mizutori
