#pragma once
// Cuts a file into lines. A line ends at CR LF, at a lone CR or at a lone LF;
// the byte 0x1A ends the text as the physical end of the file does; the last
// line need not be ended. Of a line longer than 255 bytes only the first 255
// are delivered, the rest up to the line end is skipped. The search and the
// browse windows both read by this rule, so their line numbers agree.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mizutori {

inline constexpr unsigned char kEndOfText = 0x1A;

// The first CR or LF in [p, stop), or stop when there is none; looks at
// many bytes at a time.
const char* FindLineEnd(const char* p, const char* stop);

class LineReader {
 public:
  // Reads from `fd`, which stays owned by the caller.
  explicit LineReader(int fd, std::size_t bufferSize = std::size_t{64} * 1024);

  // True when the text is at its end. False also when reading ahead failed;
  // Failed() then tells, and the next ReadLine reports it.
  bool AtEnd();

  // Reads the next line into `line`, without its line end. At the end of the
  // text it delivers an empty line. False when reading from the file failed.
  bool ReadLine(std::string& line);

  // Reads and discards up to `count` lines as ReadLine would, without
  // keeping them, and stops early once the text is at its end. `read` gets
  // the number of lines read (at least one when count is not 0, as ReadLine
  // delivers an empty line at the end). False when reading failed.
  bool SkipLines(std::uint64_t count, std::uint64_t& read);

  bool Failed() const { return error_ != 0; }
  int Error() const { return error_; }

 private:
  // Refills the empty buffer; false when the read failed.
  bool Fill();
  // ReadLine into `line`, or past the line when it is nullptr.
  bool NextLine(std::string* line);

  int fd_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool noMoreData_ = false;  // physical end reached or 0x1A seen
  int error_ = 0;
};

}  // namespace mizutori
