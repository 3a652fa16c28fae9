#pragma once
// A browse window: the lines around one hit in an editable view, the found
// text selected, and six buttons for the clipboard, the arrangement of all
// browse windows and the way back to the search. Closing only hides it; its
// owner, the search window, keeps it until the program ends.

#include <QPlainTextEdit>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browse/arrangement.h"

class QShowEvent;

class TfrmBrowse : public QWidget {
  Q_OBJECT

 public:
  // A top-level window of its own: no parent, so that the search window can
  // come in front of it and hiding the search window leaves it open.
  TfrmBrowse();

  QWidget* Panel1 = nullptr;
  QToolButton* SpeedButtonCopy = nullptr;
  QToolButton* SpeedButtonPaste = nullptr;
  QToolButton* SpeedButtonCascade = nullptr;
  QToolButton* SpeedButtonTileV = nullptr;
  QToolButton* SpeedButtonTileH = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;

  // Set by the loader before the window is shown, read when it is shown.
  // Byte offsets into the loaded text, each line end counting two bytes.
  std::int16_t HitSelStart = 0;
  std::int16_t HitSelLength = 0;
  std::int32_t LinesBeforeHit = 0;

  // Empties the view and forgets the loaded lines.
  void ClearView();
  // Appends one line of the file's bytes, shown as UTF-8 or code page 932,
  // followed by a line end, at the end of the view. False when it could not
  // be appended.
  bool AppendLine(std::string_view line);
  // The lines as loaded, in bytes: the view may have been edited since.
  const std::vector<std::string>& LoadedLines() const { return loadedLines_; }

  // Visible and not minimized; a maximized window counts.
  bool IsArrangeable() const;

  // All browse windows in creation order, as the search window owns them.
  static std::function<std::vector<TfrmBrowse*>()> BrowseWindows;
  // The results window and the search window, for the "検索画面表示" button.
  static std::function<QWidget*()> ResultsWindow;
  static std::function<QWidget*()> SearchWindow;

  // The show step: scrolls the hit line near the top and selects the hit.
  void FormShow();
  void SpeedButtonCopyClick();
  void SpeedButtonPasteClick();
  void SpeedButtonCascadeClick();
  void SpeedButtonTileVClick();
  void SpeedButtonTileHClick();
  void SpeedButton1Click();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ArrangeBrowseWindows(mizutori::Arrangement how);
  // Ctrl+W closes the window as its close control does: it is only hidden.
  void AddCloseKey();

  std::vector<std::string> loadedLines_;
};
