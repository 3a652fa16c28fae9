#include "core/pool/sleepers.h"

#include <climits>

namespace mizutori {

bool Sleepers::WakeOne() {
  // Relaxed: the CAS below reads the word afresh if it changed, and the
  // order against the work stored before is Published's.
  std::uint64_t word = word_.load(std::memory_order_relaxed);
  do {
    // Every sleeper has a wake on its way: one more would find nobody.
    if (WakesIn(word) >= SleepersIn(word)) return false;
    // Relaxed: the count orders nothing; the wake itself is the release on
    // wakes_ below.
  } while (!word_.compare_exchange_weak(word, word + kOneWake, std::memory_order_relaxed));
  // A sleeper that read the word before this change does not sleep on it;
  // the release pairs with its acquire.
  wakes_.fetch_add(1, std::memory_order_release);
  FutexWake(wakes_, 1);
  return true;
}

void Sleepers::WakeAll() {
  // The release pairs with the sleepers' acquire: what the caller stored
  // before (the stop, the end) is seen by one that wakes.
  wakes_.fetch_add(1, std::memory_order_release);
  FutexWake(wakes_, INT_MAX);
}

// Relaxed: the fence in Sleep orders the count against the look for work
// that follows.
void Sleepers::Enter() { word_.fetch_add(1, std::memory_order_relaxed); }

void Sleepers::Leave() {
  // Takes a wake that is counted, if one is: its own, or one that was on
  // its way to another, which then finds none left to take as it leaves.
  // Relaxed: the count orders nothing that the sleeper reads after it.
  std::uint64_t word = word_.load(std::memory_order_relaxed);
  while (!word_.compare_exchange_weak(word, word - 1 - (WakesIn(word) != 0 ? kOneWake : 0),
                                      std::memory_order_relaxed)) {
  }
}

}  // namespace mizutori
