#pragma once
// The outcome of scanning one file, and the limits a scan holds to.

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

}  // namespace mizutori
