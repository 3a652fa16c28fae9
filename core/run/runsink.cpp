/*
 * Carries a scan's reports straight into the session and the window. The first ScanCurrentFile
 * wraps session and host in a RunSink and passes it to the second, which runs ScanFile with
 * whichever sink it gets; a hit reported to that RunSink ends in RecordHit, which updates the
 * counters and extents.
 */
#include "core/run/runsink.h"

#include <string>

#include "core/run/messages.h"
#include "core/text/shorttext.h"

namespace mizutori {

ScanResult RecordHit(SearchSession& session, HitSink& hits, unsigned line,
                     std::string_view lineText) {
  session.HitCount = static_cast<std::int16_t>(session.HitCount + 1);
  // The count is already raised here, so the hit that passes kMaxHits is counted but never
  // appended.
  if (session.HitCount > kMaxHits) return srTooManyHits;
  const HitRecord hit = MakeHitEntry(session.HitCount, session.CurrentPath, line, lineText);
  if (!hits.AppendHit(hit)) return srAddFailed;
  // A width that cannot be measured leaves the list unsizable just as a
  // height does, so it ends the run the same way.
  const std::optional<std::int16_t> width = hits.TextWidth(hit);
  // By now the entry is in the list and counted; a failed measurement takes neither back.
  if (!width) return srMeasureFailed;
  if (*width > session.MaxHitWidth) session.MaxHitWidth = *width;
  const std::optional<std::int16_t> height = hits.TextHeight(hit);
  if (!height) return srMeasureFailed;
  // The sum wraps at 16 bits: 32760 + 16 is stored as -32760.
  session.TotalHitHeight = static_cast<std::int16_t>(
      static_cast<std::uint16_t>(session.TotalHitHeight) + static_cast<std::uint16_t>(*height));
  return srDone;
}

void RunSink::Status(unsigned line) {
  const std::string number = std::to_string(line);
  host_.window.SetStatus(
      ShortConcatInto(status_, {msg::kSearching, session_.CurrentPath, msg::kLine, number}));
}

bool RunSink::CaseSensitive() { return host_.inputs.CaseSensitive(); }

ScanResult RunSink::Hit(unsigned line, std::string_view text) {
  return RecordHit(session_, host_.hits, line, text);
}

bool RunSink::EventPoint() {
  host_.window.ProcessEvents();
  // Read after the events have run, so a cancel made during them counts at once.
  return !session_.Cancelled;
}

ScanResult ScanCurrentFile(SearchSession& session, RunHost host, const ScanSettings& settings,
                           ScanBuffer* buffer) {
  RunSink sink(session, host);
  return ScanCurrentFile(session, sink, settings, buffer);
}

ScanResult ScanCurrentFile(const SearchSession& session, ScanSink& sink,
                           const ScanSettings& settings, ScanBuffer* buffer) {
  // Descriptor and name are chosen together: a bare FileName only makes sense relative to its
  // directory, while -1 goes with the full path.
  const bool inDir = session.CurrentDirFd >= 0;
  return ScanFile(inDir ? session.CurrentDirFd : -1, inDir ? session.FileName : session.CurrentPath,
                  FormsOf(session), sink, settings, buffer);
}

}  // namespace mizutori
