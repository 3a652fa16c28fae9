#pragma once
// Files are only ever opened for reading. Opening never blocks and never
// takes a controlling terminal: a FIFO or a device is refused, not waited on.

#include <string>

namespace mizutori {

// Owns one open file descriptor and closes it on every way out.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() { Close(); }
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  int fd() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Closes the descriptor; false when the system reported a failure.
  bool Close();

 private:
  int fd_ = -1;
};

enum class OpenOutcome {
  kOpened,      // a regular file, open for reading
  kFailed,      // the file could not be opened (missing, no permission, ...)
  kNotRegular,  // a FIFO, socket, device or directory: nothing to read
};

// Opens `path` for reading only, non-blocking and without a controlling
// terminal, and checks that it is a regular file.
OpenOutcome OpenTextFile(const std::string& path, FileHandle& file);

}  // namespace mizutori
