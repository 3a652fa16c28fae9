#include "search/filescan.h"

#include <string>

#include "common/casefold.h"
#include "common/linereader.h"
#include "common/shorttext.h"
#include "common/textfile.h"
#include "search/messages.h"
#include "search/searchrun.h"

namespace mizutori {

void ShowLineStatus(const SearchSession& session, SearchHost& host, unsigned line) {
  const std::string number = std::to_string(line);
  host.SetStatus(ShortConcat({msg::kSearching, session.CurrentPath, msg::kLine, number}));
}

ScanResult RecordHit(SearchSession& session, SearchHost& host, unsigned line,
                     std::string_view lineText) {
  session.HitCount = static_cast<std::int16_t>(session.HitCount + 1);
  if (session.HitCount > kMaxHits) return srTooManyHits;
  const HitRecord hit = MakeHitEntry(session.HitCount, session.CurrentPath, line, lineText);
  if (!host.AppendHit(hit)) return srAddFailed;
  // A width that cannot be measured leaves the list unsizable just as a
  // height does, so it ends the run the same way.
  const std::optional<std::int16_t> width = host.TextWidth(hit);
  if (!width) return srMeasureFailed;
  if (*width > session.MaxHitWidth) session.MaxHitWidth = *width;
  const std::optional<std::int16_t> height = host.TextHeight(hit);
  if (!height) return srMeasureFailed;
  session.TotalHitHeight = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(session.TotalHitHeight) + static_cast<std::uint16_t>(*height));
  return srDone;
}

ScanResult ScanFile(SearchSession& session, SearchHost& host) {
  FileHandle file;
  switch (OpenTextFile(session.CurrentPath, file)) {
    case OpenOutcome::kOpened:
      break;
    case OpenOutcome::kFailed:
      return srOpenError;
    case OpenOutcome::kNotRegular:
      return srDone;
  }
  LineReader reader(file.fd());
  std::string text;
  unsigned line = 0;
  for (;;) {
    if (reader.AtEnd() || session.Cancelled) return srDone;
    if (line % 10 == 0) {
      ShowLineStatus(session, host, line);
      host.ProcessEvents();
      if (session.Cancelled) return srDone;
    }
    if (!reader.ReadLine(text)) return srReadError;
    ++line;
    if (line > kMaxLines) return srTooManyLines;
    if (FindInLine(text, session.SearchText, host.CaseSensitive()) == std::string_view::npos)
      continue;
    const ScanResult result = RecordHit(session, host, line, text);
    if (result != srDone) return result;
  }
}

}  // namespace mizutori
