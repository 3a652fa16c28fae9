#pragma once
// The run's own sink for the file scan: each report acts on the session and
// the window at once, as the one-thread run has it.

#include <string>
#include <string_view>

#include "core/run/searchhost.h"
#include "core/run/session.h"
#include "core/scan/filescan.h"

namespace mizutori {

// One hit on `line`, whose first 255 bytes are `lineText`: raises HitCount,
// then builds, appends and measures the entry. srDone when the scan may go
// on; srTooManyHits, srAddFailed or srMeasureFailed when it must stop.
ScanResult RecordHit(SearchSession& session, HitSink& hits, unsigned line,
                     std::string_view lineText);

// Its members are compiled with the core alone (none inline), as the core
// is without the sanitizer's check of dynamic types that the descriptor
// limits of its tests would break.
class RunSink final : public ScanSink {
 public:
  RunSink(SearchSession& session, RunHost host) : session_(session), host_(host) {}

  // Status line "検索中:" + path + " Line: " + line.
  void Status(unsigned line) override;
  bool EventPoint() override;
  bool CaseSensitive() override;
  ScanResult Hit(unsigned line, std::string_view text) override;

 private:
  SearchSession& session_;
  RunHost host_;
  std::string status_;  // the status text, its memory kept from line to line
};

// The forms of the search text the session holds.
inline SearchForms FormsOf(const SearchSession& session) {
  return {session.SearchText, session.SearchTextUtf8, session.SearchTextEucJp};
}

// Scans the file at session.CurrentPath (by session.FileName within
// session.CurrentDirFd while the walk is there): appends one entry per line
// that holds the search text and keeps the counters and extents up to date.
ScanResult ScanCurrentFile(SearchSession& session, RunHost host, const ScanSettings& settings = {},
                           ScanBuffer* buffer = nullptr);
// The same, reporting to `sink`.
ScanResult ScanCurrentFile(const SearchSession& session, ScanSink& sink,
                           const ScanSettings& settings, ScanBuffer* buffer);

}  // namespace mizutori
