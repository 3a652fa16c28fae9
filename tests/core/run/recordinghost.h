#pragma once
// A search host made of plain values that records what the run asked of it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/run/searchhost.h"

namespace mizutori::test {

class RecordingHost : public SearchHost {
 public:
  // What the window would hold.
  // The search box's text: its code page 932 form (nullopt: a text that
  // no form holds), its UTF-8 form (empty for ASCII) and its EUC-JP form
  // (empty for ASCII and where EUC-JP cannot hold it).
  std::optional<std::string> searchText = std::string("abc");
  std::string searchTextUtf8;
  std::string searchTextEucJp;
  std::string directory;
  bool caseSensitive = false;
  std::vector<std::string> leading{"", "", ""};
  std::vector<std::string> trailing{"", "", ""};

  // Faults to play: the hit number whose append / width / height fails.
  int failAppendAt = 0;
  int failWidthAt = 0;
  int failHeightAt = 0;
  std::int16_t width = 100;
  std::int16_t height = 18;

  // Runs inside ProcessEvents, as a user's click would.
  std::function<void()> onEvents;
  // Runs inside KeepResponsive, while the run waits for a worker.
  std::function<void()> onWait;

  // What happened, in order: "history", "cancel", "restore", "clear",
  // "results", "status:" + text, "message:" + text, "hit:" + entry.
  std::vector<std::string> calls;
  std::vector<HitRecord> hits;
  std::vector<std::string> messages;
  int events = 0;
  int waits = 0;  // KeepResponsive calls, apart from the run's event points

  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (const HitRecord& hit : hits) entries.push_back(hit.Entry);
    return entries;
  }
  // Status texts in order.
  std::vector<std::string> Statuses() const {
    std::vector<std::string> out;
    for (const std::string& call : calls)
      if (call.starts_with("status:")) out.push_back(call.substr(7));
    return out;
  }
  std::string LastStatus() const {
    const std::vector<std::string> all = Statuses();
    return all.empty() ? std::string() : all.back();
  }

  std::optional<SearchTextForms> SearchText() override {
    if (!searchText) return std::nullopt;
    return SearchTextForms{*searchText, searchTextUtf8, searchTextEucJp};
  }
  void AppendHistory() override { calls.push_back("history"); }
  std::string CurrentDirectory() override { return directory; }
  void SetStatus(std::string_view text) override { calls.push_back("status:" + std::string(text)); }
  void ShowMessage(std::string_view text) override {
    messages.emplace_back(text);
    calls.push_back("message:" + std::string(text));
  }
  void ProcessEvents() override {
    ++events;
    if (onEvents) onEvents();
  }
  void KeepResponsive() override {
    ++waits;
    if (onWait) onWait();
  }
  void ShowCancelButton() override { calls.push_back("cancel"); }
  void RestoreButtons() override { calls.push_back("restore"); }
  bool CaseSensitive() override { return caseSensitive; }
  const std::vector<std::string>& FilterTexts(FilterRow row) override {
    return row == FilterRow::kLeading ? leading : trailing;
  }
  void ClearResults() override {
    hits.clear();
    calls.push_back("clear");
  }
  bool AppendHit(const HitRecord& hit) override {
    if (hit.Number == failAppendAt) return false;
    hits.push_back(hit);
    calls.push_back("hit:" + hit.Entry);
    return true;
  }
  std::optional<std::int16_t> TextWidth(const HitRecord& hit) override {
    if (hit.Number == failWidthAt) return std::nullopt;
    return width;
  }
  std::optional<std::int16_t> TextHeight(const HitRecord& hit) override {
    if (hit.Number == failHeightAt) return std::nullopt;
    return height;
  }
  void ShowResults() override { calls.push_back("results"); }
};

}  // namespace mizutori::test
