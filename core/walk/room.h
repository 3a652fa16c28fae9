#pragma once
// How much the walk ahead may hold: of descriptors, what the process's limit
// leaves, less a reserve for the run's own thread and the window system; of
// memory, what its address-space limit leaves, if it has one.

#include <cstddef>
#include <cstdint>

namespace mizutori {

// Descriptors this process may still open now: its limit less those open.
std::size_t DescriptorsFree();

// The descriptors the walk ahead may hold, shared out among what holds them.
struct AheadRoom {
  unsigned threads = 0;       // workers, each with one file open
  std::size_t dirsAhead = 0;  // subdirectories listed ahead, not yet entered
  // Directories entered ahead of the run (on a quiet machine it enters
  // fewer: see tuning::kEntersAheadBusy).
  std::size_t entersAhead = 0;
  std::size_t closedTogether = 1;  // directories done with, closed together
  // The limits cut the room down: descriptors or memory are short enough
  // that what the workers take as they begin may leave the run too little.
  bool tight = false;
};

// Makes the process's table of descriptors tuning::kDescriptorTable large
// (or as large as its limit allows) at once. The system grows it a step at
// a time as descriptors are opened, and while more than one thread shares
// it each step waits for every processor to pass a quiet point: on a busy or
// virtual machine tens of milliseconds, during which every open waits. Done
// before any thread starts, the growth waits for nothing; the table never
// shrinks. Any thread; a table already that large is left as it is.
void GrowDescriptorTable();

// Bytes of address space this process may still take; SIZE_MAX without a
// limit.
std::size_t AddressSpaceFree();

// The room for `threads` workers out of `free` descriptors and `memory`
// bytes of address space; no threads when too little is free for the walk
// ahead to be worth it.
AheadRoom RoomFor(unsigned threads, std::size_t free, std::size_t memory);

}  // namespace mizutori
