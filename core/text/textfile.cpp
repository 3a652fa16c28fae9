#include "core/text/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace mizutori {
namespace {

constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A path the system takes whole; longer ones fail with ENAMETOOLONG.
bool FitsTheSystem(const std::string& path) { return path.size() < PATH_MAX; }

// Opens the directory that holds the last component of `path` and leaves
// that component in `name`. The directories on the way are opened only to
// be passed through (O_PATH), so, as for a plain open, they need to be
// searchable, not readable.
FileHandle OpenParentOf(const std::string& path, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    name = path;
    return FileHandle(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  }
  // A path that ends in "/" names the directory itself.
  name = slash + 1 < path.size() ? path.substr(slash + 1) : std::string(1, '.');
  FileHandle dir(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::size_t start = path[0] == '/' ? 1 : 0;
  while (dir.IsOpen() && start < slash) {
    std::size_t end = path.find('/', start);
    if (end > slash) end = slash;
    if (end > start) {
      const std::string component = path.substr(start, end - start);
      dir = FileHandle(::openat(dir.fd(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    start = end + 1;
  }
  return dir;
}

OpenOutcome CheckRegular(int fd, FileHandle& file) {
  if (fd < 0) return OpenOutcome::kFailed;
  FileHandle opened(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return OpenOutcome::kFailed;
  if (!S_ISREG(st.st_mode)) return OpenOutcome::kNotRegular;
  file = FileHandle(opened.Release(), st.st_size);
  return OpenOutcome::kOpened;
}

}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    sizeAtOpen_ = other.sizeAtOpen_;
    other.fd_ = -1;
    other.sizeAtOpen_ = -1;
  }
  return *this;
}

int FileHandle::Release() {
  const int fd = fd_;
  fd_ = -1;
  sizeAtOpen_ = -1;
  return fd;
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  const int rc = ::close(fd_);
  fd_ = -1;
  sizeAtOpen_ = -1;
  // EINTR leaves the descriptor closed on Linux; only a real failure counts.
  return rc == 0 || errno == EINTR;
}

OpenOutcome OpenTextFile(const std::string& path, FileHandle& file) {
  file.Close();
  if (FitsTheSystem(path)) return CheckRegular(::open(path.c_str(), kFileFlags), file);
  std::string name;
  const FileHandle dir = OpenParentOf(path, name);
  if (!dir.IsOpen()) return OpenOutcome::kFailed;
  return OpenTextFileAt(dir.fd(), name, file);
}

OpenOutcome OpenTextFileAt(int dirFd, const std::string& name, FileHandle& file) {
  file.Close();
  return CheckRegular(::openat(dirFd, name.c_str(), kFileFlags), file);
}

FileHandle OpenDirectory(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (FitsTheSystem(path)) return FileHandle(::open(path.c_str(), kFlags));
  std::string name;
  const FileHandle dir = OpenParentOf(path, name);
  if (!dir.IsOpen()) return FileHandle();
  return FileHandle(::openat(dir.fd(), name.c_str(), kFlags));
}

FileHandle OpenSubdirectory(int dirFd, const std::string& name) {
  return FileHandle(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace mizutori
