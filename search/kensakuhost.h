#pragma once
// The search window as the host of a search run: the run's window
// operations carried out on the real controls of the search and results
// windows.

#include <QFontMetrics>
#include <QString>
#include <string>

#include "common/platform/platform.h"
#include "search/searchhost.h"

class TfrmKensaku;
class TfrmKekka;

class KensakuHost final : public mizutori::SearchHost {
 public:
  KensakuHost(TfrmKensaku& search, TfrmKekka& results);

  std::optional<std::string> SearchText() override;
  void AppendHistory() override;
  std::string CurrentDirectory() override;

  void SetStatus(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  void ProcessEvents() override;

  void ShowCancelButton() override;
  void RestoreButtons() override;

  bool CaseSensitive() override;
  std::vector<std::string> FilterTexts(mizutori::FilterRow row) override;

  void ClearResults() override;
  bool AppendHit(const mizutori::HitRecord& hit) override;
  std::optional<std::int16_t> TextWidth(const mizutori::HitRecord& hit) override;
  std::optional<std::int16_t> TextHeight(const mizutori::HitRecord& hit) override;
  void ShowResults() override;

 private:
  // The status line is written when events are let through (and before
  // anything else the user sees), not on every status change.
  void ApplyStatus();

  TfrmKensaku& search_;
  TfrmKekka& results_;
  QFontMetrics metrics_;
  std::string status_;
  bool statusPending_ = false;
  platform::EventPump pump_;
};
