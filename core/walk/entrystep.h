#pragma once
// What both walks do with each entry they meet, the one-thread walk and the
// walk with workers alike: how an entry is classified, and the step that
// shows it, filters it, has it scanned and reacts to the outcome.

#include <dirent.h>

#include <string>
#include <string_view>

#include "core/run/runsink.h"
#include "core/run/searchhost.h"
#include "core/run/session.h"

namespace mizutori {

enum class EntryKind {
  kDirectory,  // entered
  kFile,       // scanned when the filter lets it
  kPassOver,   // shown in the status line, never opened: links that lead
               // nowhere or to a directory, FIFOs, sockets, devices
};

// The entry `name` of the directory open as `dirFd`, from its type `type`
// as the listing gives it (a DT_ value); the system is asked only where the
// listing does not say (some file systems) and for links.
EntryKind Classify(int dirFd, unsigned char type, const char* name);

// Keeps the session's descriptor of the current directory in step with the
// walk, and takes it away when the walk ends.
class CurrentDirDescriptor {
 public:
  explicit CurrentDirDescriptor(SearchSession& session) : session_(session) {}
  ~CurrentDirDescriptor() { session_.CurrentDirFd = -1; }
  CurrentDirDescriptor(const CurrentDirDescriptor&) = delete;
  CurrentDirDescriptor& operator=(const CurrentDirDescriptor&) = delete;
  void Set(int fd) { session_.CurrentDirFd = fd; }

 private:
  SearchSession& session_;
};

// The walk's own state for its entries: the session, the window's parts
// and the status text, whose memory is kept from file to file.
class EntryStep {
 public:
  EntryStep(SearchSession& session, RunHost host)
      : session_(session), host_(host), sink_(session, host) {}

  // The entry `name` of the current directory becomes the one at hand and
  // is shown; a file the filter lets through is scanned by `scan`, given the
  // run's sink; any other is not. `scan(false, sink)` is called for a file
  // that does not pass, so that work begun for it ahead can be dropped, and
  // its result is ignored. False when the outcome ends the run.
  template <typename Scan>
  bool Take(EntryKind kind, std::string_view name, Scan&& scan) {
    session_.CurrentPath = session_.CurrentDir;
    session_.CurrentPath.append("/").append(name);
    session_.FileName = name;
    ShowSearching();
    ScanResult result = srDone;
    if (kind == EntryKind::kFile) {
      if (FilePasses())
        result = scan(true, sink_);
      else
        scan(false, sink_);
    }
    return ReactToScanResult(result);
  }

 private:
  void ShowSearching();
  bool FilePasses();
  // Shows the message for a file's outcome; false when the run must end.
  bool ReactToScanResult(ScanResult result);

  SearchSession& session_;
  RunHost host_;
  RunSink sink_;
  std::string status_;
};

}  // namespace mizutori
