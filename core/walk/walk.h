#pragma once
// The two walks of a search run: depth-first, pre-order, entries in the
// file system's order. The one-thread walk reads every file as it reaches
// it; the walk with workers has the files read ahead on worker threads and
// gives the very same results, messages and event points.

#include "core/pool/scanpool.h"
#include "core/run/searchhost.h"
#include "core/run/session.h"
#include "core/scan/filescan.h"
#include "core/walk/device.h"

namespace mizutori {

struct WalkSettings {
  ScanSettings scan;
  DeviceProbe deviceProbe;  // empty: the system's
};

// Walks from session.CurrentDir. Returns when the tree is done, the run is
// cancelled, the tree is too deep or a file's outcome ends the run.
void WalkOneThread(SearchSession& session, RunHost host, const WalkSettings& settings);

// The same with `pool.threads` workers reading ahead; the one-thread walk
// when the system gives no thread.
void WalkWithWorkers(SearchSession& session, RunHost host, const WalkSettings& settings,
                     const PoolSettings& pool);

}  // namespace mizutori
