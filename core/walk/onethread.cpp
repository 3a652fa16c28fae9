// The one-thread walk: each directory level holds one open enumeration, and
// every file is read as the walk reaches it.
#include <array>
#include <string>
#include <string_view>

#include "core/run/messages.h"
#include "core/walk/entrystep.h"
#include "core/walk/walk.h"

namespace mizutori {
namespace {

// The open enumerations of one walk, one per directory level; a level whose
// directory could not be opened holds none and delivers no entry.
class FindStack {
 public:
  FindStack() { slots_.fill(nullptr); }
  ~FindStack() {
    for (int level = 0; level < kFindStackSlots; ++level) Release(level);
  }
  FindStack(const FindStack&) = delete;
  FindStack& operator=(const FindStack&) = delete;

  // Takes over `dir` for the level; a directory that could not be opened
  // or listed leaves the level without an enumeration.
  void Open(int level, FileHandle dir) {
    Release(level);
    if (!dir.IsOpen()) return;
    slots_[level] = ::fdopendir(dir.fd());
    if (slots_[level]) dir.Release();
  }
  // The next entry of the level; nullptr when it has none (exhausted or not
  // listable, which count the same). Valid until the level is asked again.
  const dirent* Next(int level) {
    DIR* dir = slots_[level];
    return dir ? ::readdir(dir) : nullptr;
  }
  // The level's directory descriptor, -1 when it has none.
  int Fd(int level) const { return slots_[level] ? ::dirfd(slots_[level]) : -1; }
  void Release(int level) {
    if (slots_[level]) ::closedir(slots_[level]);
    slots_[level] = nullptr;
  }

 private:
  std::array<DIR*, kFindStackSlots> slots_;
};

}  // namespace

// Each level is opened relative to the one above it and each file relative
// to its directory, so no path of any length is ever handed to the system.
// The enumerations are released on every way out.
void WalkOneThread(SearchSession& session, RunHost host, const WalkSettings& settings) {
  FindStack stack;
  CurrentDirDescriptor current(session);
  EntryStep entries(session, host);
  ScanBuffer buffer;
  std::int16_t level = 0;
  stack.Open(level, OpenDirectory(session.CurrentDir.empty() ? "/" : session.CurrentDir));
  current.Set(stack.Fd(level));
  DeviceCheck device(settings.deviceProbe);
  device.SetRoot(stack.Fd(level));
  const dirent* entry = stack.Next(level);
  for (;;) {
    host.window.ProcessEvents();
    if (session.Cancelled) return;
    if (!entry) {
      if (session.CurrentDir == session.RootDir) return;
      stack.Release(level);
      --level;
      current.Set(stack.Fd(level));
      session.CurrentDir.erase(session.CurrentDir.rfind('/'));
      entry = stack.Next(level);
      continue;
    }
    const std::string_view name = entry->d_name;
    EntryKind kind = Classify(stack.Fd(level), entry->d_type, entry->d_name);
    if (kind == EntryKind::kDirectory) {
      if (name == "." || name == "..") {
        entry = stack.Next(level);
        continue;
      }
      if (device.Elsewhere(stack.Fd(level), entry->d_name)) {
        kind = EntryKind::kPassOver;
      } else {
        session.CurrentDir.append("/").append(name);
        ++level;
        if (level >= kFindStackSlots) {
          host.window.ShowMessage(msg::kTooDeep);
          return;
        }
        stack.Open(level, OpenSubdirectory(stack.Fd(level - 1), entry->d_name));
        current.Set(stack.Fd(level));
        entry = stack.Next(level);
        continue;
      }
    }
    const bool goOn = entries.Take(kind, name, [&](bool passes, ScanSink& sink) {
      return passes ? ScanCurrentFile(session, sink, settings.scan, &buffer) : srDone;
    });
    if (!goOn) return;
    entry = stack.Next(level);
  }
}

}  // namespace mizutori
