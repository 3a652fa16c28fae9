#include "core/search/searchrun.h"

#include <new>
#include <string>

#include "core/run/messages.h"
#include "core/text/cp932.h"
#include "core/text/eucjp.h"
#include "core/text/shorttext.h"
#include "core/walk/walk.h"

namespace mizutori {
namespace {

std::int16_t Add16(std::int16_t a, int b) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) + static_cast<std::uint16_t>(b));
}

// The start of a run, from the check of the search text to the cleared
// results list; false, with its message shown, when the text is refused.
// `running` turns true once the buttons show that a run is on.
bool BeginRun(SearchSession& session, RunHost host, bool& running) {
  bool shortOfRoom = false;
  if (!Cp932Available(&shortOfRoom)) {
    // A converter that could not be opened for want of room is there.
    session.RanShort = shortOfRoom;
    host.window.ShowMessage(shortOfRoom ? msg::kAddFailed : msg::kNoCp932Converter);
    return false;
  }
  // The EUC-JP converter, had at the first run as the other: one that
  // could not be had for want of room would leave every EUC-JP file unread
  // as if it held nothing, and the library never loads it again. A system
  // without it searches the two other forms.
  if (!EucJpAvailable(&shortOfRoom) && shortOfRoom) {
    session.RanShort = true;
    host.window.ShowMessage(msg::kAddFailed);
    return false;
  }
  // A text that code page 932 cannot hold is looked for in its UTF-8 form
  // alone; only one that neither form holds is refused.
  const std::optional<SearchTextForms> text = host.inputs.SearchText();
  if (!text) {
    host.window.ShowMessage(msg::kNotCp932);
    return false;
  }
  if (text->Empty()) {
    host.window.ShowMessage(msg::kNoSearchText);
    return false;
  }
  host.window.AppendHistory();
  session.Cancelled = false;
  session.RanShort = false;
  host.window.ShowCancelButton();
  running = true;
  session.HitCount = 0;
  session.SearchText = ShortText(text->Cp932);
  session.SearchTextUtf8 = ShortText(text->Utf8);
  session.SearchTextEucJp = ShortText(text->EucJp);
  session.MaxHitWidth = 0;
  session.TotalHitHeight = 0;
  host.hits.ClearResults();

  // "/" becomes "" so that paths below it read "/NAME".
  std::string dir = host.inputs.CurrentDirectory();
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  session.RootDir = dir;
  session.CurrentDir = dir;
  return true;
}

void EndRun(SearchSession& session, RunHost host) {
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

}  // namespace

void RunSearch(SearchSession& session, RunHost host, const RunSettings& settings) {
  // Memory or descriptors that run out anywhere on the run's thread end
  // the run there with the resource message and what it has found (what
  // is read ahead gives up without ending the run); never as a run that
  // found nothing, nor as an abort.
  const auto endShort = [&] {
    session.RanShort = true;
    host.window.ShowMessage(msg::kAddFailed);
  };
  bool running = false;
  try {
    if (!BeginRun(session, host, running)) return;
    const unsigned threads = ScanThreadsFor(settings.threads);
    const WalkSettings walk{settings.scan, settings.deviceProbe};
    if (threads == 1)
      WalkOneThread(session, host, walk);
    else
      WalkWithWorkers(
          session, host, walk,
          PoolSettings{threads, SpareThreadsFor(threads), settings.scan, settings.workerProbe,
                       settings.workerProbeIsDiskWait, settings.busyMachine, settings.sparesAfter});
  } catch (const std::bad_alloc&) {
    endShort();
  } catch (const ResourceShortage&) {
    endShort();
  }
  if (!running) return;
  try {
    EndRun(session, host);
  } catch (const std::bad_alloc&) {
    // The results could not be handed over: the search window stays.
    endShort();
    host.window.RestoreButtons();
  }
}

}  // namespace mizutori
