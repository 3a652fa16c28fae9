#pragma once
// A browse window: the lines around one hit in an editable view, the found
// text selected, and six buttons for the clipboard, the arrangement of all
// browse windows and the way back to the search. Closing it hands it back to
// its owner, the search window, which destroys it: nothing shows it again.

#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry/arrangement.h"
#include "core/text/displaytext.h"

class QCloseEvent;
class QShowEvent;
class TfrmBrowse;

// What a browse window needs of the window that owns it: its fellow browse
// windows and the windows its "検索画面表示" button brings forward.
class BrowseOwner {
 public:
  virtual ~BrowseOwner() = default;
  // Every browse window of the owner, in creation order, hidden ones too.
  virtual std::vector<TfrmBrowse*> BrowseWindows() const = 0;
  // The results window (nullptr when there is none) and the search window.
  virtual QWidget* ResultsWindow() const = 0;
  virtual QWidget* SearchWindow() const = 0;
  // `window` was closed, or never shown: it leaves the list of browse
  // windows now and is destroyed once its close is over (ReleasedWindows).
  virtual void ReleaseBrowseWindow(TfrmBrowse* window) = 0;
};

// Windows given up by their owner, each destroyed when the event loop is
// back from the handler that gave it up, since that handler may still be
// using it; those still waiting when this goes are destroyed with it.
class ReleasedWindows {
 public:
  ReleasedWindows() = default;
  ReleasedWindows(const ReleasedWindows&) = delete;
  ReleasedWindows& operator=(const ReleasedWindows&) = delete;
  ~ReleasedWindows();

  void Add(std::unique_ptr<QWidget> window);

 private:
  std::vector<QPointer<QWidget>> waiting_;
};

class TfrmBrowse : public QWidget {
  Q_OBJECT

 public:
  // A top-level window of its own: no parent, so that the search window can
  // come in front of it and hiding the search window leaves it open.
  explicit TfrmBrowse(BrowseOwner& owner);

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
  // Shows the loaded lines as the lines around a hit line shown in
  // `hitLine` (ExcerptLineEncoding): once the loader has read the hit line,
  // an EUC-JP one turns its neighbours to EUC-JP. False when the view could
  // not be made again.
  bool ShowAroundHitLine(mizutori::LineEncoding hitLine);

  // Visible and not minimized; a maximized window counts.
  bool IsArrangeable() const;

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
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ArrangeBrowseWindows(mizutori::Arrangement how);
  // Scrolls the view again as the show step did, after a resize that came
  // later (the window manager's, a frame put right), until the user moves
  // the view.
  void KeepShownPlace();
  // Ctrl+W closes the window as its close control does.
  void AddCloseKey();

  BrowseOwner& owner_;
  // The lines as loaded, in bytes, which the show step's offsets count in:
  // the view may have been edited since.
  std::vector<std::string> loadedLines_;
  // The encoding of the hit line, which the view's lines follow.
  mizutori::LineEncoding hitLine_ = mizutori::LineEncoding::kCp932;
  int shownTop_ = -1;  // the line the show step put at the top; -1 once the user moved
};
