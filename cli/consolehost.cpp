/*
 * Answers a search run's callbacks from values held since construction and writes hits and
 * messages to two stdio streams it neither opens nor closes. Messages flush both streams, while
 * hits wait in the stream's own buffer.
 */
#include "cli/consolehost.h"

#include <utility>

#include "core/text/searchtextforms.h"

namespace mizutori {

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
  // Keep the order in which entries and messages happened when both go to
  // one terminal.
  std::fflush(out_);
  std::fputs("message: ", err_);
  // Written by length, since a string_view need not end in NUL.
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fputc('\n', err_);
  std::fflush(err_);
}

const std::vector<std::string>& ConsoleHost::FilterTexts(FilterRow row) {
  // Any row but kLeading gets the trailing texts.
  return row == FilterRow::kLeading ? leading_ : trailing_;
}

bool ConsoleHost::AppendHit(const HitRecord& hit) {
  if (entryText_) {
    const std::string text = entryText_(hit);
    std::fwrite(text.data(), 1, text.size(), out_);
  } else {
    std::fwrite(hit.Entry.data(), 1, hit.Entry.size(), out_);
  }
  std::fputc(entryEnd_, out_);
  // The stream's error flag is sticky and buffered output can fail late, so false may stem from an
  // earlier hit.
  return !std::ferror(out_);
}

std::optional<std::int16_t> ConsoleHost::TextWidth(const HitRecord& hit) {
  // An entry of 10 bytes gives 80; 4095 bytes give 32760, the widest that fits.
  return static_cast<std::int16_t>(hit.Entry.size() * kPixelsPerByte);
}

std::optional<std::int16_t> ConsoleHost::TextHeight(const HitRecord&) {
  return static_cast<std::int16_t>(kLineHeight);
}

}  // namespace mizutori
