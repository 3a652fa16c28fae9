#include "core/walk/room.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/pool/tuning.h"

namespace mizutori {

std::size_t DescriptorsFree() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) return static_cast<std::size_t>(-1) / 2;
  // Counted by the system's list of them; the list itself takes one.
  DIR* list = ::opendir("/proc/self/fd");
  if (!list) return 0;
  std::size_t open = 0;
  while (const dirent* entry = ::readdir(list))
    if (entry->d_name[0] != '.') ++open;
  ::closedir(list);
  open = open > 0 ? open - 1 : 0;
  const auto most = static_cast<std::size_t>(limit.rlim_cur);
  return most > open ? most - open : 0;
}

void GrowDescriptorTable() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 2) return;
  const std::size_t most = limit.rlim_cur == RLIM_INFINITY
                               ? tuning::kDescriptorTable
                               : std::min<std::size_t>(limit.rlim_cur, tuning::kDescriptorTable);
  // A duplicate at the table's last place grows the table to hold it.
  const int any = ::open("/", O_PATH | O_CLOEXEC);
  if (any < 0) return;
  const int last = ::fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(most - 1));
  if (last >= 0) ::close(last);
  ::close(any);
}

std::size_t AddressSpaceFree() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  long pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const auto used =
      static_cast<std::size_t>(pages) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto most = static_cast<std::size_t>(limit.rlim_cur);
  return most > used ? most - used : 0;
}

AheadRoom RoomFor(unsigned threads, std::size_t free, std::size_t memory) {
  AheadRoom room;
  if (free <= tuning::kDescriptorsKept) return room;
  // A quarter each for the workers' files, the subdirectories listed ahead,
  // the directories entered ahead and those waiting to be closed.
  const std::size_t quarter = (free - tuning::kDescriptorsKept) / 4;
  // Of memory, what the read-ahead may take at most (its records' budget,
  // the listings ahead, each worker's stack and buffer) is a quarter of what
  // is left at most: the rest stays the run's.
  if (memory != SIZE_MAX) {
    const std::size_t records =
        tuning::kPendingBudget + tuning::kHeadBudget + tuning::kListingBytesAhead;
    const std::size_t share = memory / 4;
    if (share <= records) return room;
    threads = static_cast<unsigned>(
        std::min<std::size_t>(threads, (share - records) / tuning::kWorkerMemory));
  }
  // The usual limit of 1,024 leaves fewer listings ahead than there could
  // be, and is not short: the room is tight only below what a quiet machine
  // enters ahead.
  room.tight = memory != SIZE_MAX || quarter < tuning::kEntersAhead;
  room.threads = static_cast<unsigned>(std::min<std::size_t>(threads, quarter));
  if (room.threads == 0) return room;
  room.dirsAhead = std::min(tuning::kDirsAhead, quarter);
  room.entersAhead = std::max<std::size_t>(1, std::min(tuning::kEntersAheadBusy, quarter));
  room.closedTogether =
      std::clamp<std::size_t>(quarter / (static_cast<std::size_t>(tuning::kClosingBatches) + 1), 1,
                              tuning::kClosedTogether);
  return room;
}

}  // namespace mizutori
