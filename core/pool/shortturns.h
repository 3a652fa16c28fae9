#pragma once
// The run's thread asks the scheduler for short turns while its workers
// read ahead (the workers, started meanwhile, inherit them): the workers
// wait on the run for room and the run waits on each record, so a turn one
// of them waits for, behind another program's thread or one of its own
// woken on its processor, holds the others.

#include <cstdint>
#include <optional>

namespace mizutori {

// While it lives, the calling thread asks for turns on a processor of
// tuning::kRunTurn, its policy and nice value kept; once it is gone the
// thread asks for what it asked for before. A thread that asks for shorter
// turns already keeps them. Where the system knows of no such request
// nothing changes.
class ShortTurns {
 public:
  ShortTurns();
  ~ShortTurns();
  ShortTurns(const ShortTurns&) = delete;
  ShortTurns& operator=(const ShortTurns&) = delete;

 private:
  std::optional<std::uint64_t> before_;  // what the thread asked for before, if changed here
};

}  // namespace mizutori
