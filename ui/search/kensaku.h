#pragma once
// The search window: the main window of the program. It holds the state of
// the current search and owns the browse windows.

#include <QWidget>
#include <memory>
#include <vector>

#include "core/run/session.h"
#include "ui/browse/browse.h"
#include "ui/browse/browseregistry.h"
#include "ui/results/kekka.h"
#include "ui/search/kensakuhost.h"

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
class TfrmHelp;

class TfrmKensaku : public QWidget, public ResultsOwner, public BrowseOwner {
  Q_OBJECT

 public:
  explicit TfrmKensaku(QWidget* parent = nullptr);
  ~TfrmKensaku() override;

  // The results window a search hands over to and the help window the help
  // button shows; made after this window, both outlive its use of them.
  void SetPartners(TfrmKekka* results, TfrmHelp* help);

  // Owned top-level windows (the browse windows), in creation order. They
  // have no QWidget parent, so they are not kept in front of this window,
  // and are destroyed with it.
  void InsertComponent(std::unique_ptr<QWidget> component);

  // True once the window was closed while a search ran: the search is being
  // cancelled and the program ends when it has returned.
  bool Closing() const { return closing_; }

  // Makes `directory` the directory list's current directory and selects its
  // file system in the drive box: where the next search starts.
  void OpenDirectory(const QString& directory);
  // Opens the directory that `pathOrUrl` stands for (ChooseFolder), or
  // reports in a message why there is none to open.
  void OpenFolder(const QString& pathOrUrl);

  // What a search run drives of this window.
  KensakuControls Controls() const;

  // What the results window reads and asks of us.
  QString SearchBoxText() const override;
  bool CaseSensitive() const override;
  std::int16_t MaxHitWidth() const override { return Session.MaxHitWidth; }
  std::int16_t TotalHitHeight() const override { return Session.TotalHitHeight; }
  TfrmBrowse* CreateBrowseWindow() override;
  void ShowSearchWindow() override;
  // What the browse windows ask of us.
  std::vector<TfrmBrowse*> BrowseWindows() const override;
  QWidget* ResultsWindow() const override;
  QWidget* SearchWindow() const override;
  void ReleaseBrowseWindow(TfrmBrowse* window) override;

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
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Makes and places every control (kensakulayout.cpp).
  void CreateControls();
  // The status line along the bottom edge at the window's width.
  void PlacePanel();

  BrowseRegistry browse_;
  TfrmKekka* results_ = nullptr;
  TfrmHelp* help_ = nullptr;
  bool searching_ = false;
  bool closing_ = false;
};
