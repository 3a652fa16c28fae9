// The workers' sleep and wake, and their claim ring, each hammered from many
// threads on its own. A lost wake leaves a sleeper with work waiting: the
// bounded waits below turn that into a failure (and the watchdog turns a
// hang into one). Run under qemu-aarch64 by the cross build, where the
// orders the fences keep are weaker than on x86.

#include "core/pool/sleepers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/pool/claimring.h"

namespace mizutori::test {
namespace {

// Ends the process with a failure if the test has not finished within
// `limit`: a thread left asleep must not hang the suite.
class Watchdog {
 public:
  Watchdog(std::string what, std::chrono::seconds limit)
      : thread_([this, what = std::move(what), limit] {
          std::unique_lock lock(mutex_);
          if (!changed_.wait_for(lock, limit, [&] { return done_; })) {
            std::fprintf(stderr, "watchdog: %s did not finish within %lld s\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};

// Items of work, posted by one waker each and taken by any sleeper, as the
// run hands files over and the workers claim them: through a claim ring,
// whose fill is a plain store, as the run's is.
struct Source {
  ClaimRing<int> ring{64};
  std::atomic<long> taken{0};
};

// The counts as the test sees them, at every step of every thread.
struct Bounds {
  std::atomic<long> worstAsleep{0};
  std::atomic<long> worstWakes{0};
  std::atomic<bool> wakesPastSleepers{false};
  void Check(const Sleepers& sleepers) {
    const Sleepers::Counts counts = sleepers.Read();
    // A count gone below nought shows as a huge one.
    long asleep = static_cast<long>(counts.asleep);
    long wakes = static_cast<long>(counts.wakesOnTheirWay);
    if (wakes > asleep) wakesPastSleepers = true;
    for (long seen = worstAsleep;
         asleep > seen && !worstAsleep.compare_exchange_weak(seen, asleep);)
      ;
    for (long seen = worstWakes; wakes > seen && !worstWakes.compare_exchange_weak(seen, wakes);)
      ;
  }
};

struct Shape {
  const char* name;
  int sleepers;
  int wakers;
  int rounds;  // per waker: post one item, wait until it is taken
};

// Sleepers take items while there are any and sleep when there are none;
// wakers post one item at a time and wake one sleeper if one is unwoken,
// as Wake does, then wait for it to be taken. With every item posted just
// as a sleeper counts itself asleep, a missing fence on either side lets a
// sleeper miss the item while its waker misses the sleeper.
TEST(Sleepers, NoWakeIsLostAndTheCountsStayInBounds) {
  const Shape shapes[] = {
      {"one sleeper, one waker", 1, 1, 20000},
      {"four sleepers, one waker", 4, 1, 20000},
      {"six sleepers, three wakers", 6, 3, 8000},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Watchdog watchdog(shape.name, std::chrono::seconds(240));
    Sleepers sleepers;
    std::vector<Source> sources(static_cast<std::size_t>(shape.wakers));
    const auto anyWaiting = [&] {
      for (const Source& source : sources)
        if (source.ring.HasUnclaimed()) return true;
      return false;
    };
    Bounds bounds;
    std::atomic<bool> stop{false};
    std::atomic<long> lost{0};  // rounds whose item was never taken
    std::vector<std::thread> threads;
    for (int i = 0; i < shape.sleepers; ++i) {
      threads.emplace_back([&] {
        while (!stop.load(std::memory_order_acquire)) {
          bool took = false;
          for (Source& source : sources) {
            int item = 0;
            std::size_t number = 0;
            if (!source.ring.Claim(item, number)) continue;
            source.taken.fetch_add(1, std::memory_order_release);
            took = true;
          }
          if (took) continue;
          sleepers.Sleep([&] {
            bounds.Check(sleepers);
            return !anyWaiting() && !stop.load(std::memory_order_relaxed);
          });
          bounds.Check(sleepers);
        }
      });
    }
    for (int w = 0; w < shape.wakers; ++w) {
      threads.emplace_back([&, w] {
        Source& source = sources[static_cast<std::size_t>(w)];
        for (int round = 0; round < shape.rounds && lost == 0; ++round) {
          int item = round;
          if (!source.ring.Fill(item)) {
            ADD_FAILURE() << "the ring is full: an item was never taken";
            ++lost;
            break;
          }
          Sleepers::Published();
          if (sleepers.Unwoken() != 0) sleepers.WakeOne();
          bounds.Check(sleepers);
          // Taken at once by a sleeper that is awake or woken; one that
          // waits this long was left asleep with the item posted.
          const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          while (source.taken.load(std::memory_order_acquire) <= round) {
            if (std::chrono::steady_clock::now() > giveUp) {
              ++lost;
              break;
            }
            std::this_thread::yield();
          }
        }
      });
    }
    for (int w = 0; w < shape.wakers; ++w) {
      threads.back().join();
      threads.pop_back();
    }
    stop.store(true, std::memory_order_release);
    sleepers.WakeAll();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(lost.load(), 0) << "an item left with every sleeper asleep";
    for (const Source& source : sources) EXPECT_EQ(source.taken.load(), shape.rounds);
    EXPECT_FALSE(bounds.wakesPastSleepers.load()) << "a wake counted for nobody";
    EXPECT_LE(bounds.worstAsleep.load(), shape.sleepers) << "more asleep than there are threads";
    EXPECT_LE(bounds.worstWakes.load(), shape.sleepers);
    const Sleepers::Counts end = sleepers.Read();
    EXPECT_EQ(end.asleep, 0u);
    EXPECT_EQ(end.wakesOnTheirWay, 0u);
  }
}

// WakeOne counts a wake only for a sleeper that has none on its way, and
// each sleeper takes one as it leaves; WakeAll wakes every sleeper.
TEST(Sleepers, AWakeIsCountedOnlyForASleeperWithoutOne) {
  Watchdog watchdog("the wakes counted", std::chrono::seconds(60));
  Sleepers sleepers;
  EXPECT_FALSE(sleepers.WakeOne()) << "nobody asleep";
  std::atomic<bool> letGo{false};
  constexpr int kSleepers = 3;
  std::vector<std::thread> threads;
  for (int i = 0; i < kSleepers; ++i)
    threads.emplace_back([&] {
      while (!letGo.load(std::memory_order_acquire))
        sleepers.Sleep([&] { return !letGo.load(std::memory_order_relaxed); });
    });
  while (sleepers.Read().asleep != kSleepers) std::this_thread::yield();
  // Up to one wake a sleeper; those woken go to sleep again, and every
  // wake they took is gone from the count.
  int woken = 0;
  for (int i = 0; i < 2 * kSleepers; ++i) woken += sleepers.WakeOne() ? 1 : 0;
  EXPECT_GE(woken, kSleepers);
  EXPECT_LE(sleepers.Read().wakesOnTheirWay, static_cast<std::size_t>(kSleepers));
  letGo.store(true, std::memory_order_release);
  sleepers.WakeAll();
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sleepers.Read().asleep, 0u);
  EXPECT_EQ(sleepers.Read().wakesOnTheirWay, 0u);
}

// One filler, many claimers, a ring of few places so that it goes round
// often (two at the fewest: see ClaimRing): every item is claimed exactly once, as the number it
// was filled as, and a place is filled again only once its item is out.
TEST(ClaimRing, EveryItemClaimedOnceInItsPlace) {
  struct Case {
    const char* name;
    std::size_t places;
    int claimers;
    long items;
  };
  const Case cases[] = {
      {"two places, one claimer", 2, 1, 100000},
      {"eight places, six claimers", 8, 6, 200000},
      {"many places, three claimers", 4096, 3, 200000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog watchdog(c.name, std::chrono::seconds(240));
    ClaimRing<std::unique_ptr<long>> ring(c.places);
    std::vector<std::atomic<int>> claims(static_cast<std::size_t>(c.items));
    std::atomic<long> wrongPlace{0};
    std::atomic<long> claimedAll{0};
    std::atomic<bool> filled{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < c.claimers; ++i) {
      threads.emplace_back([&] {
        for (;;) {
          std::unique_ptr<long> item;
          std::size_t number = 0;
          if (ring.Claim(item, number)) {
            if (!item || *item != static_cast<long>(number)) {
              ++wrongPlace;
            } else {
              claims[static_cast<std::size_t>(*item)].fetch_add(1, std::memory_order_relaxed);
            }
            claimedAll.fetch_add(1, std::memory_order_relaxed);
            continue;
          }
          if (filled.load(std::memory_order_acquire) && !ring.HasUnclaimed()) return;
          std::this_thread::yield();
        }
      });
    }
    long refused = 0;
    for (long i = 0; i < c.items;) {
      auto item = std::make_unique<long>(i);
      EXPECT_EQ(ring.Filled(), static_cast<std::size_t>(i));
      if (ring.Fill(item)) {
        ++i;
        continue;
      }
      ASSERT_NE(item, nullptr) << "an item refused is left to the filler";
      ++refused;
      std::this_thread::yield();
    }
    filled.store(true, std::memory_order_release);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(claimedAll.load(), c.items);
    EXPECT_EQ(wrongPlace.load(), 0);
    long notOnce = 0;
    for (const std::atomic<int>& n : claims) notOnce += n.load() != 1 ? 1 : 0;
    EXPECT_EQ(notOnce, 0) << "items claimed other than once";
    EXPECT_EQ(ring.Claimed(), static_cast<std::size_t>(c.items));
    EXPECT_FALSE(ring.HasUnclaimed());
  }
}

// A full ring refuses the next item until its place is claimed, and the
// claims come in the order filled.
TEST(ClaimRing, AFullRingRefusesUntilClaimed) {
  ClaimRing<int> ring(2);
  int item = 10;
  EXPECT_TRUE(ring.Fill(item));
  item = 11;
  EXPECT_TRUE(ring.Fill(item));
  item = 12;
  EXPECT_FALSE(ring.Fill(item));
  EXPECT_TRUE(ring.IsWaiting(0));
  EXPECT_TRUE(ring.IsWaiting(1));
  EXPECT_FALSE(ring.IsWaiting(2));
  int got = 0;
  std::size_t number = 99;
  ASSERT_TRUE(ring.Claim(got, number));
  EXPECT_EQ(got, 10);
  EXPECT_EQ(number, 0u);
  EXPECT_TRUE(ring.Fill(item));
  ASSERT_TRUE(ring.Claim(got, number));
  EXPECT_EQ(got, 11);
  EXPECT_EQ(number, 1u);
  ASSERT_TRUE(ring.Claim(got, number));
  EXPECT_EQ(got, 12);
  EXPECT_EQ(number, 2u);
  EXPECT_FALSE(ring.Claim(got, number));
  EXPECT_FALSE(ring.HasUnclaimed());
}

}  // namespace
}  // namespace mizutori::test
