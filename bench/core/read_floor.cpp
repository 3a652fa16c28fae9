// The floor a tree search cannot go below: list the tree on one thread, then
// read every regular file on N threads into a buffer, nothing else: no line
// ends, no comparison, no results. compare.py times it beside mizutori-scan
// and ripgrep.
//
//     read_floor [--uring] THREADS TREE
//
// Plainly, each thread opens, reads with pread and closes one file after
// another. With --uring each thread keeps 32 files in flight through a ring
// of its own: an open into a descriptor of the ring's (not of the process's
// table) linked to a read of 256 KiB, further reads while a read fills the
// buffer, then a close, the completions reaped in batches.
//
// Prints the files and bytes read and the time each half took: the listing
// is on one thread, so the reading alone is the floor of what N threads can
// do with the files. Links are not followed and the walk stays on one file
// system, as mizutori-scan's does.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef MIZUTORI_HAVE_URING
#include <liburing.h>
#endif

namespace {

constexpr std::size_t kBuffer = 256 * 1024;

void List(const std::string& dir, dev_t device, std::vector<std::string>& files) {
  DIR* stream = ::opendir(dir.c_str());
  if (!stream) return;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = dir + "/" + name;
    if (entry->d_type == DT_REG) {
      files.push_back(path);
    } else if (entry->d_type == DT_DIR) {
      struct stat st;
      if (::lstat(path.c_str(), &st) == 0 && st.st_dev == device) List(path, device, files);
    }
  }
  ::closedir(stream);
}

unsigned long long ReadPlainly(const std::vector<std::string>& files,
                               std::atomic<std::size_t>& next) {
  std::vector<char> buffer(kBuffer);
  unsigned long long bytes = 0;
  for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();) {
    const int fd = ::open(files[i].c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    off_t at = 0;
    for (ssize_t got; (got = ::pread(fd, buffer.data(), buffer.size(), at)) > 0;) {
      at += got;
      bytes += static_cast<unsigned long long>(got);
    }
    ::close(fd);
  }
  return bytes;
}

#ifdef MIZUTORI_HAVE_URING
constexpr unsigned kInFlight = 32;

// One file in flight: its slot in the ring's table of descriptors is its index.
struct Slot {
  off_t at = 0;
  // Not cleared: 32 buffers a thread, cleared, took longer than reading a
  // tree of small files.
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBuffer);
};

// What a completion is of, beside its slot's index.
enum Kind : std::uint64_t { kOpen = 1, kRead = 2, kClose = 3 };

// False when no ring can be had; the caller then reads plainly. `ready`
// runs once the ring is set up, before the reading, `done` after it, before
// the ring is taken down.
bool ReadThroughRing(const std::vector<std::string>& files, std::atomic<std::size_t>& next,
                     unsigned long long& bytes, const std::function<void()>& ready,
                     const std::function<void()>& done) {
  io_uring ring;
  if (io_uring_queue_init(2 * kInFlight, &ring, 0) != 0) return false;
  if (io_uring_register_files_sparse(&ring, kInFlight) != 0) {
    io_uring_queue_exit(&ring);
    return false;
  }
  std::vector<Slot> slots(kInFlight);
  ready();
  unsigned busy = 0;
  const auto tag = [](io_uring_sqe* sqe, unsigned i, Kind kind) {
    io_uring_sqe_set_data64(sqe, (std::uint64_t{kind} << 32) | i);
  };
  const auto read = [&](unsigned i) {
    io_uring_sqe* sqe = io_uring_get_sqe(&ring);
    io_uring_prep_read(sqe, static_cast<int>(i), slots[i].buffer.get(), kBuffer,
                       static_cast<std::uint64_t>(slots[i].at));
    sqe->flags |= IOSQE_FIXED_FILE;
    tag(sqe, i, kRead);
  };
  const auto close = [&](unsigned i) {
    io_uring_sqe* sqe = io_uring_get_sqe(&ring);
    io_uring_prep_close_direct(sqe, i);
    tag(sqe, i, kClose);
  };
  // Opens the next file in slot `i`; false when none is left.
  const auto open = [&](unsigned i) {
    const std::size_t file = next.fetch_add(1, std::memory_order_relaxed);
    if (file >= files.size()) {
      --busy;
      return false;
    }
    slots[i].at = 0;
    io_uring_sqe* sqe = io_uring_get_sqe(&ring);
    // A descriptor of the ring's is never the process's, so it takes no
    // O_CLOEXEC (the open fails with EINVAL).
    io_uring_prep_openat_direct(sqe, AT_FDCWD, files[file].c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0, i);
    // Where the open fails, its read completes as cancelled.
    sqe->flags |= IOSQE_IO_LINK;
    tag(sqe, i, kOpen);
    read(i);
    return true;
  };
  for (unsigned i = 0; i < kInFlight; ++i) {
    ++busy;
    if (!open(i)) break;
  }
  while (busy > 0) {
    io_uring_submit_and_wait(&ring, 1);
    io_uring_cqe* cqe;
    unsigned head;
    unsigned seen = 0;
    io_uring_for_each_cqe(&ring, head, cqe) {
      ++seen;
      const std::uint64_t data = io_uring_cqe_get_data64(cqe);
      const auto i = static_cast<unsigned>(data & 0xffffffffu);
      const int result = cqe->res;
      switch (data >> 32) {
        case kOpen:
          break;
        case kRead:
          if (result == -ECANCELED) {
            open(i);  // never opened: nothing to close
          } else if (result == static_cast<int>(kBuffer)) {
            slots[i].at += result;
            bytes += static_cast<unsigned long long>(result);
            read(i);
          } else {
            if (result > 0) bytes += static_cast<unsigned long long>(result);
            close(i);
          }
          break;
        case kClose:
          open(i);
          break;
      }
    }
    io_uring_cq_advance(&ring, seen);
  }
  done();
  io_uring_queue_exit(&ring);
  return true;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  bool uring = argc > 1 && std::strcmp(argv[1], "--uring") == 0;
  if (uring) {
    --argc;
    ++argv;
  }
  if (argc != 3) {
    std::fputs("usage: read_floor [--uring] THREADS TREE\n", stderr);
    return 2;
  }
#ifndef MIZUTORI_HAVE_URING
  if (uring) {
    std::fputs("read_floor: built without liburing\n", stderr);
    return 2;
  }
#endif
  const unsigned threads = static_cast<unsigned>(std::atoi(argv[1]));
  struct stat root;
  if (threads == 0 || ::stat(argv[2], &root) != 0) return 2;
  std::vector<std::string> files;
  const auto start = std::chrono::steady_clock::now();
  List(argv[2], root.st_dev, files);
  const auto listed = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next{0};
  std::atomic<unsigned long long> bytes{0};
  std::atomic<bool> noRing{false};
  // The reading is timed from when every thread has started (and set its
  // ring up) to when the last is done reading, before it takes its ring
  // down: taking 12 rings down took 7 ms, longer than reading a small tree.
  std::latch ready(threads);
  std::latch go(1);
  std::mutex doneLock;
  auto lastDone = std::chrono::steady_clock::time_point::min();
  const auto done = [&] {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(doneLock);
    lastDone = std::max(lastDone, now);
  };
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      bool waited = false;
      const auto begin = [&] {
        waited = true;
        ready.count_down();
        go.wait();
      };
      unsigned long long mine = 0;
      bool read = false;
#ifdef MIZUTORI_HAVE_URING
      if (uring) {
        read = ReadThroughRing(files, next, mine, begin, done);
        if (!read) noRing = true;
      }
#endif
      if (!waited) begin();
      if (!read) {
        mine += ReadPlainly(files, next);
        done();
      }
      bytes += mine;
    });
  }
  ready.wait();
  const auto begun = std::chrono::steady_clock::now();
  go.count_down();
  for (std::thread& worker : workers) worker.join();
  if (noRing) std::fputs("read_floor: no ring could be had; read plainly\n", stderr);
  const auto read = lastDone;
  const auto ms = [](auto span) { return std::chrono::duration<double, std::milli>(span).count(); };
  std::printf("%zu files, %llu bytes, listed in %.3f ms, read in %.3f ms\n", files.size(),
              bytes.load(), ms(listed - start), ms(read - begun));
  return 0;
}
