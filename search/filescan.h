#pragma once
// Pieces of the file scan shared by the block scan and anything that scans a
// file line by line.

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

}  // namespace mizutori
