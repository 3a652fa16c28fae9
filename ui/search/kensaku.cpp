#include "ui/search/kensaku.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "core/geometry/placement.h"
#include "core/run/messages.h"
#include "core/search/searchrun.h"
#include "ui/browse/buttonupdate.h"
#include "ui/help/help.h"
#include "ui/platform/accessible.h"
#include "ui/platform/platform.h"
#include "ui/platform/process.h"
#include "ui/search/dirlist.h"

namespace {

constexpr int kClientWidth = 424;
constexpr int kClientHeight = 378;
constexpr int kPanelHeight = 29;
constexpr int kLabel2Height = 20;
const QColor kPurple(0x80, 0x00, 0x80);
const QColor kBlack(0, 0, 0);

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Colour of a control's own text: labels and captions draw with WindowText,
// edits with Text.
void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

template <typename T>
T* Place(T* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

QFrame* Bevel(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* frame = Place(new QFrame(parent), name, left, top, width, height);
  frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return frame;
}

QPushButton* BitBtn(QWidget* parent, const char* name, const QString& text,
                    QStyle::StandardPixmap icon, int left, int top, int width, int height) {
  auto* button = Place(new QPushButton(text, parent), name, left, top, width, height);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLineEdit* FilterEdit(QWidget* group, const char* name, int left, int top, int width) {
  return Place(new QLineEdit(group), name, left, top, width, 26);
}

}  // namespace

TfrmKensaku::TfrmKensaku(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  // Before the title, whose change a screen reader is told of with the
  // window's role.
  mizutori::platform::UseFrameRoleForWindows();
  setObjectName(QStringLiteral("frmKensaku"));
  setWindowTitle(QStringLiteral("Mizutori"));
  setFont(mizutori::platform::SystemFont(13));
  resize(kClientWidth, kClientHeight);
  const QFont bold = mizutori::platform::SystemFont(13, true);

  Label1 = Place(new QLabel(QStringLiteral("検索文字列"), this), "Label1", 19, 17, 86, 20);
  Label1->setFont(bold);
  Bevel1 = Bevel(this, "Bevel1", 112, 8, 294, 34);
  cbMoji = Place(new QComboBox(this), "cbMoji", 116, 12, 286, 26);
  cbMoji->setEditable(true);
  cbMoji->setInsertPolicy(QComboBox::NoInsert);  // the search run appends the history
  cbMoji->setCompleter(nullptr);                 // typed text stays as typed
  CheckBox1 = Place(new QCheckBox(QStringLiteral("大文字と小文字を区別する"), this), "CheckBox1",
                    166, 44, 240, 21);
  CheckBox1->setFont(mizutori::platform::SystemFont(13, false, true));
  Label2 = Place(new QLabel(QStringLiteral("Label2"), this), "Label2", 19, 68, 50, kLabel2Height);
  Label2->setFont(bold);
  Bevel2 = Bevel(this, "Bevel2", 19, 91, 226, 150);
  DirectoryListBox1 = Place(new TDirectoryListBox(this), "DirectoryListBox1", 24, 96, 217, 141);
  Bevel3 = Bevel(this, "Bevel3", 252, 91, 153, 31);
  DriveComboBox1 = Place(new TDriveComboBox(this), "DriveComboBox1", 256, 96, 145, 24);
  DriveComboBox1->SetDrive(DirectoryListBox1->Drive());
  Panel1 = Place(new QLabel(this), "Panel1", 0, kClientHeight - kPanelHeight, kClientWidth,
                 kPanelHeight);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setAlignment(Qt::AlignCenter);

  GroupBox1 =
      Place(new QGroupBox(QStringLiteral("ファイル名限定"), this), "GroupBox1", 19, 244, 389, 97);
  GroupBox1->setFont(bold);
  lblKami = Place(new QLabel(QStringLiteral("上桁"), GroupBox1), "lblKami", 12, 28, 35, 20);
  lblShimo = Place(new QLabel(QStringLiteral("下桁"), GroupBox1), "lblShimo", 12, 64, 35, 20);
  edtKami1 = FilterEdit(GroupBox1, "edtKami1", 55, 24, 101);
  edtKami2 = FilterEdit(GroupBox1, "edtKami2", 168, 24, 101);
  edtKami3 = FilterEdit(GroupBox1, "edtKami3", 280, 24, 99);
  edtShimo1 = FilterEdit(GroupBox1, "edtShimo1", 55, 60, 101);
  edtShimo2 = FilterEdit(GroupBox1, "edtShimo2", 168, 60, 101);
  edtShimo3 = FilterEdit(GroupBox1, "edtShimo3", 280, 60, 99);

  BitBtnKensaku = BitBtn(this, "BitBtnKensaku", QStringLiteral("検索"),
                         QStyle::SP_FileDialogContentsView, 288, 152, 83, 33);
  BitBtnHelp = BitBtn(this, "BitBtnHelp", QStringLiteral("ヘルプ"), QStyle::SP_DialogHelpButton,
                      248, 203, 83, 37);
  BitBtnEnd = BitBtn(this, "BitBtnEnd", QStringLiteral("閉じる"), QStyle::SP_DialogCloseButton, 332,
                     203, 83, 37);
  BitBtnCancel = BitBtn(this, "BitBtnCancel", QStringLiteral("中断"), QStyle::SP_BrowserStop, 163,
                        180, 78, 33);
  for (QPushButton* button : {BitBtnKensaku, BitBtnHelp, BitBtnEnd, BitBtnCancel}) {
    button->setFont(bold);
  }
  BitBtnCancel->hide();

  // What a screen reader says for each control: its label's text, and for
  // the filter edits their row and place, which only the layout shows.
  // A combo box on this system is known by the label it is the buddy of.
  Label1->setBuddy(cbMoji);
  cbMoji->setAccessibleName(Label1->text());
  DirectoryListBox1->setAccessibleName(QStringLiteral("検索するディレクトリ"));
  DriveComboBox1->setAccessibleName(QStringLiteral("ドライブ"));
  // The drive box has no label of its own on the screen; an unseen one
  // names it the same way.
  auto* driveLabel = new QLabel(DriveComboBox1->accessibleName(), this);
  driveLabel->setObjectName(QStringLiteral("DriveComboBox1Label"));
  driveLabel->setBuddy(DriveComboBox1);
  driveLabel->hide();
  QLineEdit* const filterEdits[] = {edtKami1, edtKami2, edtKami3, edtShimo1, edtShimo2, edtShimo3};
  for (std::size_t i = 0; i < std::size(filterEdits); ++i) {
    const QLabel* row = i < 3 ? lblKami : lblShimo;
    filterEdits[i]->setAccessibleName(row->text() + u' ' + QString::number(i % 3 + 1));
  }

  QWidget* const tabOrder[] = {
      cbMoji,    CheckBox1, DirectoryListBox1, DriveComboBox1, edtKami1,   edtKami2,  edtKami3,
      edtShimo1, edtShimo2, edtShimo3,         BitBtnKensaku,  BitBtnHelp, BitBtnEnd, BitBtnCancel};
  for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
    setTabOrder(tabOrder[i - 1], tabOrder[i]);
  }

  // Runs from creation to the end, also while the window is hidden.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(100);
  Timer1->start();

  auto handle = [this](void (TfrmKensaku::*handler)()) {
    return mizutori::platform::Handler(this, handler);
  };
  connect(DriveComboBox1, &QComboBox::activated, this, handle(&TfrmKensaku::DriveComboBox1Change));
  connect(DirectoryListBox1, &TDirectoryListBox::Change, this,
          handle(&TfrmKensaku::DirectoryListBox1Change));
  for (QLineEdit* edit : {edtKami1, edtKami2, edtKami3, edtShimo1, edtShimo2, edtShimo3}) {
    connect(edit, &QLineEdit::textChanged, this, handle(&TfrmKensaku::edtKami1Change));
  }
  connect(BitBtnHelp, &QPushButton::clicked, this, handle(&TfrmKensaku::BitBtnHelpClick));
  connect(BitBtnEnd, &QPushButton::clicked, this, handle(&TfrmKensaku::BitBtnEndClick));
  connect(BitBtnKensaku, &QPushButton::clicked, this, handle(&TfrmKensaku::BitBtnKensakuClick));
  connect(BitBtnCancel, &QPushButton::clicked, this, handle(&TfrmKensaku::BitBtnCancelClick));
  connect(Timer1, &QTimer::timeout, this, handle(&TfrmKensaku::Timer1Timer));

  // Every list row as high as the design's text line, whatever the font.
  mizutori::platform::SetRowHeight(cbMoji->view(), 18);
  // Enter in the search box searches; the window keeps no default button.
  cbMoji->installEventFilter(this);

  // A folder or file dropped on the window opens its folder in the list,
  // also where it lands on an edit, which takes only dropped text.
  setAcceptDrops(true);
  for (QLineEdit* edit :
       {cbMoji->lineEdit(), edtKami1, edtKami2, edtKami3, edtShimo1, edtShimo2, edtShimo3})
    edit->installEventFilter(this);

  FormCreate();
}

TfrmKensaku::~TfrmKensaku() { components_.clear(); }

void TfrmKensaku::SetPartners(TfrmKekka* results, TfrmHelp* help) {
  results_ = results;
  help_ = help;
}

void TfrmKensaku::InsertComponent(std::unique_ptr<QWidget> component) {
  components_.push_back(std::move(component));
}

void TfrmKensaku::OpenDirectory(const QString& directory) {
  DirectoryListBox1->SetDirectory(directory);
  DriveComboBox1->SetDrive(DirectoryListBox1->Drive());
}

void TfrmKensaku::OpenFolder(const QString& pathOrUrl) {
  const FolderChoice choice = ChooseFolder(pathOrUrl);
  if (choice.Directory.isEmpty())
    mizutori::platform::ShowMessage(choice.Problem);
  else
    OpenDirectory(choice.Directory);
}

KensakuControls TfrmKensaku::Controls() const {
  KensakuControls controls;
  controls.Window = const_cast<TfrmKensaku*>(this);
  controls.cbMoji = cbMoji;
  controls.CheckBox1 = CheckBox1;
  controls.DirectoryListBox1 = DirectoryListBox1;
  controls.Panel1 = Panel1;
  controls.edtKami = {edtKami1, edtKami2, edtKami3};
  controls.edtShimo = {edtShimo1, edtShimo2, edtShimo3};
  controls.BitBtnKensaku = BitBtnKensaku;
  controls.BitBtnEnd = BitBtnEnd;
  controls.BitBtnCancel = BitBtnCancel;
  controls.Closing = &closing_;
  return controls;
}

QString TfrmKensaku::SearchBoxText() const { return cbMoji->currentText(); }

bool TfrmKensaku::CaseSensitive() const { return CheckBox1->isChecked(); }

TfrmBrowse* TfrmKensaku::CreateBrowseWindow() {
  auto window = std::make_unique<TfrmBrowse>(*this);
  TfrmBrowse* created = window.get();
  InsertComponent(std::move(window));
  return created;
}

void TfrmKensaku::ShowSearchWindow() { show(); }

std::vector<TfrmBrowse*> TfrmKensaku::BrowseWindows() const {
  std::vector<TfrmBrowse*> windows;
  for (const std::unique_ptr<QWidget>& component : components_) {
    if (auto* browse = qobject_cast<TfrmBrowse*>(component.get())) windows.push_back(browse);
  }
  return windows;
}

void TfrmKensaku::ReleaseBrowseWindow(TfrmBrowse* window) {
  const auto found = std::find_if(
      components_.begin(), components_.end(),
      [window](const std::unique_ptr<QWidget>& component) { return component.get() == window; });
  if (found == components_.end()) return;
  std::unique_ptr<QWidget> released = std::move(*found);
  components_.erase(found);
  // What the window held goes back to the system once it is gone (its
  // children go after the signal), so that window after window the program
  // stays its size.
  connect(released.get(), &QObject::destroyed, this,
          [] { QTimer::singleShot(0, &mizutori::platform::ReturnFreedMemory); });
  released_.Add(std::move(released));
}

QWidget* TfrmKensaku::ResultsWindow() const { return results_; }

QWidget* TfrmKensaku::SearchWindow() const { return const_cast<TfrmKensaku*>(this); }

void TfrmKensaku::FormCreate() {
  mizutori::platform::SetOuterPosition(this, [](const QSize& outer) {
    const QSize screen = mizutori::platform::ScreenSize();
    return QPoint(mizutori::CentredStart(0, screen.width(), outer.width()),
                  mizutori::CentredStart(0, screen.height(), outer.height()));
  });
}

void TfrmKensaku::FormShow() { DirectoryListBox1Change(); }

void TfrmKensaku::FormActivate() {
  Panel1->setText(Utf8(mizutori::msg::kPrompt));
  if (!focusWidget()) cbMoji->setFocus();
}

void TfrmKensaku::DriveComboBox1Change() { DirectoryListBox1->SetDrive(DriveComboBox1->Drive()); }

void TfrmKensaku::DirectoryListBox1Change() {
  Label2->setText(DirectoryListBox1->Directory());
  // The label's width follows its text; its place and height stay.
  Label2->resize(Label2->sizeHint().width(), kLabel2Height);
}

void TfrmKensaku::edtKami1Change() {
  const bool kami =
      !(edtKami1->text().isEmpty() && edtKami2->text().isEmpty() && edtKami3->text().isEmpty());
  const bool shimo =
      !(edtShimo1->text().isEmpty() && edtShimo2->text().isEmpty() && edtShimo3->text().isEmpty());
  // The group first: the labels then take their own row's colour.
  SetTextColour(GroupBox1, kami || shimo ? kPurple : kBlack);
  SetTextColour(lblKami, kami ? kPurple : kBlack);
  SetTextColour(lblShimo, shimo ? kPurple : kBlack);
}

void TfrmKensaku::BitBtnHelpClick() {
  if (!help_) return;
  mizutori::platform::SetOuterPosition(help_, [this](const QSize& help) {
    const QRect me = mizutori::platform::OuterGeometry(this);
    return QPoint(mizutori::CentredStart(me.left(), me.width(), help.width()),
                  mizutori::CentredStart(me.top(), me.height(), help.height()));
  });
  help_->exec();
}

void TfrmKensaku::BitBtnEndClick() { close(); }

void TfrmKensaku::BitBtnKensakuClick() {
  if (searching_ || !results_) return;
  KensakuHost host(Controls(), *results_);
  searching_ = true;
  // However the run ends, a failure included, the hands go back to the
  // search box: the button pressed was hidden during the run, which sent
  // the focus on to the next control. The memory the run's threads freed
  // goes back to the system, so that search after search the program's
  // size stays where the first searches left it.
  struct Done {
    bool& flag;
    QComboBox* box;
    ~Done() {
      flag = false;
      box->setFocus();
      mizutori::platform::ReturnFreedMemory();
    }
  } done{searching_, cbMoji};
  mizutori::RunSearch(Session, host);
}

void TfrmKensaku::BitBtnCancelClick() { Session.Cancelled = true; }

void TfrmKensaku::Timer1Timer() { UpdateBrowseButtons(BrowseWindows()); }

namespace {

// The first local file or folder a drag carries, if any.
QString DraggedPath(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

}  // namespace

bool TfrmKensaku::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched != cbMoji &&
      (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
    auto* drag = static_cast<QDropEvent*>(event);
    if (!DraggedPath(drag->mimeData()).isEmpty()) {
      if (type == QEvent::Drop)
        dropEvent(drag);
      else
        drag->acceptProposedAction();
      return true;
    }
  }
  if (watched == cbMoji && type == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // With the drop-down open the key picks an item there, as it always did.
    if (enter && plain && !cbMoji->view()->isVisible() && BitBtnKensaku->isVisible() &&
        BitBtnKensaku->isEnabled()) {
      BitBtnKensaku->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmKensaku::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) mizutori::platform::RunHandler([this] { FormShow(); });
}

void TfrmKensaku::dragEnterEvent(QDragEnterEvent* event) {
  if (!DraggedPath(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TfrmKensaku::dropEvent(QDropEvent* event) {
  const QString path = DraggedPath(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  mizutori::platform::RunHandler([this, &path] { OpenFolder(path); });
}

void TfrmKensaku::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    mizutori::platform::RunHandler([this] { FormActivate(); });
  }
}

void TfrmKensaku::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Panel1->setGeometry(0, height() - kPanelHeight, width(), kPanelHeight);
}

void TfrmKensaku::closeEvent(QCloseEvent* event) {
  // Closed in mid-search: the search stops as by its cancel button, so the
  // program can end at once instead of reading on with no window to show.
  if (searching_) {
    closing_ = true;
    BitBtnCancelClick();
  }
  event->accept();
  emit Closed();
}
