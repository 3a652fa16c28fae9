#pragma once
// Files read ahead through the kernel's submission ring: a worker opens,
// reads the first piece of and asks the size of many files at once, with
// one call to the system for all of them, on descriptors of the ring's own.
// None of the process's table of descriptors is taken for them, so the
// read-ahead never competes with the run's own opens, and the table's lock,
// which every open and close of every thread takes, is not taken at all.

#include <sys/types.h>

#include <cstddef>
#include <memory>

#include "core/scan/filescan.h"

namespace mizutori {

class UringReads {
 public:
  // Files in flight at once. Measured on 15 processors, warm: 4 took the
  // system's headers in 14.1 ms and its data files in 82 ms, 8 in 17.1 and
  // 94, 16 in 17.5 and 98 (plain reads: 17.7 and 108): past a few, one
  // worker's batch keeps files from the others.
  static constexpr unsigned kFiles = 4;
  // What is read of each at once: most files whole.
  static constexpr std::size_t kFirst = std::size_t{32} << 10;

  // One file of a batch.
  struct File {
    int dirFd = -1;         // in: its directory
    const char* name = "";  // in: its entry there
    int openError = 0;      // out: 0, or errno of the open
    ssize_t first = 0;      // out: bytes of the first read, or -errno
  };

  // A ring for one worker; null where the system gives none (or the
  // program was built without the ring's library), where MIZUTORI_IO=plain
  // asks for plain reads, or without memory for it. A batch's files stay
  // open on the ring until the next batch's take their places.
  static std::unique_ptr<UringReads> Make();
  ~UringReads();
  UringReads(const UringReads&) = delete;
  UringReads& operator=(const UringReads&) = delete;

  // Whether the files of the directory open as `dirFd` (and so of its file
  // system, which the walk never leaves) are read through the ring: those
  // where a read that gives less than asked has met the end, so that a
  // file's size need not be asked. Asked once.
  bool ShortReadIsEnd(int dirFd);
  // Opens each of `files` (at most kFiles) on a descriptor of the ring's
  // own and reads its first piece; returns once all are done. `watch` hears of a wait for the disk.
  // False when the ring failed (the files are then read plainly).
  bool Begin(File* files, unsigned count, DiskWatch* watch);
  // The first piece of file `index` of the batch.
  const unsigned char* First(unsigned index) const;
  // Reads on in file `index` from `offset`, as pread(2).
  ssize_t ReadOn(unsigned index, unsigned char* at, std::size_t size, long long offset,
                 DiskWatch* watch);

 private:
  struct Ring;
  explicit UringReads(std::unique_ptr<Ring> ring);
  std::unique_ptr<Ring> ring_;
  int shortReadIsEnd_ = -1;  // not asked yet
};

// What the block scan reads of a file of a batch: its first piece, then on
// through the ring.
class UringSource final : public ReadSource {
 public:
  UringSource(UringReads& reads, unsigned index, const UringReads::File& file, DiskWatch* watch)
      : reads_(reads), index_(index), file_(file), watch_(watch) {}
  ssize_t Read(unsigned char* at, std::size_t size) override;

 private:
  UringReads& reads_;
  unsigned index_;
  const UringReads::File& file_;
  DiskWatch* watch_;
  long long offset_ = 0;
};

}  // namespace mizutori
