#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class TMarquee;

// The help window: the usage text scrolling upward like closing credits
// above a strip with the program's name. A click on the text, the picture,
// a label or the free background stops and restarts the motion; the window
// closes itself once the last line has left the view.
class TfrmHelp : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmHelp(QWidget* parent = nullptr);
  ~TfrmHelp() override;

  TMarquee* Marquee1;
  QFrame* Bevel1;
  QLabel* Image1;
  QLabel* Label1;
  QLabel* Label3;
  QLabel* Label2;
  QLabel* Label4;

  // True while the text is meant to move, false while the user has stopped it.
  bool Running() const { return Running_; }

  void FormShow(QObject* sender);
  void FormClick(QObject* sender);
  void FormClose(QObject* sender);
  void Marquee1Click(QObject* sender);
  void Marquee1Done(QObject* sender);
  // Not bound to any control: start and end a run by hand.
  void Button1Click(QObject* sender);
  void Button2Click(QObject* sender);

  // Every way of closing the window ends here, so the scroller stops with it.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CloseRequested();
  // Shows again a window minimized while it is modal.
  void RestoreFromIcon();

  bool Running_ = false;
  // Set while done() runs: the scroller's OnDone then finds the window
  // already closing.
  bool Closing_ = false;
  // A close asked for by the end of a run, not yet carried out.
  bool CloseQueued_ = false;
  // The control a left button went down on, to make a click of press and
  // release on the same one.
  QObject* PressedOn_ = nullptr;
};
