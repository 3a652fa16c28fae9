#pragma once
// The results window: one line per hit of the last search, the list sized to
// its contents and moved by the window's own scroll bars.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/run/session.h"
#include "core/text/displaytext.h"

class QListWidget;
class QPoint;
class QScrollArea;
class TfrmBrowse;

// What the results window reads from the search window and asks of it.
class ResultsOwner {
 public:
  virtual ~ResultsOwner() = default;
  // The search box's text and the case option as they are at this moment.
  virtual QString SearchBoxText() const = 0;
  virtual bool CaseSensitive() const = 0;
  // The extents of the hits the last search collected.
  virtual std::int16_t MaxHitWidth() const = 0;
  virtual std::int16_t TotalHitHeight() const = 0;
  // A new hidden browse window that the search window owns; nullptr or
  // std::bad_alloc when none can be made.
  virtual TfrmBrowse* CreateBrowseWindow() = 0;
  // Makes the search window visible again.
  virtual void ShowSearchWindow() = 0;
};

class TfrmKekka : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmKekka(ResultsOwner& owner);
  ~TfrmKekka() override;

  // Every list line is this high, whatever the font.
  static constexpr int kRowHeight = 18;

  // The text a list line shows for an entry: the path piece in the file
  // system's encoding, the rest as its line's display text (UTF-8, EUC-JP
  // or code page 932, by `forms`, those of the run's search text); a TAB of
  // the line is the blank up to its next tab stop, and the other control
  // characters are shown by their pictures so that every entry stays on one
  // line.
  static QString EntryText(const mizutori::HitRecord& hit,
                           const mizutori::SearchedForms& forms = {});
  // The text copied and saved for an entry: as EntryText, but every TAB is
  // a TAB.
  static QString EntryCopyText(const mizutori::HitRecord& hit,
                               const mizutori::SearchedForms& forms = {});

  // Empties the list and the records beside it.
  void ClearHits();
  // The forms of the search text the list's entries were found by, which
  // the copied and saved text is decoded by.
  void SetShownForms(const mizutori::SearchedForms& forms) { shownForms_ = forms; }
  // Keeps the entry's record and its line. The lines reach ListBox1 in one
  // piece with FlushHits(): the window is hidden while a search adds them,
  // and inserting thousands of rows one by one costs more than the search.
  void AddHit(const mizutori::HitRecord& hit, const QString& text);
  void FlushHits();
  // Puts the list at the window's top left corner.
  void MoveListHome();
  // Width of a line as the list lays it out: the list lays its lines out
  // without shaping, so a line is as wide as its characters' advances
  // together. Each character is measured once for as long as the list keeps
  // its font: measuring every line whole would cost more than the search.
  int LineWidth(const QString& text);

  void FormShow();
  void FormResize();
  void FormClose();
  void ListBox1DblClick();

  // The keyboard on the list: Enter opens the entry it is on, as a
  // double-click opens the selected one; Page Up and Page Down move by what
  // the window shows; the window's view follows the current entry.
  void OpenCurrentEntry();
  void MoveByPage(int direction);
  void FollowCurrentEntry();

  // Acting on the entries, from the keyboard and the list's context menu.
  // Each works on the selected entry, or on all entries in the list's order,
  // one per line, as EntryCopyText gives them.
  void CopySelectedEntry();
  void CopyAllEntries();
  // Writes all entries as UTF-8 to a file the user picks; nothing else is
  // written.
  void SaveAllEntries();
  // The selected entry's file, or its folder, in the desktop's default
  // application.
  void OpenEntryFile();
  void OpenEntryFolder();
  // The list's context menu, at `pos` of the list's viewport.
  void ListBox1ContextPopup(const QPoint& pos);
  // All entries of the list as copied, each followed by a line end.
  QString AllEntriesText() const;

  QListWidget* ListBox1;
  // The record of every line of ListBox1, in the same order.
  std::vector<mizutori::HitRecord> Hits;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Enter, Ctrl+C, Ctrl+Shift+C and the context menu on the list.
  void AddListKeysAndMenu();
  // The selected entry's record; nullptr when none is selected.
  const mizutori::HitRecord* SelectedHit() const;

  ResultsOwner& owner_;
  QScrollArea* scroller_;
  QStringList pending_;  // lines of Hits not yet in ListBox1
  struct Advances;
  std::unique_ptr<Advances> advances_;
  mizutori::SearchedForms shownForms_;
};
