#pragma once
// The search window: the main window of the program. It holds the state of
// the current search and owns the browse windows.

#include <QWidget>
#include <memory>
#include <vector>

#include "search/session.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TDirectoryListBox;
class TDriveComboBox;

class TfrmKensaku : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmKensaku(QWidget* parent = nullptr);
  ~TfrmKensaku() override;

  // Owned top-level windows (the browse windows), in creation order. They
  // have no QWidget parent, so they are not kept in front of this window,
  // and are destroyed with it.
  void InsertComponent(std::unique_ptr<QWidget> component);
  int ComponentCount() const;
  QWidget* Components(int index) const;

  // True while BitBtnKensakuClick is running a search.
  bool Searching() const { return searching_; }

  void FormCreate();
  void FormShow();
  void FormActivate();
  void DriveComboBox1Change();
  void DirectoryListBox1Change();
  void edtKami1Change();
  void BitBtnHelpClick();
  void BitBtnEndClick();
  void BitBtnKensakuClick();
  void BitBtnCancelClick();
  void Timer1Timer();

  mizutori::SearchSession Session;

  QLabel* Label1;
  QFrame* Bevel1;
  QComboBox* cbMoji;
  QCheckBox* CheckBox1;
  QLabel* Label2;
  QFrame* Bevel2;
  TDirectoryListBox* DirectoryListBox1;
  QFrame* Bevel3;
  TDriveComboBox* DriveComboBox1;
  QLabel* Panel1;
  QGroupBox* GroupBox1;
  QLabel* lblKami;
  QLabel* lblShimo;
  QLineEdit* edtKami1;
  QLineEdit* edtKami2;
  QLineEdit* edtKami3;
  QLineEdit* edtShimo1;
  QLineEdit* edtShimo2;
  QLineEdit* edtShimo3;
  QPushButton* BitBtnKensaku;
  QPushButton* BitBtnHelp;
  QPushButton* BitBtnEnd;
  QPushButton* BitBtnCancel;
  QTimer* Timer1;

 signals:
  // The window was closed: the program ends once the current handler returns.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  std::vector<std::unique_ptr<QWidget>> components_;
  bool searching_ = false;
};
