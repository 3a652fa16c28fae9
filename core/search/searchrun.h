#pragma once
// One search run: what the search button does, from the check of the search
// text to the hand-over to the results window.

#include <chrono>
#include <optional>

#include "core/pool/scanpool.h"
#include "core/run/searchhost.h"
#include "core/run/session.h"
#include "core/scan/filescan.h"
#include "core/scan/hitentry.h"
#include "core/walk/device.h"

namespace mizutori {

// How a run reads its files.
struct RunSettings {
  // Threads that read and scan files ahead of the run, held to what helps
  // (ScanThreadsFor); 0 for the default. With 1 (or one processor) the run
  // reads every file itself, as it reaches it.
  unsigned threads = 0;
  ScanSettings scan;
  // Where the walk asks for a directory's file system; empty: the system.
  DeviceProbe deviceProbe;
  // Runs on the workers at each block and chunk they read; empty: nothing.
  WorkerProbe workerProbe;
  // Whether a worker held there waits as for the disk, or as one the system
  // does not let run.
  bool workerProbeIsDiskWait = true;
  // Whether the machine counts as busy (see PoolSettings); unset: as it is.
  std::optional<bool> busyMachine = std::nullopt;
  // How long a run on a crowded machine goes on before its spares start
  // (see PoolSettings).
  std::chrono::milliseconds sparesAfter = tuning::kSparesCrowdedAfter;
};

// Runs one whole search; returns when the run is over.
void RunSearch(SearchSession& session, RunHost host, const RunSettings& settings = {});

}  // namespace mizutori
