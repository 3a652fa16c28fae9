#pragma once
// The state of one search run, with the outcome codes of scanning one file
// and the results list's entries it makes.

#include <cstdint>
#include <string>

#include "core/scan/hitentry.h"
#include "core/scan/scanresult.h"

namespace mizutori {

inline constexpr int kFindStackSlots = 50;  // directory levels 0..49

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
  // The EUC-JP form of a non-ASCII search text, fixed for the run; empty
  // for an ASCII text and for one EUC-JP cannot hold.
  std::string SearchTextEucJp;
  std::string FileName;  // name of the entry at hand
  // CurrentDir open, while the walk is in it (-1 otherwise): files are
  // opened by FileName relative to it, so that paths of any length reach them.
  int CurrentDirFd = -1;
  std::int16_t HitCount = 0;
  bool Cancelled = false;
  // The run ended for want of descriptors or memory: what it found is
  // shown, but no run that ended so says it found nothing.
  bool RanShort = false;
  std::int16_t MaxHitWidth = 0;     // pixels
  std::int16_t TotalHitHeight = 0;  // pixels; additions wrap modulo 65536
};

}  // namespace mizutori
