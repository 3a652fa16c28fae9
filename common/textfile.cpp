/*
 * Opens regular files for reading and passes the descriptor on through a move-only handle, so one
 * owner closes it.
 */
#include "common/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mizutori {

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  const int rc = ::close(fd_);
  // Cleared whatever close returned, so a later Close cannot hit a descriptor number that has been
  // reused.
  fd_ = -1;
  // EINTR leaves the descriptor closed on Linux; only a real failure counts.
  return rc == 0 || errno == EINTR;
}

OpenOutcome OpenTextFile(const std::string& path, FileHandle& file) {
  file.Close();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return OpenOutcome::kFailed;
  FileHandle opened(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return OpenOutcome::kFailed;
  // Tests the open descriptor, not the path, so the file checked is the one read.
  if (!S_ISREG(st.st_mode)) return OpenOutcome::kNotRegular;
  file = std::move(opened);
  return OpenOutcome::kOpened;
}

}  // namespace mizutori
