#pragma once
// One search run: what the search button does, from the check of the search
// text to the hand-over to the results window.

#include <string>
#include <string_view>
#include <vector>

#include "search/filescan.h"
#include "search/searchhost.h"
#include "search/session.h"

namespace mizutori {

// Runs one whole search; returns when the run is over.
void RunSearch(SearchSession& session, SearchHost& host);

// Scans the file at session.CurrentPath: appends one entry per line that
// holds session.SearchText and keeps the counters and extents up to date.
ScanResult ScanFile(SearchSession& session, SearchHost& host, const ScanSettings& settings = {});

// File-name filter: true when the file may be scanned as far as the leading
// (trailing) characters of session.FileName are concerned. Pure tests.
bool LeadingFilterPasses(const SearchSession& session, const std::vector<std::string>& texts);
bool TrailingFilterPasses(const SearchSession& session, const std::vector<std::string>& texts);

// The entry text: number, ": ", path, ": ", "Line", line number, ": ", line
// text; cut after its 255th byte.
HitRecord MakeHitEntry(int number, const std::string& path, unsigned line, std::string_view text);

}  // namespace mizutori
