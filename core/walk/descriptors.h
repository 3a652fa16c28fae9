#pragma once
// How many descriptors the walk ahead may hold: what the process's limit
// leaves, less a reserve for the run's own thread and the window system.

#include <cstddef>

namespace mizutori {

// Descriptors this process may still open now: its limit less those open.
std::size_t DescriptorsFree();

// The descriptors the walk ahead may hold, shared out among what holds them.
struct AheadRoom {
  unsigned threads = 0;            // workers, each with one file open
  std::size_t dirsAhead = 0;       // subdirectories listed ahead, not yet entered
  std::size_t entersAhead = 0;     // directories entered ahead of the run
  std::size_t closedTogether = 1;  // directories done with, closed together
};

// The room for `threads` workers out of `free` descriptors; no threads
// when too few are free for the walk ahead to be worth it.
AheadRoom RoomFor(unsigned threads, std::size_t free);

}  // namespace mizutori
