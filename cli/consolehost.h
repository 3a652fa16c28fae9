#pragma once
// The search run on a terminal: entries go to standard output as their raw
// bytes, one a line (or each ended by NUL); every message goes to standard error as
// "message: " + text. There are no events to process and no buttons. What the
// run reports, and whether its entries could be written, make the tool's exit
// status.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run/searchhost.h"

namespace mizutori {

// The tool's exit statuses, as grep's where they mean the same.
enum ExitStatus : int {
  kExitHits = 0,      // hits, and the whole tree read
  kExitNoHit = 1,     // the whole tree read, and no hit
  kExitTrouble = 2,   // bad usage, a refused text, a file not read, a failed write...
  kExitCutShort = 3,  // the run stopped at one of its limits
};

// Writes "message: " + text and a newline to `err`, allocating nothing, so that
// it can also say that memory ran out.
void WriteMessage(std::FILE* err, std::string_view text);

class ConsoleHost : public SearchHost {
 public:
  // Text widths and heights come from this fixed metric.
  static constexpr int kPixelsPerByte = 8;
  static constexpr int kLineHeight = 18;

  ConsoleHost(std::string searchText, std::string directory, bool caseSensitive,
              std::vector<std::string> leading, std::vector<std::string> trailing,
              std::FILE* out = stdout, std::FILE* err = stderr);

  // What ends each entry: a newline, or NUL so that a file name holding a
  // newline cannot split an entry.
  void SetEntryEnd(char end) { entryEnd_ = end; }
  // What is written of each entry; unset, its exact bytes.
  void SetEntryText(std::function<std::string(const HitRecord&)> text) {
    entryText_ = std::move(text);
  }

  // True once a run has started (the search text was accepted).
  bool RunStarted() const { return runStarted_; }
  // The run as a script should read it, from its messages and its hits:
  // kExitTrouble over kExitCutShort over the others. A run cut short without
  // a hit is kExitCutShort too: the rest of the tree, never read, may hold
  // some.
  ExitStatus Status() const;
  // errno of the first write to `out` that failed; 0 while none has.
  int WriteError() const { return writeError_; }

  std::optional<SearchTextForms> SearchText() override;
  void AppendHistory() override {}
  std::string CurrentDirectory() override { return directory_; }
  void SetStatus(std::string_view) override {}
  void ShowMessage(std::string_view text) override;
  void ProcessEvents() override {}
  void ShowCancelButton() override { runStarted_ = true; }
  void RestoreButtons() override {}
  bool CaseSensitive() override { return caseSensitive_; }
  const std::vector<std::string>& FilterTexts(FilterRow row) override;
  void ClearResults() override {}
  bool AppendHit(const HitRecord& hit) override;
  std::optional<std::int16_t> TextWidth(const HitRecord& hit) override;
  std::optional<std::int16_t> TextHeight(const HitRecord& hit) override;
  void ShowResults() override {}

 private:
  std::string searchText_;
  std::string directory_;
  bool caseSensitive_;
  std::vector<std::string> leading_;
  std::vector<std::string> trailing_;
  std::FILE* out_;
  std::FILE* err_;
  char entryEnd_ = '\n';
  std::function<std::string(const HitRecord&)> entryText_;
  bool runStarted_ = false;
  bool anyHit_ = false;
  bool cutShort_ = false;
  bool trouble_ = false;
  int writeError_ = 0;
  // AppendHit refused an entry it could not write, and the run, ending on
  // that, is about to say that resources ran out.
  bool refusedUnwritten_ = false;

  bool Write(std::string_view bytes);
  void NoteWriteError();
};

}  // namespace mizutori
