#pragma once
// What a search run needs of the window it runs in, in three parts: what it
// reads (the inputs), where its hits go (the results list) and what it asks
// of the window (status, events, messages, buttons). Each part goes only
// where it is used: the file scan reports to a sink made from them, the
// workers see none. The search window implements all three with real
// controls; the console tool and the tests with plain values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run/session.h"
#include "core/text/searchtextforms.h"

namespace mizutori {

enum class FilterRow { kLeading, kTrailing };

// What the run reads of the window.
class RunInputs {
 public:
  virtual ~RunInputs() = default;
  // The search box's text in both its forms (SearchTextFormsOf); nullopt when
  // neither can hold it.
  virtual std::optional<SearchTextForms> SearchText() = 0;
  // The directory list's current directory, in the file system's encoding.
  virtual std::string CurrentDirectory() = 0;
  // Read afresh as the run goes on.
  virtual bool CaseSensitive() = 0;
  // Texts of the row's filter edits in control order, file-system bytes.
  // Asked for every file: valid until the next call into the host.
  virtual const std::vector<std::string>& FilterTexts(FilterRow row) = 0;
};

// The results list the run's hits go to.
class HitSink {
 public:
  virtual ~HitSink() = default;
  virtual void ClearResults() = 0;
  // Appends an entry; false when it could not be added.
  virtual bool AppendHit(const HitRecord& hit) = 0;
  // Pixel width and height of an entry's text on the results list; nullopt
  // when measuring failed.
  virtual std::optional<std::int16_t> TextWidth(const HitRecord& hit) = 0;
  virtual std::optional<std::int16_t> TextHeight(const HitRecord& hit) = 0;
};

// What the run asks of the window around it.
class RunWindow {
 public:
  virtual ~RunWindow() = default;
  // Appends the search box's current text to the end of its history list.
  virtual void AppendHistory() = 0;
  // Status-line text: UTF-8 words with path bytes as they are.
  virtual void SetStatus(std::string_view text) = 0;
  // Shows a message and returns once it is dismissed. "\r\n" is a line break.
  virtual void ShowMessage(std::string_view text) = 0;
  // Lets pending window events run. Called often; must cost next to nothing
  // when no event is waiting (a host may throttle it by time).
  virtual void ProcessEvents() = 0;
  // Lets window events run while the run waits for a worker thread. The
  // run reads nothing of the window here and acts on what the user did only
  // at its next ProcessEvents, so a host without a window does nothing.
  virtual void KeepResponsive() {}
  // Hides the search and close buttons, shows cancel in the close button's place.
  virtual void ShowCancelButton() = 0;
  // Shows the search and close buttons again and hides cancel.
  virtual void RestoreButtons() = 0;
  // End of a run with hits: the results window takes the search window's
  // place and size, is captioned "検索結果:" + the search box's text, shown,
  // and the search window hidden.
  virtual void ShowResults() = 0;
};

// One object that is all three parts, as the search window, the console
// tool and the tests each are.
class SearchHost : public RunInputs, public HitSink, public RunWindow {};

// The three parts as the run hands them on.
struct RunHost {
  RunHost(RunInputs& in, HitSink& out, RunWindow& around) : inputs(in), hits(out), window(around) {}
  // NOLINTNEXTLINE(google-explicit-constructor): every host is all three
  RunHost(SearchHost& host) : inputs(host), hits(host), window(host) {}
  RunInputs& inputs;
  HitSink& hits;
  RunWindow& window;
};

}  // namespace mizutori
