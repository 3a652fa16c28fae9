#include "core/run/searchrun.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/pool/scanpool.h"
#include "core/run/messages.h"
#include "core/text/cp932.h"
#include "core/text/shorttext.h"
#include "core/text/textfile.h"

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
void Walk(SearchSession& session, SearchHost& host, const ScanSettings& settings) {
  FindStack stack;
  CurrentDirDescriptor current(session);
  std::int16_t level = 0;
  std::string status;  // the status text, its memory kept from file to file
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
    host.SetStatus(ShortConcatInto(status, {msg::kSearching, session.CurrentPath}));
    ScanResult result = srDone;
    if (kind == EntryKind::kFile && FilePasses(session, host))
      result = ScanFile(session, host, settings);
    if (!ReactToScanResult(result, session, host)) return;
    entry = stack.Next(level);
  }
}

// One step of the walk, as the walk ahead meets it and the run later takes it.
struct WalkStep {
  enum class Kind {
    kDirDone,  // the directory has no more entries
    kDots,     // "." or ".."
    kEnter,    // a subdirectory, entered
    kTooDeep,  // a subdirectory one level too deep
    kEntry,    // any other entry: a file or one passed over
  };
  Kind kind = Kind::kDirDone;
  std::string name;
  EntryKind entry = EntryKind::kFile;
  std::shared_ptr<const OpenDir> dir;  // the directory the walk is in after the step
  std::shared_ptr<ScanJob> job;        // the file as the workers scan it ahead
};

std::shared_ptr<OpenDir> ListDirectory(FileHandle dir) {
  if (!dir.IsOpen()) return nullptr;
  DIR* stream = ::fdopendir(dir.fd());
  if (!stream) return nullptr;
  dir.Release();
  return std::make_shared<OpenDir>(stream);
}

class DirListing;

// One directory entry as its listing met it, already classified.
struct ListedEntry {
  std::string name;
  EntryKind kind = EntryKind::kFile;
  bool dots = false;                  // "." or ".."
  bool elsewhere = false;             // a directory on another file system
  std::shared_ptr<DirListing> ahead;  // the subdirectory, being listed ahead
};

// The walk gave up waiting for a listing: the run was cancelled.
struct ListingGivenUp {};

// A directory listed ahead of the walk, a bounded chunk of entries at a
// time, in the order the system delivers them. Each chunk is read by a
// worker or, when none has begun it by the time the walk wants it, by the
// walk itself, so that the walk never waits for a worker that is busy with
// a file. While the walk goes through one chunk the next is read.
class DirListing {
 public:
  // The starting directory, already open (or not openable: `dir` null).
  DirListing(std::shared_ptr<OpenDir> dir, std::optional<std::uint64_t> rootDevice)
      : opened_(true), dir_(std::move(dir)), rootDevice_(rootDevice) {}
  // The subdirectory `name` of `parent`, opened by its first chunk's reader.
  DirListing(std::shared_ptr<const OpenDir> parent, std::string name,
             std::optional<std::uint64_t> rootDevice)
      : parent_(std::move(parent)), name_(std::move(name)), rootDevice_(rootDevice) {}

  // Reads the next chunk unless someone else has begun it.
  void Read() noexcept {
    int queued = kQueued;
    if (!state_.compare_exchange_strong(queued, kReading)) return;
    WorkerProbe(name_, readAhead_++);
    ReadChunk();
    {
      std::lock_guard lock(mutex_);
      state_ = kReady;
    }
    read_.notify_all();
  }
  // Whether the next chunk may be taken without waiting: it is read, or no
  // one has begun it (the walk then reads it itself).
  bool Ready(bool mayRead) const {
    const int now = state_.load();
    return now == kReady || (mayRead && now == kQueued);
  }
  // The walk: the next chunk, read here or waited for. A failure of the
  // reading reaches the walk as if it had read the chunk itself. While it
  // waits the window is served; a cancel meanwhile gives up the wait with
  // ListingGivenUp.
  void Take(std::vector<ListedEntry>& entries, bool& end, bool spin, const SearchSession& session,
            SearchHost& host) {
    int queued = kQueued;
    if (state_.compare_exchange_strong(queued, kReading)) {
      ReadChunk();
    } else {
      const auto ready = [&] { return state_.load() == kReady; };
      if (spin) SpinUntil(ready);
      std::unique_lock lock(mutex_);
      if (!WaitKeepingResponsive(lock, read_, ready, session, host)) throw ListingGivenUp{};
    }
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    entries.swap(chunk_);
    chunk_.clear();
    end = end_;
  }
  // The walk: the chunk after the one taken is wanted.
  void Queue() { state_ = kQueued; }
  // The directory once its first chunk is taken; null when it cannot be
  // opened or listed.
  const std::shared_ptr<OpenDir>& Dir() const { return dir_; }

 private:
  enum State { kQueued, kReading, kReady };
  // Entries read at a time: what a listing ahead may hold.
  static constexpr std::size_t kChunk = 256;

  void ReadChunk() noexcept {
    try {
      if (!opened_) {
        opened_ = true;
        dir_ = ListDirectory(OpenSubdirectory(parent_->Fd(), name_));
        parent_.reset();
      }
      if (!dir_) {
        end_ = true;
        return;
      }
      chunk_.reserve(kChunk);
      while (chunk_.size() < kChunk) {
        const dirent* entry = ::readdir(dir_->Stream());
        if (!entry) {
          end_ = true;
          return;
        }
        ListedEntry& listed = chunk_.emplace_back();
        listed.name = entry->d_name;
        listed.kind = Classify(dir_->Fd(), *entry);
        if (listed.kind != EntryKind::kDirectory) continue;
        listed.dots = listed.name == "." || listed.name == "..";
        if (!listed.dots)
          listed.elsewhere = OnAnotherFileSystem(dir_->Fd(), entry->d_name, rootDevice_);
      }
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  std::atomic<int> state_{kQueued};
  std::mutex mutex_;  // the walk's wait for a chunk being read
  std::condition_variable read_;
  bool opened_ = false;
  std::shared_ptr<const OpenDir> parent_;
  std::string name_;
  std::shared_ptr<OpenDir> dir_;
  std::optional<std::uint64_t> rootDevice_;
  std::vector<ListedEntry> chunk_;
  bool end_ = false;
  std::exception_ptr failure_;
  unsigned readAhead_ = 0;  // chunks read by workers
};

// The walk ahead of the run: the same walk, met earlier, with every file that
// passes the filter as it reads now handed to the workers. The workers also
// list the directories ahead of it. It holds one listing per level, a few
// more listed ahead, and the steps it has made keep the directories their
// files are in open until the run has taken them.
class WalkAhead {
 public:
  WalkAhead(const SearchSession& session, SearchHost& host, ScanPool& pool)
      : session_(session), host_(host), pool_(pool) {
    const std::string& rootDir = session.CurrentDir;
    std::shared_ptr<OpenDir> root = ListDirectory(OpenDirectory(rootDir.empty() ? "/" : rootDir));
    rootDevice_ = DeviceOf(root ? root->Fd() : -1, ".");
    levels_[0].listing = std::make_shared<DirListing>(std::move(root), rootDevice_);
    TakeChunk(0);
  }

  // Walks on until `steps` holds enough, or the walk is over. `jobs` counts
  // the steps with a file handed to the workers, `enters` those that enter a
  // directory, which may keep it open.
  void Fill(std::deque<WalkStep>& steps, std::size_t& jobs, std::size_t& enters) {
    // Walking on in batches wakes the workers once for many files.
    if (over_ || (!steps.empty() && (steps.size() > kStepsAhead - kBatch ||
                                     jobs > kFilesInFlight - kBatch || enters >= kEntersAhead)))
      return;
    // The filter edits and the case box as they read now; the run decides
    // again with what they read when each file's turn comes.
    filter_.FileName.clear();
    // Copied, as a wait for a listing may let the user edit them; most
    // often they read as before, and nothing is copied.
    if (const auto& now = host_.FilterTexts(FilterRow::kLeading); now != leading_) leading_ = now;
    if (const auto& now = host_.FilterTexts(FilterRow::kTrailing); now != trailing_)
      trailing_ = now;
    const bool caseSensitive = host_.CaseSensitive();
    while (!over_ && steps.size() < kStepsAhead && jobs < kFilesInFlight && enters < kEntersAhead) {
      // While the run has steps to take, the walk waits for no listing.
      WalkStep& step = steps.emplace_back();
      if (!Step(step, steps.size() == 1)) {
        steps.pop_back();
        break;
      }
      if (step.kind == WalkStep::Kind::kEnter) ++enters;
      if (step.kind == WalkStep::Kind::kEntry && step.entry == EntryKind::kFile) {
        filter_.FileName = step.name;
        if (LeadingFilterPasses(filter_, leading_) && TrailingFilterPasses(filter_, trailing_)) {
          step.job = pool_.Submit(step.dir, step.name, caseSensitive);
          ++jobs;
        }
      }
    }
    pool_.Wake();
  }

 private:
  // Steps the run may be behind the walk. The window is wide so that the
  // workers have files to scan while one of them is at a large file the run
  // is waiting for.
  static constexpr std::size_t kStepsAhead = 4096;
  // Files handed to the workers and not yet taken by the run.
  static constexpr std::size_t kFilesInFlight = 1024;
  // Directories entered ahead of the run: the steps that keep directories
  // open are those in these and in the directories the run is in.
  static constexpr std::size_t kEntersAhead = 128;
  // Steps walked at a time.
  static constexpr std::size_t kBatch = 64;
  // Subdirectories listed ahead and not yet entered: each holds a
  // descriptor and a chunk of entries.
  static constexpr std::size_t kDirsAhead = 32;

  struct Level {
    std::shared_ptr<DirListing> listing;
    std::vector<ListedEntry> entries;  // the chunk the walk is in
    std::size_t next = 0;              // the entry the walk meets next
    std::size_t looked = 0;            // entries looked at for listing ahead
    bool end = false;                  // no chunk follows
  };

  void Post(const std::shared_ptr<DirListing>& listing) {
    pool_.Post([listing] { listing->Read(); });
  }

  // The level's next chunk; the one after it is read on meanwhile.
  void TakeChunk(int level) {
    Level& here = levels_[level];
    here.listing->Take(here.entries, here.end, pool_.Spins(), session_, host_);
    here.next = 0;
    here.looked = 0;
    if (!here.end) {
      here.listing->Queue();
      Post(here.listing);
    }
    ListAhead(level);
    pool_.Wake();
  }

  // Hands the level's subdirectories still to come to the workers to be
  // listed, as far as the room ahead goes; a subdirectory too deep to be
  // entered is never opened.
  void ListAhead(int level) {
    Level& here = levels_[level];
    if (level + 1 >= kFindStackSlots || !here.listing->Dir()) return;
    for (; here.looked < here.entries.size() && dirsAhead_ < kDirsAhead; ++here.looked) {
      ListedEntry& entry = here.entries[here.looked];
      if (here.looked < here.next || entry.kind != EntryKind::kDirectory || entry.dots ||
          entry.elsewhere)
        continue;
      entry.ahead = std::make_shared<DirListing>(here.listing->Dir(), entry.name, rootDevice_);
      ++dirsAhead_;
      Post(entry.ahead);
    }
  }

  // One step; false, with nothing done, when it would wait for a listing
  // (or read one itself) and `mayWait` does not allow it.
  bool Step(WalkStep& step, bool mayWait) {
    Level* here = &levels_[level_];
    if (here->next == here->entries.size() && !here->end) {
      if (!mayWait && !here->listing->Ready(false)) return false;
      TakeChunk(level_);
    }
    if (here->next == here->entries.size()) {
      step.kind = WalkStep::Kind::kDirDone;
      if (level_ == 0) {
        over_ = true;
        return true;
      }
      *here = Level{};
      --level_;
      step.dir = levels_[level_].listing->Dir();
      return true;
    }
    ListedEntry& entry = here->entries[here->next];
    if (!mayWait && entry.kind == EntryKind::kDirectory && !entry.dots && !entry.elsewhere &&
        level_ + 1 < kFindStackSlots) {
      // A subdirectory not listed yet: the run takes other steps while a
      // worker lists it. Without room ahead the walk lists it itself.
      if (!entry.ahead && dirsAhead_ < kDirsAhead) {
        entry.ahead = std::make_shared<DirListing>(here->listing->Dir(), entry.name, rootDevice_);
        ++dirsAhead_;
        Post(entry.ahead);
        pool_.Wake();
      }
      if (entry.ahead && !entry.ahead->Ready(false)) return false;
    }
    ++here->next;
    step.name = std::move(entry.name);
    step.dir = here->listing->Dir();
    step.entry = entry.kind;
    if (step.entry != EntryKind::kDirectory) {
      step.kind = WalkStep::Kind::kEntry;
      return true;
    }
    if (entry.dots) {
      step.kind = WalkStep::Kind::kDots;
      return true;
    }
    if (entry.elsewhere) {
      step.kind = WalkStep::Kind::kEntry;
      step.entry = EntryKind::kPassOver;
      return true;
    }
    if (level_ + 1 >= kFindStackSlots) {
      step.kind = WalkStep::Kind::kTooDeep;
      over_ = true;
      return true;
    }
    step.kind = WalkStep::Kind::kEnter;
    std::shared_ptr<DirListing> sub = std::move(entry.ahead);
    if (sub) {
      --dirsAhead_;
    } else {
      sub = std::make_shared<DirListing>(here->listing->Dir(), step.name, rootDevice_);
    }
    ++level_;
    levels_[level_].listing = std::move(sub);
    TakeChunk(level_);
    // Room freed: the parent's later subdirectories may be listed ahead too.
    ListAhead(level_ - 1);
    pool_.Wake();
    step.dir = levels_[level_].listing->Dir();
    return true;
  }

  const SearchSession& session_;
  SearchHost& host_;
  ScanPool& pool_;
  std::array<Level, kFindStackSlots> levels_;
  int level_ = 0;
  bool over_ = false;
  std::size_t dirsAhead_ = 0;
  std::optional<std::uint64_t> rootDevice_;
  SearchSession filter_;  // only its FileName, for the filter tests
  std::vector<std::string> leading_;
  std::vector<std::string> trailing_;
};

// The walk with the files read on worker threads. The run takes the walk's
// steps in order and does for each exactly what the one-thread walk does;
// only the reading has happened elsewhere, earlier.
void WalkWithWorkers(SearchSession& session, SearchHost& host, const ScanSettings& settings,
                     unsigned threads) {
  constexpr std::size_t kClosedTogether = 16;
  constexpr int kClosingBatches = 4;
  JobStore jobStore;           // outlives every job
  std::deque<WalkStep> steps;  // outlives the pool: its workers use the directories
  // Directories the run is done with, closed on a worker a few at a time:
  // closing one costs the run's thread more than all else it does for it.
  std::vector<std::shared_ptr<const OpenDir>> done;
  std::atomic<int> closing{0};  // batches of them handed over, not yet closed
  WalkStep last;                // the step the run took last
  std::string status;           // the status text, its memory kept from file to file
  std::size_t jobs = 0;
  std::size_t enters = 0;
  ScanPool pool(threads, session.SearchText, session.SearchTextUtf8, settings, jobStore);
  if (!pool.Started()) return Walk(session, host, settings);
  CurrentDirDescriptor current(session);
  WalkAhead ahead(session, host, pool);
  for (;;) {
    // The waits for the workers keep the window served; a cancel during
    // one is seen here, at the run's next event point, as it would be if
    // the run had read the file itself.
    try {
      ahead.Fill(steps, jobs, enters);
      const WalkStep& next = steps.front();
      if (next.kind == WalkStep::Kind::kEntry && next.job) pool.Await(*next.job, session, host);
    } catch (const ListingGivenUp&) {
    }
    host.ProcessEvents();
    if (session.Cancelled) return;
    // The step before is done with: a directory no one else holds any more
    // is left to the workers to close.
    last.job.reset();
    if (last.dir && last.dir.use_count() == 1) done.push_back(std::move(last.dir));
    last = std::move(steps.front());
    const WalkStep& step = last;
    steps.pop_front();
    if (step.job) --jobs;
    if (step.kind == WalkStep::Kind::kEnter) --enters;
    current.Set(step.dir ? step.dir->Fd() : -1);
    if (done.size() >= kClosedTogether) {
      if (closing < kClosingBatches) {
        ++closing;
        pool.Post([&closing, dirs = std::move(done)]() mutable {
          dirs.clear();
          --closing;
        });
      }
      done.clear();
    }
    switch (step.kind) {
      case WalkStep::Kind::kDirDone:
        if (session.CurrentDir == session.RootDir) return;
        session.CurrentDir.erase(session.CurrentDir.rfind('/'));
        continue;
      case WalkStep::Kind::kDots:
        continue;
      case WalkStep::Kind::kEnter:
        session.CurrentDir.append("/").append(step.name);
        continue;
      case WalkStep::Kind::kTooDeep:
        session.CurrentDir.append("/").append(step.name);
        host.ShowMessage(msg::kTooDeep);
        return;
      case WalkStep::Kind::kEntry:
        break;
    }
    session.CurrentPath = session.CurrentDir;
    session.CurrentPath.append("/").append(step.name);
    session.FileName = step.name;
    host.SetStatus(ShortConcatInto(status, {msg::kSearching, session.CurrentPath}));
    ScanResult result = srDone;
    const bool passes = step.entry == EntryKind::kFile && FilePasses(session, host);
    if (step.job && !passes) pool.Drop(*step.job);
    if (passes)
      result = step.job ? pool.Replay(*step.job, session, host) : ScanFile(session, host, settings);
    if (!ReactToScanResult(result, session, host)) return;
  }
}

std::int16_t Add16(std::int16_t a, int b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b));
}

}  // namespace

void SetDeviceProbe(DeviceProbe probe) { Probe() = std::move(probe); }

void RunSearch(SearchSession& session, SearchHost& host, const RunSettings& settings) {
  if (!Cp932Available()) {
    host.ShowMessage(msg::kNoCp932Converter);
    return;
  }
  // A text that code page 932 cannot hold is looked for in its UTF-8 form
  // alone; only one that neither form holds is refused.
  const std::optional<SearchTextForms> text = host.SearchText();
  if (!text) {
    host.ShowMessage(msg::kNotCp932);
    return;
  }
  if (text->Empty()) {
    host.ShowMessage(msg::kNoSearchText);
    return;
  }
  host.AppendHistory();
  session.Cancelled = false;
  host.ShowCancelButton();
  session.HitCount = 0;
  session.SearchText = ShortText(text->Cp932);
  session.SearchTextUtf8 = ShortText(text->Utf8);
  session.MaxHitWidth = 0;
  session.TotalHitHeight = 0;
  host.ClearResults();

  // "/" becomes "" so that paths below it read "/NAME".
  std::string dir = host.CurrentDirectory();
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  session.RootDir = dir;
  session.CurrentDir = dir;

  const unsigned threads = settings.threads ? settings.threads : DefaultScanThreads();
  if (threads == 1)
    Walk(session, host, settings.scan);
  else
    WalkWithWorkers(session, host, settings.scan, threads);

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
