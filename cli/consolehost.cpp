#include "cli/consolehost.h"

#include <cerrno>
#include <utility>

#include "core/run/messages.h"
#include "core/text/searchtextforms.h"

namespace mizutori {
namespace {

enum class Meaning { kNone, kCutShort, kTrouble };

// What a message of the run says of the run's end. Those naming a file are
// matched by the text before the name.
Meaning MeaningOf(std::string_view text) {
  if (text == msg::kTooManyHits || text == msg::kMeasureFailed || text == msg::kTooDeep ||
      text.starts_with(msg::kTooManyLinesHead))
    return Meaning::kCutShort;
  // A file that could not be opened or read is passed over, as grep passes
  // over one it cannot read, and is trouble as there.
  if (text == msg::kAddFailed || text.starts_with(msg::kOpenErrorHead) ||
      text.starts_with(msg::kReadErrorHead) || text == msg::kNoSearchText ||
      text == msg::kNotCp932 || text == msg::kNoCp932Converter)
    return Meaning::kTrouble;
  return Meaning::kNone;
}

}  // namespace

void WriteMessage(std::FILE* err, std::string_view text) {
  std::fputs("message: ", err);
  std::fwrite(text.data(), 1, text.size(), err);
  std::fputc('\n', err);
  std::fflush(err);
}

ConsoleHost::ConsoleHost(std::string searchText, std::string directory, bool caseSensitive,
                         std::vector<std::string> leading, std::vector<std::string> trailing,
                         std::FILE* out, std::FILE* err)
    : searchText_(std::move(searchText)),
      directory_(std::move(directory)),
      caseSensitive_(caseSensitive),
      leading_(std::move(leading)),
      trailing_(std::move(trailing)),
      out_(out),
      err_(err) {}

// The argument is taken as UTF-8, as the terminal gives it.
std::optional<SearchTextForms> ConsoleHost::SearchText() { return SearchTextFormsOf(searchText_); }

void ConsoleHost::ShowMessage(std::string_view text) {
  // Not a shortage: the run ends so because an entry could not be written,
  // which the tool says as a write error at its end.
  if (refusedUnwritten_ && text == msg::kAddFailed) {
    refusedUnwritten_ = false;
    return;
  }
  switch (MeaningOf(text)) {
    case Meaning::kNone:
      break;
    case Meaning::kCutShort:
      cutShort_ = true;
      break;
    case Meaning::kTrouble:
      trouble_ = true;
      break;
  }
  // Keep the order in which entries and messages happened when both go to
  // one terminal.
  if (std::fflush(out_) != 0) NoteWriteError();
  WriteMessage(err_, text);
}

const std::vector<std::string>& ConsoleHost::FilterTexts(FilterRow row) {
  // Any row but kLeading gets the trailing texts.
  return row == FilterRow::kLeading ? leading_ : trailing_;
}

bool ConsoleHost::AppendHit(const HitRecord& hit) {
  const bool written =
      (entryText_ ? Write(entryText_(hit)) : Write(hit.Entry)) && Write({&entryEnd_, 1});
  // The run ends on a refused entry: what it would go on to find could not
  // be written either.
  refusedUnwritten_ = !written;
  if (written) anyHit_ = true;
  return written;
}

ExitStatus ConsoleHost::Status() const {
  if (!runStarted_ || trouble_ || writeError_ != 0) return kExitTrouble;
  if (cutShort_) return kExitCutShort;
  return anyHit_ ? kExitHits : kExitNoHit;
}

// A failure once is failure from then on (the stream's error stays set), so
// that the run stops at the next entry even when a flush failed first.
bool ConsoleHost::Write(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size() && !std::ferror(out_))
    return true;
  NoteWriteError();
  return false;
}

void ConsoleHost::NoteWriteError() {
  // A stream whose error was set before, with errno since overwritten, has
  // lost the reason; the first one is kept.
  if (writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
}

std::optional<std::int16_t> ConsoleHost::TextWidth(const HitRecord& hit) {
  // An entry of 10 bytes gives 80; 4095 bytes give 32760, the widest that fits.
  return static_cast<std::int16_t>(hit.Entry.size() * kPixelsPerByte);
}

std::optional<std::int16_t> ConsoleHost::TextHeight(const HitRecord&) {
  return static_cast<std::int16_t>(kLineHeight);
}

}  // namespace mizutori
