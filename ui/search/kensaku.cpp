#include "ui/search/kensaku.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>

#include "core/geometry/placement.h"
#include "core/run/messages.h"
#include "core/search/searchrun.h"
#include "ui/browse/buttonupdate.h"
#include "ui/help/help.h"
#include "ui/platform/accessible.h"
#include "ui/platform/platform.h"
#include "ui/platform/process.h"
#include "ui/search/dirlist.h"
#include "ui/search/kensakulayout.h"

namespace {

const QColor kPurple(0x80, 0x00, 0x80);
const QColor kBlack(0, 0, 0);

// A string_view need not end in a null character, so the length is passed along.
QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Colour of a control's own text: labels and captions draw with WindowText,
// edits with Text.
void SetTextColour(QWidget* widget, const QColor& colour) {
  // Starts from a copy of the widget's palette, so the other roles keep their colours. A palette
  // set on a parent also reaches its children, which matters for the order in edtKami1Change().
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

}  // namespace

TfrmKensaku::TfrmKensaku(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  // Before the title, whose change a screen reader is told of with the
  // window's role.
  mizutori::platform::UseFrameRoleForWindows();
  CreateControls();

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

TfrmKensaku::~TfrmKensaku() { browse_.Clear(); }

void TfrmKensaku::SetPartners(TfrmKekka* results, TfrmHelp* help) {
  results_ = results;
  help_ = help;
}

void TfrmKensaku::InsertComponent(std::unique_ptr<QWidget> component) {
  browse_.Insert(std::move(component));
}

// The list goes first, because the drive box takes its mount point from the list's new directory.
// The box is set even when the directory was already the current one.
void TfrmKensaku::OpenDirectory(const QString& directory) {
  DirectoryListBox1->SetDirectory(directory);
  DriveComboBox1->SetDrive(DirectoryListBox1->Drive());
}

void TfrmKensaku::OpenFolder(const QString& pathOrUrl) {
  const FolderChoice choice = ChooseFolder(pathOrUrl);
  // An empty Directory marks the failure; the list then stays where it was.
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
  // A pointer rather than a copy, so that a close during the run shows up in a bundle made before
  // it started.
  controls.Closing = &closing_;
  return controls;
}

QString TfrmKensaku::SearchBoxText() const { return cbMoji->currentText(); }

bool TfrmKensaku::CaseSensitive() const { return CheckBox1->isChecked(); }

TfrmBrowse* TfrmKensaku::CreateBrowseWindow() { return browse_.Create(*this); }

void TfrmKensaku::ShowSearchWindow() { show(); }

std::vector<TfrmBrowse*> TfrmKensaku::BrowseWindows() const { return browse_.Windows(); }

void TfrmKensaku::ReleaseBrowseWindow(TfrmBrowse* window) { browse_.Release(window, this); }

QWidget* TfrmKensaku::ResultsWindow() const { return results_; }

QWidget* TfrmKensaku::SearchWindow() const { return const_cast<TfrmKensaku*>(this); }

void TfrmKensaku::FormCreate() {
  mizutori::platform::SetOuterPosition(this, [](const QSize& outer) {
    const QSize screen = mizutori::platform::ScreenSize();
    return QPoint(mizutori::CentredStart(0, screen.width(), outer.width()),
                  mizutori::CentredStart(0, screen.height(), outer.height()));
  });
}

// The list emitted no Change() for its starting directory, so the label is filled in here.
void TfrmKensaku::FormShow() { DirectoryListBox1Change(); }

void TfrmKensaku::FormActivate() {
  Panel1->setText(Utf8(mizutori::msg::kPrompt));
  // The search box gets the focus only when no control has it yet; coming back to the window
  // leaves the user where they were.
  if (!focusWidget()) cbMoji->setFocus();
}

// The list answers with Change() if its directory differs, and that updates the label. Picking the
// drive already shown does nothing.
void TfrmKensaku::DriveComboBox1Change() { DirectoryListBox1->SetDrive(DriveComboBox1->Drive()); }

void TfrmKensaku::DirectoryListBox1Change() {
  Label2->setText(DirectoryListBox1->Directory());
  // The label's width follows its text; its place and height stay.
  Label2->resize(Label2->sizeHint().width(), mizutori::kensaku::kLabel2Height);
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
  // Worked out from this window's geometry at the time of the click, so the help window is centred
  // on it wherever it has been moved.
  mizutori::platform::SetOuterPosition(help_, [this](const QSize& help) {
    const QRect me = mizutori::platform::OuterGeometry(this);
    return QPoint(mizutori::CentredStart(me.left(), me.width(), help.width()),
                  mizutori::CentredStart(me.top(), me.height(), help.height()));
  });
  help_->exec();
}

// Goes through closeEvent() like the title bar's button, so a running search is stopped here too.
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

// Only raises the flag and returns; searching_ stays true until RunSearch() itself comes back.
void TfrmKensaku::BitBtnCancelClick() { Session.Cancelled = true; }

// The list is gathered anew at each tick, ten times a second, so no pointer to a released window
// is kept between ticks.
void TfrmKensaku::Timer1Timer() { UpdateBrowseButtons(BrowseWindows()); }

namespace {

// The first local file or folder a drag carries, if any.
QString DraggedPath(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  // Web links are skipped: a drag with a web address followed by /tmp/a.txt gives "/tmp/a.txt".
  // Further files after the first local one are ignored.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

}  // namespace

bool TfrmKensaku::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched != cbMoji &&
      (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
    // Drag-enter and drag-move events derive from QDropEvent, so the one cast holds for all three
    // types.
    auto* drag = static_cast<QDropEvent*>(event);
    // A drag without a local file falls through to the edit, which can still take it as text.
    // Otherwise the event is consumed, so the edit does not insert the path.
    if (!DraggedPath(drag->mimeData()).isEmpty()) {
      if (type == QEvent::Drop)
        dropEvent(drag);
      else
        drag->acceptProposedAction();
      return true;
    }
  }
  // The line edit of an editable combo box has the box as its focus proxy, so keys typed there
  // arrive at cbMoji.
  if (watched == cbMoji && type == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries KeypadModifier and still counts as plain; Ctrl+Enter or
    // Shift+Enter does not and goes on to the box.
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
  // Spontaneous show events come from the window system, as when a minimised window is restored;
  // FormShow() is meant for show() calls of the program.
  if (!event->spontaneous()) mizutori::platform::RunHandler([this] { FormShow(); });
}

void TfrmKensaku::dragEnterEvent(QDragEnterEvent* event) {
  if (!DraggedPath(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// Reached from Qt for drops on the window itself and from eventFilter() for drops on an edit.
void TfrmKensaku::dropEvent(QDropEvent* event) {
  const QString path = DraggedPath(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  mizutori::platform::RunHandler([this, &path] { OpenFolder(path); });
}

void TfrmKensaku::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The event comes when the window gains activation and when it loses it; only the gain counts
  // here.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    mizutori::platform::RunHandler([this] { FormActivate(); });
  }
}

void TfrmKensaku::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlacePanel();
}

void TfrmKensaku::closeEvent(QCloseEvent* event) {
  // Closed in mid-search: the search stops as by its cancel button, so the
  // program can end at once instead of reading on with no window to show.
  if (searching_) {
    // Set before the cancel flag, so a run that notices the cancellation finds closing_ already
    // true.
    closing_ = true;
    BitBtnCancelClick();
  }
  event->accept();
  // RunSearch() may still be on the call stack when this is emitted, so a slot called directly
  // must not delete this window.
  emit Closed();
}
