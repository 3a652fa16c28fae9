#pragma once
// The search window as the host of a search run: the run's window
// operations carried out on the real controls of the search and results
// windows.

#include <QString>
#include <array>
#include <chrono>
#include <memory>
#include <string>

#include "core/run/searchhost.h"
#include "core/text/displaytext.h"
#include "ui/platform/platform.h"

class TfrmKekka;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class TDirectoryListBox;

// The parts of the search window that a run reads and writes.
struct KensakuControls {
  QWidget* Window = nullptr;  // the results window takes its place at the end
  QComboBox* cbMoji = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  TDirectoryListBox* DirectoryListBox1 = nullptr;
  QLabel* Panel1 = nullptr;
  // The filter edits, upper row (leading characters) and lower row
  // (trailing characters), each in control order.
  std::array<QLineEdit*, 3> edtKami{};
  std::array<QLineEdit*, 3> edtShimo{};
  QPushButton* BitBtnKensaku = nullptr;
  QPushButton* BitBtnEnd = nullptr;
  QPushButton* BitBtnCancel = nullptr;
  // True once the window was closed during the run: the program is ending.
  const bool* Closing = nullptr;
};

class KensakuHost final : public mizutori::SearchHost {
 public:
  KensakuHost(const KensakuControls& search, TfrmKekka& results);
  // The lines added by the run are in the results list once the host goes.
  ~KensakuHost() override;

  std::optional<mizutori::SearchTextForms> SearchText() override;
  void AppendHistory() override;
  std::string CurrentDirectory() override;

  void SetStatus(std::string_view text) override;
  void ShowMessage(std::string_view text) override;
  void ProcessEvents() override;
  void KeepResponsive() override;

  void ShowCancelButton() override;
  void RestoreButtons() override;

  bool CaseSensitive() override;
  const std::vector<std::string>& FilterTexts(mizutori::FilterRow row) override;

  void ClearResults() override;
  bool AppendHit(const mizutori::HitRecord& hit) override;
  std::optional<std::int16_t> TextWidth(const mizutori::HitRecord& hit) override;
  std::optional<std::int16_t> TextHeight(const mizutori::HitRecord& hit) override;
  void ShowResults() override;

 private:
  // The status line is written when events are let through, at most every
  // kStatusInterval, and always before anything else the user sees (a
  // message, the buttons, the results): the run changes it for every file,
  // faster than anyone reads and far more often than it can be repainted.
  void ApplyStatus();
  static constexpr std::chrono::milliseconds kStatusInterval{100};
  // Escape as the cancel button, from the start of the walk to its end.
  void AddCancelKey();
  // The line text of an entry, decoded once for adding and measuring.
  const QString& EntryText(const mizutori::HitRecord& hit);

  KensakuControls search_;
  TfrmKekka& results_;
  // Each filter row's texts, encoded as its edits change: asked for every
  // file, read from the edits only when one has changed.
  std::vector<std::string> leading_;
  std::vector<std::string> trailing_;
  std::vector<QMetaObject::Connection> filterWatch_;
  std::string lastEntry_;
  std::size_t lastPathEnd_ = 0;
  QString lastText_;
  // The forms of the run's search text, which its entries are shown by.
  mizutori::SearchedForms shownForms_;
  std::string status_;
  bool statusPending_ = false;
  mizutori::platform::Interval statusShown_{kStatusInterval};
  QString shownStatus_;  // as last written to the status line
  mizutori::platform::EventPump pump_;
  std::unique_ptr<QShortcut> cancelKey_;
};
