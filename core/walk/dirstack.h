#pragma once
// The open directories of the walk that reads every file itself, one level
// each, with a handful of descriptors at any depth. Past kOpenMost open
// levels (or wherever the system runs out of descriptors first) the oldest
// open level's remaining entries are read into memory and its descriptor
// closed; when the walk comes back to it, it is opened again through the
// names from the nearest level still open. So a tree 49 levels deep walks
// under a limit of a dozen descriptors, and no path of any length is ever
// handed to the system.

#include <dirent.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/run/session.h"
#include "core/run/shortage.h"
#include "core/text/textfile.h"

namespace mizutori {

// Asked, after an open ran out of descriptors or memory and the stack has
// nothing of its own left to close, whether to try again: true once room
// has been made elsewhere (`attempt` counts from 0). Empty: never.
using MakeRoom = std::function<bool(int attempt)>;

class DirStack {
 public:
  // Open levels at most: few trees are deeper, and a walk past them pays
  // one open more for each directory it comes back to.
  static constexpr int kOpenMost = 8;

  // The levels from `base` (0 to kFindStackSlots - 1) up.
  DirStack(int base, MakeRoom makeRoom) : base_(base), makeRoom_(std::move(makeRoom)) {}
  ~DirStack();
  DirStack(const DirStack&) = delete;
  DirStack& operator=(const DirStack&) = delete;

  // The base level, called once, first: `dir` taken over and listed, or
  // `fd` borrowed, never listed nor closed, only for entering one
  // subdirectory of it (-1: a directory that cannot be opened).
  void OpenBase(FileHandle dir);
  void BorrowBase(int fd);
  // The subdirectory `name` of the top level becomes the top; one that
  // cannot be opened or listed delivers no entry. Throws ResourceShortage
  // when descriptors or memory ran out and no room could be made.
  void Enter(const std::string& name);
  // The top level is done: the one below it becomes the top again, opened
  // again if it was put aside (throws ResourceShortage as Enter).
  void Leave();
  // The top level's next entry, nullptr when it has none (exhausted or not
  // listable, which count the same); valid until the stack is next used.
  const dirent* Next();
  // The top level's descriptor, -1 when it has none.
  int TopFd() const { return Top().fd; }
  int Level() const { return top_; }
  int Base() const { return base_; }
  // For an open elsewhere that ran out of descriptors: closes the oldest
  // open level below the top, its entries kept. False when there is none.
  bool PutAsideOne();

 private:
  struct Slot {
    DIR* dir = nullptr;  // listing from the system
    int fd = -1;         // its descriptor (or the borrowed one)
    bool borrowed = false;
    bool aside = false;  // put aside once: `rest` holds what is left
    // The entries not yet delivered, with their DT_ types.
    std::vector<std::pair<std::string, unsigned char>> rest;
    std::size_t next = 0;
    std::string name;  // the entry that named it in the level below
    dev_t device = 0;  // what it was when first opened, to know it again
    ino_t inode = 0;
  };
  Slot& Top() { return slots_[top_]; }
  const Slot& Top() const { return slots_[top_]; }
  // Lists `dir` as the slot's, or leaves it without a listing.
  void Adopt(Slot& slot, FileHandle dir);
  void Release(Slot& slot);
  // Opens the slot's directory again from the nearest open level below it.
  void Reopen(int level);
  // Closes the oldest open level above the base and below `limit`.
  bool PutAsideBelow(int limit);
  // Opens `name` in `dirFd` for listing, making room as it must: only
  // levels below openFrom_ are put aside for it.
  FileHandle OpenRoomy(int dirFd, const std::string& name);
  int OpenCount() const;

  const int base_;
  MakeRoom makeRoom_;
  int top_ = -1;
  int openFrom_ = 0;
  std::array<Slot, kFindStackSlots> slots_;
  dirent entry_{};  // an entry delivered from what was put aside
};

}  // namespace mizutori
