#include "search/searchrun.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <string>

#include "common/cp932.h"
#include "common/shorttext.h"
#include "common/textfile.h"
#include "search/messages.h"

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

enum class EntryKind {
  kDirectory,  // entered
  kFile,       // scanned when the filter lets it
  kPassOver,   // shown in the status line, never opened: links that lead
               // nowhere or to a directory, FIFOs, sockets, devices
};

EntryKind Classify(int dirFd, const dirent& entry) {
  unsigned char type = entry.d_type;
  struct stat st;
  if (type == DT_UNKNOWN) {
    // Some file systems do not say; ask without following a link. An entry
    // that cannot be asked is tried as a file, so its failure is reported.
    if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kFile;
    type = static_cast<unsigned char>(IFTODT(st.st_mode));
  }
  switch (type) {
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_REG:
      return EntryKind::kFile;
    case DT_LNK:
      // Links to directories are not followed, so the walk cannot loop.
      if (::fstatat(dirFd, entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
        return EntryKind::kFile;
      return EntryKind::kPassOver;
    default:
      return EntryKind::kPassOver;
  }
}

// Shows the message for a file's outcome; false when the run must end.
bool ReactToScanResult(ScanResult result, const SearchSession& session, SearchHost& host) {
  const std::string_view path = session.CurrentPath;
  switch (result) {
    case srDone:
      return true;
    case srAddFailed:
      host.ShowMessage(msg::kAddFailed);
      return false;
    case srMeasureFailed:
      host.ShowMessage(msg::kMeasureFailed);
      return false;
    case srOpenError:
      host.ShowMessage(ShortConcat({msg::kOpenErrorHead, path, msg::kOpenErrorTail}));
      return true;
    case srReadError:
      host.ShowMessage(ShortConcat({msg::kReadErrorHead, path}));
      return true;
    case srTooManyLines:
      host.ShowMessage(ShortConcat({msg::kTooManyLinesHead, path, msg::kTooManyLinesTail}));
      return true;
    case srTooManyHits:
      host.ShowMessage(msg::kTooManyHits);
      return false;
  }
  return true;
}

bool FilePasses(const SearchSession& session, SearchHost& host) {
  return LeadingFilterPasses(session, host.FilterTexts(FilterRow::kLeading)) &&
         TrailingFilterPasses(session, host.FilterTexts(FilterRow::kTrailing));
}

std::optional<std::uint64_t> SystemDevice(int dirFd, const char* name) {
  struct stat st;
  // An automount point is not mounted just to be passed over.
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_dev);
}

DeviceProbe& Probe() {
  static DeviceProbe probe;
  return probe;
}

std::optional<std::uint64_t> DeviceOf(int dirFd, const char* name) {
  if (dirFd < 0) return std::nullopt;
  return Probe() ? Probe()(dirFd, name) : SystemDevice(dirFd, name);
}

// A drive here is a mounted file system: a directory on another one than
// the starting directory is another drive, which a search never enters.
bool OnAnotherFileSystem(int dirFd, const char* name, std::optional<std::uint64_t> rootDevice) {
  if (!rootDevice) return false;
  const std::optional<std::uint64_t> device = DeviceOf(dirFd, name);
  return device && *device != *rootDevice;
}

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

// Depth-first, pre-order, entries in the file system's order. Returns when
// the tree is done, the run is cancelled, the tree is too deep or a file's
// outcome ends the run; the enumerations are released on every way out.
// Each level is opened relative to the one above it and each file relative
// to its directory, so no path of any length is ever handed to the system.
void Walk(SearchSession& session, SearchHost& host) {
  FindStack stack;
  CurrentDirDescriptor current(session);
  std::int16_t level = 0;
  stack.Open(level, OpenDirectory(session.CurrentDir.empty() ? "/" : session.CurrentDir));
  current.Set(stack.Fd(level));
  const std::optional<std::uint64_t> rootDevice = DeviceOf(stack.Fd(level), ".");
  const dirent* entry = stack.Next(level);
  for (;;) {
    host.ProcessEvents();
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
    EntryKind kind = Classify(stack.Fd(level), *entry);
    if (kind == EntryKind::kDirectory) {
      if (name == "." || name == "..") {
        entry = stack.Next(level);
        continue;
      }
      if (OnAnotherFileSystem(stack.Fd(level), entry->d_name, rootDevice)) {
        kind = EntryKind::kPassOver;
      } else {
        session.CurrentDir.append("/").append(name);
        ++level;
        if (level >= kFindStackSlots) {
          host.ShowMessage(msg::kTooDeep);
          return;
        }
        stack.Open(level, OpenSubdirectory(stack.Fd(level - 1), entry->d_name));
        current.Set(stack.Fd(level));
        entry = stack.Next(level);
        continue;
      }
    }
    session.CurrentPath = session.CurrentDir;
    session.CurrentPath.append("/").append(name);
    session.FileName = name;
    host.SetStatus(ShortConcat({msg::kSearching, session.CurrentPath}));
    ScanResult result = srDone;
    if (kind == EntryKind::kFile && FilePasses(session, host)) result = ScanFile(session, host);
    if (!ReactToScanResult(result, session, host)) return;
    entry = stack.Next(level);
  }
}

std::int16_t Add16(std::int16_t a, int b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b));
}

}  // namespace

void SetDeviceProbe(DeviceProbe probe) { Probe() = std::move(probe); }

void RunSearch(SearchSession& session, SearchHost& host) {
  if (!Cp932Available()) {
    host.ShowMessage(msg::kNoCp932Converter);
    return;
  }
  const std::optional<std::string> text = host.SearchText();
  if (!text) {
    host.ShowMessage(msg::kNotCp932);
    return;
  }
  if (text->empty()) {
    host.ShowMessage(msg::kNoSearchText);
    return;
  }
  host.AppendHistory();
  session.Cancelled = false;
  host.ShowCancelButton();
  session.HitCount = 0;
  session.SearchText = ShortText(*text);
  session.MaxHitWidth = 0;
  session.TotalHitHeight = 0;
  host.ClearResults();

  // "/" becomes "" so that paths below it read "/NAME".
  std::string dir = host.CurrentDirectory();
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  session.RootDir = dir;
  session.CurrentDir = dir;

  Walk(session, host);

  host.SetStatus(msg::kPrompt);
  if (session.HitCount == 0) {
    host.ShowMessage(msg::kNothingFound);
    host.RestoreButtons();
    return;
  }
  session.MaxHitWidth = Add16(session.MaxHitWidth, 10);
  session.TotalHitHeight = Add16(session.TotalHitHeight, 3);
  host.RestoreButtons();
  host.ShowResults();
}

}  // namespace mizutori
