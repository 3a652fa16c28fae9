#pragma once
// One search run: what the search button does, from the check of the search
// text to the hand-over to the results window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run/searchhost.h"
#include "core/run/session.h"
#include "core/scan/filescan.h"

namespace mizutori {

// How a run reads its files.
struct RunSettings {
  // Threads that read and scan files ahead of the run; 0 for the hardware's
  // count. With 1 the run reads every file itself, as it reaches it.
  unsigned threads = 0;
  ScanSettings scan;
};

// Runs one whole search; returns when the run is over.
void RunSearch(SearchSession& session, SearchHost& host, const RunSettings& settings = {});

// The walk stays on the file system of its starting directory: it asks for
// the device of every subdirectory (the entry `name` of the directory open as
// `dirFd`, "." for that directory itself), without following a link or
// mounting an automount point; nullopt when that cannot be asked. Tests put a
// stand-in here to place a directory on another file system without mounting
// one; an empty function restores the system's answer. Set it only between
// runs: the workers that list directories ahead call it too, at once.
using DeviceProbe = std::function<std::optional<std::uint64_t>(int dirFd, const char* name)>;
void SetDeviceProbe(DeviceProbe probe);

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
