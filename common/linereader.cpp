/*
 * Splits a descriptor's bytes into lines ended by LF, CR or CR LF. AtEnd and ReadLine both call
 * Fill for another block once pos_ reaches end_. A read error stays in error_ and makes both
 * return false from then on, so a false from AtEnd can mean failure as well as remaining text.
 */
#include "common/linereader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/shorttext.h"

namespace mizutori {

LineReader::LineReader(int fd, std::size_t bufferSize) : fd_(fd), buffer_(bufferSize) {}

bool LineReader::Fill() {
  pos_ = end_ = 0;
  if (noMoreData_) return true;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    if (n == 0) {
      noMoreData_ = true;
      return true;
    }
    end_ = static_cast<std::size_t>(n);
    break;
  }
  // The kEndOfText byte ends the data wherever it stands: the rest of the block is cut off and
  // nothing more is read.
  if (const void* eot = std::memchr(buffer_.data(), kEndOfText, end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(eot) - buffer_.data());
    noMoreData_ = true;
  }
  return true;
}

bool LineReader::AtEnd() {
  if (error_ != 0) return false;
  if (pos_ < end_) return false;
  if (noMoreData_) return true;
  if (!Fill()) return false;
  return pos_ == end_ && noMoreData_;
}

bool LineReader::ReadLine(std::string& line) {
  line.clear();
  if (error_ != 0) return false;
  for (;;) {
    if (pos_ == end_) {
      if (noMoreData_) return true;
      if (!Fill()) return false;
      if (pos_ == end_) return true;
    }
    const char* start = buffer_.data() + pos_;
    const char* stop = buffer_.data() + end_;
    const char* p = start;
    while (p != stop && *p != '\r' && *p != '\n') ++p;
    // Bytes past kShortTextMax are dropped, but pos_ still moves over them, so the next call
    // starts on the next line.
    const std::size_t room = kShortTextMax - line.size();
    const std::size_t take = static_cast<std::size_t>(p - start);
    line.append(start, take < room ? take : room);
    pos_ += take;
    if (p == stop) continue;  // the line goes on in the next block
    ++pos_;
    if (*p == '\n') return true;
    // A CR; an LF right after it belongs to the same line end.
    if (pos_ == end_) {
      if (noMoreData_) return true;
      if (!Fill()) return true;  // the line is complete; the failure shows next time
      if (pos_ == end_) return true;
    }
    if (buffer_[pos_] == '\n') ++pos_;
    return true;
  }
}

}  // namespace mizutori
