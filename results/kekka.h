#pragma once
// The results window: one line per hit of the last search, the list sized to
// its contents and moved by the window's own scroll bars.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "search/session.h"

class QListWidget;
class QScrollArea;

class TfrmKekka : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmKekka(QWidget* parent = nullptr);

  // The text a list line shows for an entry: the path piece in the file
  // system's encoding, the rest as its line's display text (UTF-8 or code
  // page 932); control characters are
  // shown by their pictures so that every entry stays on one line.
  static QString EntryText(const mizutori::HitRecord& hit);

  // Empties the list and the records beside it.
  void ClearHits();
  // Keeps the entry's record and its line. The lines reach ListBox1 in one
  // piece with FlushHits(): the window is hidden while a search adds them,
  // and inserting thousands of rows one by one costs more than the search.
  void AddHit(const mizutori::HitRecord& hit, const QString& text);
  void FlushHits();
  // Puts the list at the window's top left corner.
  void MoveListHome();

  void FormShow();
  void FormResize();
  void FormClose();
  void ListBox1DblClick();

  QListWidget* ListBox1;
  // The record of every line of ListBox1, in the same order.
  std::vector<mizutori::HitRecord> Hits;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QScrollArea* scroller_;
  QStringList pending_;  // lines of Hits not yet in ListBox1
};
