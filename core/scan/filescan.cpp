#include "core/scan/filescan.h"

#include <string>

#include "core/run/messages.h"
#include "core/run/searchrun.h"
#include "core/text/shorttext.h"
#include "core/text/textfile.h"

namespace mizutori {

void ShowLineStatus(const SearchSession& session, SearchHost& host, unsigned line) {
  const std::string number = std::to_string(line);
  // Made for every file: the text's memory is kept for the next.
  thread_local std::string status;
  host.SetStatus(
      ShortConcatInto(status, {msg::kSearching, session.CurrentPath, msg::kLine, number}));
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

namespace {

// The run's own sink: each report acts on the session and the window at once.
class HostSink : public ScanSink {
 public:
  HostSink(SearchSession& session, SearchHost& host) : session_(session), host_(host) {}

  void Status(unsigned line) override { ShowLineStatus(session_, host_, line); }
  bool EventPoint() override {
    host_.ProcessEvents();
    return !session_.Cancelled;
  }
  bool CaseSensitive() override { return host_.CaseSensitive(); }
  ScanResult Hit(unsigned line, std::string_view text) override {
    return RecordHit(session_, host_, line, text);
  }

 private:
  SearchSession& session_;
  SearchHost& host_;
};

}  // namespace

ScanResult ScanFile(SearchSession& session, SearchHost& host, const ScanSettings& settings) {
  FileHandle file;
  const OpenOutcome opened = session.CurrentDirFd >= 0
                                 ? OpenTextFileAt(session.CurrentDirFd, session.FileName, file)
                                 : OpenTextFile(session.CurrentPath, file);
  switch (opened) {
    case OpenOutcome::kOpened:
      break;
    case OpenOutcome::kFailed:
      return srOpenError;
    case OpenOutcome::kNotRegular:
      return srDone;
  }
  HostSink sink(session, host);
  return ScanBlocks(file, SearchForms{session.SearchText, session.SearchTextUtf8}, sink, settings);
}

}  // namespace mizutori
