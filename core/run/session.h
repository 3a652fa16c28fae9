#pragma once
// The state of one search run and the outcome codes of scanning one file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mizutori {

// The outcome of scanning one file.
enum ScanResult : int {
  srDone = 0,            // read to its end, stopped by cancel, or not scanned
  srAddFailed = 1,       // an entry could not be added to the results list
  srMeasureFailed = 2,   // an entry's height could not be measured
  srOpenError = 101,     // the file could not be opened
  srReadError = 102,     // a line could not be read
  srTooManyLines = 888,  // the file reached its 65535th line
  srTooManyHits = 999,   // the run found its 4001st hit
};

inline constexpr int kMaxHits = 4000;
inline constexpr unsigned kMaxLines = 65534;  // lines searched in one file
inline constexpr int kFindStackSlots = 50;    // directory levels 0..49

// Fields of the search window that one run writes and the scan, the filter
// and the results window read. They keep their values until the next run.
// Paths are kept whole: a path cut at 255 bytes would name another file or
// none; only what is shown from them is cut.
struct SearchSession {
  std::string RootDir;      // starting directory, trailing "/" removed ("" for "/")
  std::string CurrentDir;   // directory being enumerated
  std::string CurrentPath;  // CurrentDir + "/" + entry name
  std::string SearchText;   // code page 932 bytes, fixed for the run
  // The UTF-8 form of a non-ASCII search text, fixed for the run; empty for
  // an ASCII text. SearchText is empty when code page 932 cannot hold it.
  std::string SearchTextUtf8;
  std::string FileName;  // name of the entry at hand
  // CurrentDir open, while the walk is in it (-1 otherwise): files are
  // opened by FileName relative to it, so that paths of any length reach them.
  int CurrentDirFd = -1;
  std::int16_t HitCount = 0;
  bool Cancelled = false;
  std::int16_t MaxHitWidth = 0;     // pixels
  std::int16_t TotalHitHeight = 0;  // pixels; additions wrap modulo 65536
};

// One entry of the results list. `Entry` is the text the list shows (at most
// 255 bytes, raw bytes: the path in the file system's encoding, the line as
// the file holds it, code page 932 or UTF-8). `Path` and `Line` are kept
// beside it so that a path with spaces, ": " or more than 255 bytes still
// leads back to its file and line.
struct HitRecord {
  std::string Entry;
  std::size_t PathEnd = 0;  // bytes of Entry up to the end of the path piece
  std::string Path;
  unsigned Line = 0;
  int Number = 0;
};

}  // namespace mizutori
