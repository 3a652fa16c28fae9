#pragma once
// Pieces of the file scan shared by the block scan and anything that scans a
// file line by line, and the choice of the block scan's instruction set.

#include <string_view>

#include "search/searchhost.h"
#include "search/session.h"

namespace mizutori {

// Status line "検索中:" + path + " Line: " + line.
void ShowLineStatus(const SearchSession& session, SearchHost& host, unsigned line);

// One hit on `line`, whose first 255 bytes are `lineText`: raises HitCount,
// then builds, appends and measures the entry. srDone when the scan may go
// on; srTooManyHits, srAddFailed or srMeasureFailed when it must stop.
ScanResult RecordHit(SearchSession& session, SearchHost& host, unsigned line,
                     std::string_view lineText);

// The block scan finds line ends and candidates 64 bytes at a time with the
// widest instructions the processor has. Every kernel gives the same results.
enum class ScanKernel { kAuto, kPortable, kSse2, kAvx2, kAvx512 };

// Makes ScanFile use `kernel` from now on (kAuto: the best this processor
// runs). False, and nothing changed, when the processor cannot run it.
bool UseScanKernel(ScanKernel kernel);

// The bytes ScanFile reads at a time.
inline constexpr std::size_t kScanBlockSize = 256 * 1024;

// Makes ScanFile read `bytes` at a time (1 to kScanBlockSize), so that tests
// can put block ends anywhere in small files.
void SetScanBlockSize(std::size_t bytes);

}  // namespace mizutori
