#pragma once
// Files are only ever opened for reading. Opening never blocks and never
// takes a controlling terminal: a FIFO or a device is refused, not waited on.
// Paths of any length are reached: a path too long for the system is opened
// one directory at a time, each relative to the one above it.

#include <dirent.h>
#include <unistd.h>

#include <string>

namespace mizutori {

enum class OpenOutcome {
  kOpened,      // a regular file, open for reading
  kFailed,      // the file could not be opened (missing, no permission, ...)
  kNotRegular,  // a FIFO, socket, device or directory: nothing to read
};

// Owns one open file descriptor and closes it on every way out.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(int fd, long long sizeAtOpen) : fd_(fd), sizeAtOpen_(sizeAtOpen) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), sizeAtOpen_(other.sizeAtOpen_) {
    other.fd_ = -1;
    other.sizeAtOpen_ = -1;
  }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // The size of the regular file when it was opened, -1 when not known.
  long long SizeAtOpen() const { return sizeAtOpen_; }
  // Gives the descriptor up to the caller, who closes it.
  int Release();
  // Closes the descriptor; false when the system reported a failure.
  bool Close();

 private:
  int fd_ = -1;
  long long sizeAtOpen_ = -1;
};

// Opens `path` for reading only, non-blocking and without a controlling
// terminal, and checks that it is a regular file.
OpenOutcome OpenTextFile(const std::string& path, FileHandle& file);

// The same for the entry `name` of the directory open as `dirFd`.
OpenOutcome OpenTextFileAt(int dirFd, const std::string& name, FileHandle& file);

// Opens the directory at `path` for listing; a link on the way or at its end
// is followed as the system does for any path. Not open when it fails.
FileHandle OpenDirectory(const std::string& path);

// Opens the subdirectory `name` of the directory open as `dirFd` for
// listing; a link is not followed. Not open when it fails.
FileHandle OpenSubdirectory(int dirFd, const std::string& name);

// A directory open for listing, shared by everyone who still needs it open:
// closed when the last of them lets it go. Only its descriptor: the many
// held open ahead of the run take no buffer each, as a stream would.
class OpenDir {
 public:
  explicit OpenDir(int fd) : fd_(fd) {}
  ~OpenDir() { ::close(fd_); }
  OpenDir(const OpenDir&) = delete;
  OpenDir& operator=(const OpenDir&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace mizutori
