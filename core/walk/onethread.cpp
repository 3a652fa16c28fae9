// The walk that reads every file itself, as it reaches it: the whole run
// with one thread, and the parts of a run with workers that lie deeper
// than the walk ahead goes.
#include <string>
#include <string_view>

#include "core/run/messages.h"
#include "core/run/runsink.h"
#include "core/walk/dirstack.h"
#include "core/walk/entrystep.h"
#include "core/walk/walk.h"

namespace mizutori {
namespace {

// Walks on from the top of `stack` until the level `end` is done (or the
// base level, for a stack that lists it): true then, false when the run
// ends within.
// Each level is opened relative to the one above it and each file relative
// to its directory, so no path of any length is ever handed to the system.
bool WalkLevels(SearchSession& session, RunHost host, DirStack& stack, int end,
                const DeviceCheck& device, EntryStep& entries, const FileScan& scan,
                const MakeRoom& makeRoom) {
  const dirent* entry = stack.Next();
  for (;;) {
    host.window.ProcessEvents();
    if (session.Cancelled) return false;
    if (!entry) {
      if (stack.Level() == stack.Base()) return true;
      stack.Leave();
      session.CurrentDirFd = stack.TopFd();
      session.CurrentDir.erase(session.CurrentDir.rfind('/'));
      if (stack.Level() < end) return true;
      entry = stack.Next();
      continue;
    }
    const std::string_view name = entry->d_name;
    EntryKind kind = Classify(stack.TopFd(), entry->d_type, entry->d_name);
    if (kind == EntryKind::kDirectory) {
      if (name == "." || name == "..") {
        entry = stack.Next();
        continue;
      }
      if (device.Elsewhere(stack.TopFd(), entry->d_name)) {
        kind = EntryKind::kPassOver;
      } else {
        session.CurrentDir.append("/").append(name);
        if (stack.Level() + 1 >= kFindStackSlots) {
          host.window.ShowMessage(msg::kTooDeep);
          return false;
        }
        stack.Enter(std::string(name));
        session.CurrentDirFd = stack.TopFd();
        entry = stack.Next();
        continue;
      }
    }
    const bool goOn = entries.Take(kind, name, [&](bool passes, ScanSink& sink) {
      if (!passes) return srDone;
      // Nothing is reported before an open error, so the scan may begin
      // again once room is made; where none can be, the run cannot go on.
      for (int attempt = 0;; ++attempt) {
        const ScanResult result = scan(sink);
        if (result != srOpenError || !OutOfResources(errno)) return result;
        if (!stack.PutAsideOne() && !(makeRoom && makeRoom(attempt))) return srAddFailed;
      }
    });
    if (!goOn) return false;
    entry = stack.Next();
  }
}

}  // namespace

void WalkOneThread(SearchSession& session, RunHost host, const WalkSettings& settings) {
  FileHandle root = OpenDirectory(session.CurrentDir.empty() ? "/" : session.CurrentDir);
  if (!root.IsOpen() && OutOfResources(errno)) throw ResourceShortage{};
  DirStack stack(0, {});
  stack.OpenBase(std::move(root));
  CurrentDirDescriptor current(session);
  current.Set(stack.TopFd());
  DeviceCheck device(settings.deviceProbe);
  device.SetRoot(stack.TopFd());
  EntryStep entries(session, host);
  ScanBuffer buffer;
  WalkLevels(session, host, stack, 0, device, entries,
             [&](ScanSink& sink) { return ScanCurrentFile(session, sink, settings.scan, &buffer); },
             {});
}

bool WalkSubtreeHere(SearchSession& session, RunHost host, const DeviceCheck& device,
                     EntryStep& entries, int parentFd, int parentLevel, const std::string& name,
                     const FileScan& scan, const MakeRoom& makeRoom) {
  DirStack stack(parentLevel, makeRoom);
  stack.BorrowBase(parentFd);
  session.CurrentDir.append("/").append(name);
  stack.Enter(name);
  session.CurrentDirFd = stack.TopFd();
  return WalkLevels(session, host, stack, parentLevel + 1, device, entries, scan, makeRoom);
}

}  // namespace mizutori
