#pragma once
// The two walks of a search run: depth-first, pre-order, entries in the
// file system's order. The one-thread walk reads every file as it reaches
// it; the walk with workers has the files read ahead on worker threads and
// gives the very same results, messages and event points.

#include <functional>
#include <string>

#include "core/pool/scanpool.h"
#include "core/run/searchhost.h"
#include "core/run/session.h"
#include "core/scan/filescan.h"
#include "core/walk/device.h"
#include "core/walk/dirstack.h"
#include "core/walk/entrystep.h"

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

// Scans the session's current file into the sink, as ScanCurrentFile does.
using FileScan = std::function<ScanResult(ScanSink&)>;

// Within the walk with workers, on the run's thread: the subdirectory
// `name` of the directory open as `parentFd` at level `parentLevel`, walked
// whole by the run itself as the one-thread walk walks it, from the step
// that meets it on. session.CurrentDir is the parent's on the call and
// again on return; false when the run ends within. Where descriptors or
// memory run out, `makeRoom` is asked once the walk has closed what it can.
bool WalkSubtreeHere(SearchSession& session, RunHost host, const DeviceCheck& device,
                     EntryStep& entries, int parentFd, int parentLevel, const std::string& name,
                     const FileScan& scan, const MakeRoom& makeRoom);

}  // namespace mizutori
