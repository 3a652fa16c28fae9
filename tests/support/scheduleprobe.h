#pragma once
// A seeded shake of the workers' schedule: a worker probe that, at every
// block of a file and every chunk of a listing, holds the worker a short
// while or gives its processor up, as a busy machine would, so that a race
// a quiet machine hides fails a test. Each decision is a function of the
// seed, the entry's name and the block's number alone: the same seed shakes
// a run the same way whichever worker meets the block, from any thread.
//
//   for (const unsigned seed : ScheduleSeeds()) {
//     SCOPED_TRACE(ScheduleTrace(seed));
//     ShakeSchedule(settings, seed);  // settings: a RunSettings
//     ...
//   }
//
// The seeds come from MIZUTORI_SCHEDULE_SEEDS ("1,2,3"), so that CI can run
// the same tests across more of them; without it, kDefaultScheduleSeeds.

#include <sched.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace mizutori::test {

inline constexpr unsigned kDefaultScheduleSeeds[] = {1, 2, 3};

// The seeds of MIZUTORI_SCHEDULE_SEEDS, numbers apart by commas (or
// spaces); the default ones where it is unset or holds none.
inline std::vector<unsigned> ScheduleSeeds() {
  std::vector<unsigned> seeds;
  if (const char* text = std::getenv("MIZUTORI_SCHEDULE_SEEDS")) {
    for (const char* at = text; *at;) {
      char* end = nullptr;
      const unsigned long seed = std::strtoul(at, &end, 10);
      if (end == at) {
        ++at;  // a separator
        continue;
      }
      seeds.push_back(static_cast<unsigned>(seed));
      at = end;
    }
  }
  if (seeds.empty())
    seeds.assign(std::begin(kDefaultScheduleSeeds), std::end(kDefaultScheduleSeeds));
  return seeds;
}

// What a failure names, so that it can be run again alone.
inline std::string ScheduleTrace(unsigned seed) {
  return "schedule seed " + std::to_string(seed) +
         " (MIZUTORI_SCHEDULE_SEEDS=" + std::to_string(seed) + " runs it alone)";
}

// The decision for one block, mixed from the seed, the name and the block
// (FNV-1a, then a 64-bit finalizer so that near seeds differ everywhere).
inline std::uint64_t ScheduleRoll(unsigned seed, const std::string& name, unsigned block) {
  std::uint64_t h = 14695981039346656037ull ^ seed;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  h ^= std::uint64_t{block} << 32 | block;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// The probe: of every 64 blocks about 24 go on at once, 20 give the
// processor up, 18 are held 10 to 300 µs and 2 a millisecond. Past a
// file's 16th block three holds in four are yields instead, so that a file
// of thousands of blocks costs a run tens of milliseconds, not seconds.
// Sleeps are at least that long, and a loaded machine makes them longer:
// only the decisions are the seed's.
inline std::function<void(const std::string&, unsigned)> ScheduleProbe(unsigned seed) {
  return [seed](const std::string& name, unsigned block) {
    const std::uint64_t roll = ScheduleRoll(seed, name, block);
    const unsigned kind = static_cast<unsigned>(roll % 64);
    if (kind < 24) return;
    if (kind < 44 || (block >= 16 && (roll >> 6) % 4 != 0)) {
      ::sched_yield();
      return;
    }
    const auto hold = kind < 62 ? std::chrono::microseconds(10 + (roll >> 8) % 291)
                                : std::chrono::microseconds(1000);
    std::this_thread::sleep_for(hold);
  };
}

// Puts the probe of `seed` in `settings` (a RunSettings, or anything with
// its workerProbe and workerProbeIsDiskWait). Odd seeds hold the workers
// as a slow disk would, which starts the spares; even ones as the system
// holds a thread it does not let run, which lets the run take files over.
template <typename Settings>
void ShakeSchedule(Settings& settings, unsigned seed) {
  settings.workerProbe = ScheduleProbe(seed);
  settings.workerProbeIsDiskWait = seed % 2 != 0;
}

}  // namespace mizutori::test
