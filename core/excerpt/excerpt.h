#pragma once
// The lines around one hit, read again from the file by the line rule so
// that the numbers agree with the search: what a browse window holds and
// where its selection lies. No window here; the loader fills a sink.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/run/session.h"
#include "core/text/displaytext.h"
#include "core/text/searchtextforms.h"

namespace mizutori {

inline constexpr std::string_view kExcerptOpenError = "File Open Error";
inline constexpr std::string_view kExcerptUnexpectedEof = "Unexpected EOF";
inline constexpr std::string_view kExcerptReadError = "File Read Error";
inline constexpr std::string_view kListIndexError = "リストのインデックスが範囲を超えています";

// Where a hit lies: its file and its line, counting from 1.
struct HitLocation {
  std::string Path;
  std::int32_t Line = 0;
};

// Takes path and line number back out of an entry text ("12: C:\DOC\A.TXT:
// Line345: some text"). The path ends at the first space after the hit
// number, so this holds only for paths without spaces. Throws
// std::runtime_error "'<digits>' は整数ではありません" when the number part is
// not a signed 32-bit decimal integer.
HitLocation ParseHitEntry(std::string_view entry);

// The file and line of a results-list entry: those kept beside the entry,
// or, for an entry without them, those parsed from its text.
HitLocation LocateHit(const HitRecord& hit);

// What the loader fills: the browse window being prepared.
class ExcerptSink {
 public:
  virtual ~ExcerptSink() = default;
  // Appends one line (the file's bytes, no line end) at the end of the
  // view, where it is followed by a line end. False when it could not be
  // appended; the loader goes on regardless.
  virtual bool AppendLine(std::string_view line) = 0;
  // Shows a message (UTF-8 words, path bytes as they are) and returns once
  // it is dismissed.
  virtual void ShowMessage(std::string_view text) = 0;
};

// Byte offsets into the view's text, counting each line end as two bytes,
// and the encoding the hit line is shown in, which the lines around it
// follow (ExcerptLineEncoding).
struct ExcerptSelection {
  std::int16_t HitSelStart = 0;
  std::int16_t HitSelLength = 0;
  std::int32_t LinesBeforeHit = 0;
  LineEncoding HitLine = LineEncoding::kCp932;
};

// Reads the file at `path` from its first line and appends to `sink` the
// lines 1 to 101 for a hit line up to 51, otherwise the 50 lines before the
// hit line, the hit line and up to 49 after it. The hit line is searched for
// every form of `searchText` (nullopt: a text that cannot occur) by the line
// test with `caseSensitive`, the form found first selected (for a line shown
// as EUC-JP its EUC-JP form, where it is); `selection` (which the caller
// zeroes) receives the lines before the hit, the found text's offsets and
// the hit line's encoding. Messages go to the sink.
// Returns false when the window must not be shown: the file could not be
// opened, or it holds fewer lines than the first line to be shown. Throws
// std::runtime_error for a failure of the file other than reading a shown
// line (which is reported and ends the loading, the window still shown).
bool LoadExcerpt(const std::string& path, std::int32_t hitLine,
                 const std::optional<SearchTextForms>& searchText, bool caseSensitive,
                 ExcerptSink& sink, ExcerptSelection& selection);

// The same over a file that is already open; `fd` stays the caller's.
bool LoadExcerptFrom(int fd, std::int32_t hitLine, const std::optional<SearchTextForms>& searchText,
                     bool caseSensitive, ExcerptSink& sink, ExcerptSelection& selection);

}  // namespace mizutori
