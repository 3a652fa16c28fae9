#include "core/walk/dirstack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace mizutori {

DirStack::~DirStack() {
  for (int level = base_; level <= top_; ++level) Release(slots_[level]);
}

void DirStack::OpenBase(FileHandle dir) {
  top_ = base_;
  Adopt(Top(), std::move(dir));
}

void DirStack::BorrowBase(int fd) {
  top_ = base_;
  Top().fd = fd;
  Top().borrowed = true;
}

void DirStack::Adopt(Slot& slot, FileHandle dir) {
  std::string name = std::move(slot.name);
  slot = Slot{};
  slot.name = std::move(name);
  if (!dir.IsOpen()) return;
  DIR* listing = ::fdopendir(dir.fd());
  if (!listing) {
    // Out of memory for the listing's buffer: as out of descriptors.
    if (!OutOfResources(errno)) return;
    throw ResourceShortage{};
  }
  slot.dir = listing;
  slot.fd = dir.Release();
}

void DirStack::Release(Slot& slot) {
  if (slot.dir)
    ::closedir(slot.dir);
  else if (slot.fd >= 0 && !slot.borrowed)
    ::close(slot.fd);
  slot = Slot{};
}

int DirStack::OpenCount() const {
  int open = 0;
  for (int level = base_; level <= top_; ++level)
    if (slots_[level].fd >= 0 && !slots_[level].borrowed) ++open;
  return open;
}

bool DirStack::PutAsideOne() { return PutAsideBelow(top_); }

bool DirStack::PutAsideBelow(int limit) {
  // The oldest first: the walk comes back to it last.
  int level = base_ + 1;
  while (level < limit && (slots_[level].fd < 0 || slots_[level].borrowed)) ++level;
  if (level >= limit) return false;
  Slot& slot = slots_[level];
  if (slot.dir) {
    // What the listing has not delivered yet, in its order.
    errno = 0;
    while (const dirent* entry = ::readdir(slot.dir)) {
      slot.rest.emplace_back(entry->d_name, entry->d_type);
    }
  }
  struct stat st {};
  if (::fstat(slot.fd, &st) == 0) {
    slot.device = st.st_dev;
    slot.inode = st.st_ino;
  }
  if (slot.dir)
    ::closedir(slot.dir);
  else
    ::close(slot.fd);
  slot.dir = nullptr;
  slot.fd = -1;
  slot.aside = true;
  return true;
}

FileHandle DirStack::OpenRoomy(int dirFd, const std::string& name) {
  for (int attempt = 0;; ++attempt) {
    FileHandle dir = OpenSubdirectory(dirFd, name);
    if (dir.IsOpen() || !OutOfResources(errno)) return dir;
    if (PutAsideBelow(openFrom_)) continue;
    if (makeRoom_ && makeRoom_(attempt)) continue;
    throw ResourceShortage{};
  }
}

void DirStack::Enter(const std::string& name) {
  if (OpenCount() >= kOpenMost) PutAsideBelow(top_);
  const int parentFd = Top().fd;
  openFrom_ = top_;
  FileHandle dir = parentFd >= 0 ? OpenRoomy(parentFd, name) : FileHandle();
  ++top_;
  Top().name = name;
  Adopt(Top(), std::move(dir));
}

void DirStack::Leave() {
  Release(Top());
  --top_;
  if (Top().aside && Top().fd < 0) Reopen(top_);
}

void DirStack::Reopen(int level) {
  int from = level - 1;
  while (from > base_ && slots_[from].fd < 0) --from;
  Slot& slot = slots_[level];
  FileHandle dir;
  if (slots_[from].fd >= 0) {
    // Only levels below the one it starts from may be put aside meanwhile.
    openFrom_ = from;
    int at = slots_[from].fd;
    for (int step = from + 1; step <= level; ++step) {
      FileHandle next = OpenRoomy(at, slots_[step].name);
      dir = std::move(next);
      if (!dir.IsOpen()) break;
      at = dir.fd();
    }
  }
  struct stat st {};
  if (dir.IsOpen() && ::fstat(dir.fd(), &st) == 0 && st.st_dev == slot.device &&
      st.st_ino == slot.inode) {
    slot.fd = dir.Release();
    return;
  }
  // Gone or replaced since it was put aside: what was left of it is not
  // there any more.
  slot.rest.clear();
  slot.next = 0;
}

const dirent* DirStack::Next() {
  Slot& slot = Top();
  if (slot.dir) return ::readdir(slot.dir);
  if (slot.next >= slot.rest.size()) return nullptr;
  const auto& [name, type] = slot.rest[slot.next];
  const std::size_t size = std::min(name.size(), sizeof entry_.d_name - 1);
  std::memcpy(entry_.d_name, name.data(), size);
  entry_.d_name[size] = '\0';
  entry_.d_type = type;
  // Any number but 0, which would mean an entry to pass over.
  entry_.d_ino = 1;
  ++slot.next;
  return &entry_;
}

}  // namespace mizutori
