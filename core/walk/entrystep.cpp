#include "core/walk/entrystep.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/run/messages.h"
#include "core/scan/filefilter.h"
#include "core/text/shorttext.h"

namespace mizutori {

EntryKind Classify(int dirFd, unsigned char type, const char* name) {
  struct stat st;
  if (type == DT_UNKNOWN) {
    // Some file systems do not say; ask without following a link. An entry
    // that cannot be asked is tried as a file, so its failure is reported.
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kFile;
    type = static_cast<unsigned char>(IFTODT(st.st_mode));
  }
  switch (type) {
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_REG:
      // Opened and checked on the open descriptor when its turn comes: no
      // question to the system here.
      return EntryKind::kFile;
    case DT_LNK:
      // Links to directories are not followed, so the walk cannot loop.
      if (::fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode)) return EntryKind::kFile;
      return EntryKind::kPassOver;
    default:
      return EntryKind::kPassOver;
  }
}

void EntryStep::ShowSearching() {
  host_.window.SetStatus(ShortConcatInto(status_, {msg::kSearching, session_.CurrentPath}));
}

bool EntryStep::FilePasses() {
  return LeadingFilterPasses(session_.FileName, host_.inputs.FilterTexts(FilterRow::kLeading)) &&
         TrailingFilterPasses(session_.FileName, host_.inputs.FilterTexts(FilterRow::kTrailing));
}

bool EntryStep::ReactToScanResult(ScanResult result) {
  const std::string_view path = session_.CurrentPath;
  RunWindow& window = host_.window;
  switch (result) {
    case srDone:
      return true;
    case srAddFailed:
      session_.RanShort = true;
      window.ShowMessage(msg::kAddFailed);
      return false;
    case srMeasureFailed:
      window.ShowMessage(msg::kMeasureFailed);
      return false;
    case srOpenError:
      window.ShowMessage(ShortConcat({msg::kOpenErrorHead, path, msg::kOpenErrorTail}));
      return true;
    case srReadError:
      window.ShowMessage(ShortConcat({msg::kReadErrorHead, path}));
      return true;
    case srTooManyLines:
      window.ShowMessage(ShortConcat({msg::kTooManyLinesHead, path, msg::kTooManyLinesTail}));
      return true;
    case srTooManyHits:
      window.ShowMessage(msg::kTooManyHits);
      return false;
  }
  return true;
}

}  // namespace mizutori
