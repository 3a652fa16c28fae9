#include "core/excerpt/excerpt.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "core/text/casefold.h"
#include "core/text/linereader.h"
#include "core/text/shorttext.h"
#include "core/text/textfile.h"

namespace mizutori {
namespace {

// The rest of `s` from the 1-based position `p`; empty beyond its end.
std::string_view RestFrom(std::string_view s, std::size_t p) {
  return p > s.size() ? std::string_view() : s.substr(p - 1);
}

// The first `n` bytes of `s`; empty when n is 0 or less.
std::string_view FirstBytes(std::string_view s, long long n) {
  return n <= 0 ? std::string_view() : s.substr(0, static_cast<std::size_t>(n));
}

// The 1-based position of the first `c` in `s`, 0 when there is none.
std::size_t PositionOf(std::string_view s, char c) {
  const std::size_t at = s.find(c);
  return at == std::string_view::npos ? 0 : at + 1;
}

// Reads as large as the search's: a long way to the window is mostly the
// copy out of the page cache, which costs less in larger pieces.
constexpr std::size_t kReadBlock = std::size_t{256} * 1024;

[[noreturn]] void ThrowNotAnInteger(std::string_view digits) {
  throw std::runtime_error("'" + std::string(digits) + "' は整数ではありません");
}

[[noreturn]] void ThrowIoError(int error) {
  throw std::runtime_error("I/O error " + std::to_string(error) + ": " + std::strerror(error));
}

// A failure of the reader that no message of the loader covers.
void CheckReader(const LineReader& reader) {
  if (reader.Failed()) ThrowIoError(reader.Error());
}

// Text ends are tested after every read; a failure there is not a read of a
// shown line, so it is not "File Read Error".
bool AtEndOrThrow(LineReader& reader) {
  const bool end = reader.AtEnd();
  CheckReader(reader);
  return end;
}

struct FoundForm {
  std::size_t At = std::string_view::npos;
  std::size_t Length = 0;
};

// The first place in `line` where a form of the text occurs; in a line shown
// as EUC-JP its EUC-JP form first: such a line may hold another form's
// bytes by chance (the UTF-8 form of ü, C3 BC, is an EUC-JP kanji), which
// are not the text it shows. An empty text is found at the start, with
// nothing to select.
FoundForm FindAnyForm(std::string_view line, const SearchTextForms& text, bool caseSensitive,
                      LineEncoding shownAs) {
  if (text.Empty()) return {0, 0};
  FoundForm found;
  if (shownAs == LineEncoding::kEucJp) {
    const std::size_t at = FindInLine(line, text.EucJp, caseSensitive);
    if (at != std::string_view::npos) return {at, text.EucJp.size()};
  }
  for (const std::string* form : {&text.Cp932, &text.Utf8, &text.EucJp}) {
    if (form->empty()) continue;
    const std::size_t at = FindInLine(line, *form, caseSensitive);
    if (at < found.At) found = {at, form->size()};
  }
  return found;
}

}  // namespace

HitLocation ParseHitEntry(std::string_view entry) {
  const std::size_t a = PositionOf(entry, ' ');
  const std::string_view r = RestFrom(entry, a + 1);
  const std::size_t b = PositionOf(r, ' ');
  HitLocation hit;
  // b - 2 drops the colon that ends the path.
  hit.Path = std::string(FirstBytes(r, static_cast<long long>(b) - 2));
  // b + 5 skips the space and the four bytes of "Line".
  const std::string_view t = RestFrom(r, b + 5);
  const std::size_t c = PositionOf(t, ':');
  const std::string_view digits = FirstBytes(t, static_cast<long long>(c) - 1);

  // An optional sign and at least one decimal digit, within 32 bits.
  std::string_view number = digits;
  const bool plus = !number.empty() && number.front() == '+';
  if (plus) number.remove_prefix(1);
  const std::size_t firstDigit = !plus && !number.empty() && number.front() == '-' ? 1 : 0;
  if (number.size() == firstDigit) ThrowNotAnInteger(digits);
  for (std::size_t i = firstDigit; i < number.size(); ++i)
    if (number[i] < '0' || number[i] > '9') ThrowNotAnInteger(digits);
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), hit.Line);
  if (error != std::errc() || end != number.data() + number.size()) ThrowNotAnInteger(digits);
  return hit;
}

HitLocation LocateHit(const HitRecord& hit) {
  if (hit.Path.empty()) return ParseHitEntry(hit.Entry);
  return HitLocation{hit.Path, static_cast<std::int32_t>(hit.Line)};
}

bool LoadExcerptFrom(int fd, std::int32_t hitLine, const std::optional<SearchTextForms>& searchText,
                     bool caseSensitive, ExcerptSink& sink, ExcerptSelection& selection) {
  // 64 bits: no hit line, however far off, wraps the window's range.
  const std::int64_t hit = hitLine;
  const std::int64_t firstLine = hit - 50 > 0 ? hit - 50 : 1;

  LineReader reader(fd, kReadBlock);
  std::string line;
  std::int64_t counter = 1;
  bool skipped = false;
  bool suppress = false;

  // The lines before the window are read and thrown away: there is no index
  // of line positions, so the numbers are those of the line rule. Only their
  // ends are looked for, so a long way to the first line costs little.
  if (firstLine > 1) {
    skipped = true;
    std::uint64_t read = 0;
    if (!reader.SkipLines(static_cast<std::uint64_t>(firstLine - 1), read))
      ThrowIoError(reader.Error());
    counter = static_cast<std::int64_t>(read);
    if (AtEndOrThrow(reader)) {
      sink.ShowMessage(kExcerptUnexpectedEof);
      suppress = true;
    }
  }

  // Without skipping the window holds lines 1 to 101; with it, first line
  // to first line + 99.
  const std::int64_t lastLine = counter + 100;
  if (skipped) ++counter;

  while (!AtEndOrThrow(reader) && counter <= lastLine) {
    if (!reader.ReadLine(line)) {
      sink.ShowMessage(kExcerptReadError);
      break;
    }
    // A line that could not be appended still counts: the offsets are those
    // of the file.
    sink.AppendLine(line);
    if (counter < hit) {
      ++selection.LinesBeforeHit;
      selection.HitSelStart = static_cast<std::int16_t>(selection.HitSelStart + line.size() + 2);
    }
    if (counter == hit && searchText) {
      selection.HitLine =
          LineEncodingOf(line, {searchText->Cp932, searchText->EucJp, caseSensitive});
      const FoundForm found = FindAnyForm(line, *searchText, caseSensitive, selection.HitLine);
      if (found.At != std::string_view::npos) {
        selection.HitSelLength = static_cast<std::int16_t>(found.Length);
        selection.HitSelStart = static_cast<std::int16_t>(selection.HitSelStart + found.At);
      }
    }
    ++counter;
  }
  return !suppress;
}

bool LoadExcerpt(const std::string& path, std::int32_t hitLine,
                 const std::optional<SearchTextForms>& searchText, bool caseSensitive,
                 ExcerptSink& sink, ExcerptSelection& selection) {
  FileHandle file;
  if (OpenTextFile(path, file) != OpenOutcome::kOpened) {
    sink.ShowMessage(ShortConcat({kExcerptOpenError, "\r\n", path}));
    return false;
  }
  const bool show = LoadExcerptFrom(file.fd(), hitLine, searchText, caseSensitive, sink, selection);
  if (!file.Close()) ThrowIoError(errno);
  return show;
}

}  // namespace mizutori
