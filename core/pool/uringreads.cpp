#include "core/pool/uringreads.h"

#include <fcntl.h>
#if MIZUTORI_HAVE_URING
#include <liburing.h>
#endif
#include <linux/magic.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace mizutori {

#if MIZUTORI_HAVE_URING

namespace {

enum Op : unsigned { kOpen, kRead, kReadOn };
constexpr __u64 Tag(unsigned index, Op op) { return (__u64{index} << 2) | op; }
constexpr unsigned IndexOf(__u64 tag) { return static_cast<unsigned>(tag >> 2); }
constexpr Op OpOf(__u64 tag) { return static_cast<Op>(tag & 3); }

// As the plain open has it, but for the close on exec, which a descriptor
// of the ring's own has no use for, and links, which the worker reads
// plainly (one may lead to a file system that gives less than asked).
constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;

bool PlainAsked() {
  const char* io = std::getenv("MIZUTORI_IO");
  return io && std::string_view(io) == "plain";
}

}  // namespace

struct UringReads::Ring {
  io_uring ring{};
  bool ready = false;
  unsigned char* pieces = nullptr;  // kFiles of kFirst bytes
  // A submission or a wait failed: reads may still be under way into the
  // pieces, so the ring is not used again, nor are its pieces given back.
  bool broken = false;
  ~Ring() {
    if (ready) io_uring_queue_exit(&ring);
    if (!broken) std::free(pieces);
  }
  // Submits every request prepared; false (and broken) when some could
  // not be, or their answers not be waited for.
  bool SubmitAll(unsigned prepared) {
    unsigned submitted = 0;
    while (submitted < prepared) {
      const int got = io_uring_submit(&ring);
      if (got == -EINTR || got == -EAGAIN) continue;
      if (got <= 0) {
        broken = true;
        return false;
      }
      submitted += static_cast<unsigned>(got);
    }
    return true;
  }
  // The next answer; null (and broken) when it cannot be waited for.
  io_uring_cqe* Next(DiskWatch* watch) {
    io_uring_cqe* cqe = nullptr;
    if (io_uring_peek_cqe(&ring, &cqe) == 0) return cqe;
    // Not there yet: a wait for the disk, or for the system's own workers
    // that open what is not in memory.
    if (watch) {
      watch->RingWaited();
      watch->DiskWait(true);
    }
    int waited;
    do waited = io_uring_wait_cqe(&ring, &cqe);
    while (waited == -EINTR);
    if (watch) watch->DiskWait(false);
    if (waited == 0 && cqe) return cqe;
    broken = true;
    return nullptr;
  }
};

UringReads::UringReads(std::unique_ptr<Ring> ring) : ring_(std::move(ring)) {}
UringReads::~UringReads() = default;

std::unique_ptr<UringReads> UringReads::Make() {
  if (PlainAsked()) return nullptr;
  std::unique_ptr<Ring> ring(new (std::nothrow) Ring);
  if (!ring) return nullptr;
  ring->pieces = static_cast<unsigned char*>(std::malloc(kFiles * kFirst));
  if (!ring->pieces) return nullptr;
  // One submitter, the worker. What the page cache holds is read as it is
  // submitted, and its completion is there when the submission returns.
  io_uring_params params{};
  params.flags = IORING_SETUP_SINGLE_ISSUER;
  if (io_uring_queue_init_params(4 * kFiles, &ring->ring, &params) != 0) {
    // Kernels before 6.0 do not know it: the ring without.
    params = {};
    if (io_uring_queue_init_params(4 * kFiles, &ring->ring, &params) != 0) return nullptr;
  }
  ring->ready = true;
  if (io_uring_register_files_sparse(&ring->ring, kFiles) != 0) return nullptr;
  return std::unique_ptr<UringReads>(new (std::nothrow) UringReads(std::move(ring)));
}

bool UringReads::ShortReadIsEnd(int dirFd) {
  if (shortReadIsEnd_ < 0) {
    // File systems whose files hold what they hold: a read gives less than
    // asked only at the end. Those that make their files up as they are
    // read (the system's own, some of a network or a user's) may give less
    // at any read, and are read plainly, which asks their size.
    struct statfs fs {};
    shortReadIsEnd_ = 0;
    if (::fstatfs(dirFd, &fs) == 0) {
      switch (static_cast<unsigned long>(fs.f_type)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case SQUASHFS_MAGIC:
        case ISOFS_SUPER_MAGIC:
        case MSDOS_SUPER_MAGIC:
        case EXFAT_SUPER_MAGIC:
        case 0x5346544e:  // ntfs3
        case 0x2fc12fc1:  // zfs
          shortReadIsEnd_ = 1;
          break;
        default:
          break;
      }
    }
  }
  return shortReadIsEnd_ == 1;
}

const unsigned char* UringReads::First(unsigned index) const {
  return ring_->pieces + std::size_t{index} * kFirst;
}

bool UringReads::Begin(File* files, unsigned count, DiskWatch* watch) {
  if (ring_->broken) return false;
  io_uring& ring = ring_->ring;
  for (unsigned i = 0; i < count; ++i) {
    File& file = files[i];
    // A file opened into a place already taken replaces the one there: the
    // last batch's files close as this one's open.
    io_uring_sqe* open = io_uring_get_sqe(&ring);
    io_uring_sqe* read = io_uring_get_sqe(&ring);
    if (!open || !read) {
      ring_->broken = true;  // what was prepared would go with the next call
      return false;
    }
    io_uring_prep_openat_direct(open, file.dirFd, file.name, kOpenFlags, 0, i);
    open->flags |= IOSQE_IO_LINK;
    io_uring_sqe_set_data64(open, Tag(i, kOpen));
    io_uring_prep_read(read, static_cast<int>(i), ring_->pieces + std::size_t{i} * kFirst, kFirst,
                       0);
    read->flags |= IOSQE_FIXED_FILE;
    io_uring_sqe_set_data64(read, Tag(i, kRead));
  }
  if (!ring_->SubmitAll(2 * count)) return false;
  for (unsigned left = 2 * count; left > 0; --left) {
    io_uring_cqe* cqe = ring_->Next(watch);
    if (!cqe) return false;
    const unsigned index = IndexOf(cqe->user_data);
    const int res = cqe->res;
    File& file = files[index];
    switch (OpOf(cqe->user_data)) {
      case kOpen:
        file.openError = res < 0 ? -res : 0;
        break;
      case kRead:
        file.first = res;
        break;
      case kReadOn:
        break;
    }
    io_uring_cqe_seen(&ring, cqe);
  }
  return true;
}

ssize_t UringReads::ReadOn(unsigned index, unsigned char* at, std::size_t size, long long offset,
                           DiskWatch* watch) {
  io_uring& ring = ring_->ring;
  io_uring_sqe* read = ring_->broken ? nullptr : io_uring_get_sqe(&ring);
  if (!read) {
    errno = EIO;
    return -1;
  }
  io_uring_prep_read(read, static_cast<int>(index), at, static_cast<unsigned>(size),
                     static_cast<__u64>(offset));
  read->flags |= IOSQE_FIXED_FILE;
  io_uring_sqe_set_data64(read, Tag(index, kReadOn));
  io_uring_cqe* cqe = ring_->SubmitAll(1) ? ring_->Next(watch) : nullptr;
  if (!cqe) {
    errno = EIO;
    return -1;
  }
  const int res = cqe->res;
  io_uring_cqe_seen(&ring, cqe);
  if (res < 0) {
    errno = -res;
    return -1;
  }
  return res;
}

#else

// Built without the ring's library: every worker reads plainly.
struct UringReads::Ring {};
UringReads::UringReads(std::unique_ptr<Ring> ring) : ring_(std::move(ring)) {}
UringReads::~UringReads() = default;
std::unique_ptr<UringReads> UringReads::Make() { return nullptr; }
const unsigned char* UringReads::First(unsigned) const { return nullptr; }
bool UringReads::Begin(File*, unsigned, DiskWatch*) { return false; }
bool UringReads::ShortReadIsEnd(int) { return false; }
ssize_t UringReads::ReadOn(unsigned, unsigned char*, std::size_t, long long, DiskWatch*) {
  errno = EIO;
  return -1;
}

#endif

ssize_t UringSource::Read(unsigned char* at, std::size_t size) {
  // The first piece, as far as it goes; then on through the ring.
  if (file_.first < 0) {
    errno = static_cast<int>(-file_.first);
    return -1;
  }
  const auto first = static_cast<long long>(file_.first);
  if (offset_ < first) {
    const std::size_t give = std::min(size, static_cast<std::size_t>(first - offset_));
    std::memcpy(at, reads_.First(index_) + offset_, give);
    offset_ += static_cast<long long>(give);
    return static_cast<ssize_t>(give);
  }
  const ssize_t got = reads_.ReadOn(index_, at, size, offset_, watch_);
  if (got > 0) offset_ += got;
  return got;
}

}  // namespace mizutori
