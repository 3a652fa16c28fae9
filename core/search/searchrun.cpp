#include "core/search/searchrun.h"

#include <new>
#include <string>

#include "core/run/messages.h"
#include "core/text/cp932.h"
#include "core/text/shorttext.h"
#include "core/walk/walk.h"

namespace mizutori {
namespace {

std::int16_t Add16(std::int16_t a, int b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b));
}

}  // namespace

void RunSearch(SearchSession& session, RunHost host, const RunSettings& settings) {
  bool shortOfRoom = false;
  if (!Cp932Available(&shortOfRoom)) {
    // A converter that could not be opened for want of room is there.
    session.RanShort = shortOfRoom;
    host.window.ShowMessage(shortOfRoom ? msg::kAddFailed : msg::kNoCp932Converter);
    return;
  }
  // A text that code page 932 cannot hold is looked for in its UTF-8 form
  // alone; only one that neither form holds is refused.
  const std::optional<SearchTextForms> text = host.inputs.SearchText();
  if (!text) {
    host.window.ShowMessage(msg::kNotCp932);
    return;
  }
  if (text->Empty()) {
    host.window.ShowMessage(msg::kNoSearchText);
    return;
  }
  host.window.AppendHistory();
  session.Cancelled = false;
  session.RanShort = false;
  host.window.ShowCancelButton();
  session.HitCount = 0;
  session.SearchText = ShortText(text->Cp932);
  session.SearchTextUtf8 = ShortText(text->Utf8);
  session.MaxHitWidth = 0;
  session.TotalHitHeight = 0;
  host.hits.ClearResults();

  // "/" becomes "" so that paths below it read "/NAME".
  std::string dir = host.inputs.CurrentDirectory();
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  session.RootDir = dir;
  session.CurrentDir = dir;

  const unsigned threads = ScanThreadsFor(settings.threads);
  const WalkSettings walk{settings.scan, settings.deviceProbe};
  try {
    if (threads == 1)
      WalkOneThread(session, host, walk);
    else
      WalkWithWorkers(session, host, walk,
                      PoolSettings{threads, SpareThreadsFor(threads), settings.scan,
                                   settings.workerProbe, settings.workerProbeIsDiskWait});
  } catch (const std::bad_alloc&) {
    // The run itself could not go on (what is read ahead gives up without
    // ending the run): it ends there with what it has found.
    session.RanShort = true;
    host.window.ShowMessage(msg::kAddFailed);
  } catch (const ResourceShortage&) {
    // Nor could it open what it came to, with everything held ahead given
    // back: never reported as a directory without entries.
    session.RanShort = true;
    host.window.ShowMessage(msg::kAddFailed);
  }

  host.window.SetStatus(msg::kPrompt);
  if (session.HitCount == 0) {
    // Not "nothing found": the tree was not searched to its end.
    if (!session.RanShort) host.window.ShowMessage(msg::kNothingFound);
    host.window.RestoreButtons();
    return;
  }
  session.MaxHitWidth = Add16(session.MaxHitWidth, 10);
  session.TotalHitHeight = Add16(session.TotalHitHeight, 3);
  host.window.RestoreButtons();
  host.window.ShowResults();
}

}  // namespace mizutori
