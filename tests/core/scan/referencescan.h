#pragma once
// The file scan done the plain way: the line reader, one line at a time, the
// comparison at every start position. The block scan must give the very
// same entries and outcome.

#include "core/run/searchhost.h"
#include "core/run/session.h"

namespace mizutori::test {

ScanResult ScanFileByLines(SearchSession& session, RunHost host);

}  // namespace mizutori::test
