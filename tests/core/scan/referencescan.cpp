/*
 * Opens the session's current file and reads it line by line, passing each line that holds the
 * search text to a RunSink. It stops at the end of the file, on a cancel or at the first result
 * other than srDone. A path that is not a regular file counts as done, without hits.
 */
#include "tests/core/scan/referencescan.h"

#include <string>

#include "core/run/runsink.h"
#include "core/text/casefold.h"
#include "core/text/linereader.h"
#include "core/text/textfile.h"

namespace mizutori::test {

namespace {

// The code page 932 form; with a UTF-8 form, any non-empty one of the code
// page 932, UTF-8 and EUC-JP forms.
bool Holds(std::string_view line, const SearchSession& session, bool caseSensitive) {
  const auto has = [&](const std::string& text) {
    return !text.empty() && FindInLine(line, text, caseSensitive) != std::string_view::npos;
  };
  // Without a UTF-8 form only SearchText is compared, whatever SearchTextEucJp holds.
  if (session.SearchTextUtf8.empty())
    return FindInLine(line, session.SearchText, caseSensitive) != std::string_view::npos;
  return has(session.SearchText) || has(session.SearchTextUtf8) || has(session.SearchTextEucJp);
}

}  // namespace

ScanResult ScanFileByLines(SearchSession& session, RunHost host) {
  FileHandle file;
  switch (OpenTextFile(session.CurrentPath, file)) {
    case OpenOutcome::kOpened:
      break;
    case OpenOutcome::kFailed:
      return srOpenError;
    case OpenOutcome::kNotRegular:
      return srDone;
  }
  RunSink sink(session, host);
  LineReader reader(file.fd());
  std::string text;
  unsigned line = 0;
  for (;;) {
    if (reader.AtEnd() || session.Cancelled) return srDone;
    if (line % 10 == 0) {
      sink.Status(line);
      if (!sink.EventPoint()) return srDone;
    }
    if (!reader.ReadLine(text)) return srReadError;
    ++line;
    // Line kMaxLines + 1 is read but not searched.
    if (line > kMaxLines) return srTooManyLines;
    if (!Holds(text, session, sink.CaseSensitive())) continue;
    const ScanResult result = sink.Hit(line, text);
    if (result != srDone) return result;
  }
}

}  // namespace mizutori::test
