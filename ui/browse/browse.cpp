#include "ui/browse/browse.h"

#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPalette>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <new>

#include "core/geometry/viewoffsets.h"
#include "core/text/displaytext.h"
#include "ui/browse/buttonicons.h"
#include "ui/platform/accessible.h"
#include "ui/platform/platform.h"

namespace {

constexpr int kPanelHeight = 33;
constexpr int kButtonSize = 25;
constexpr int kButtonTop = 4;

// `key` (when not empty) works anywhere in the window, the button keeping no
// focus, and shows in the hint; a screen reader names the button by the
// hint's words and tells the key as the button's own.
QToolButton* MakeButton(QWidget* panel, int left, const QString& hint, BrowseButton picture,
                        const QKeySequence& shortcut = {}) {
  auto* button = new QToolButton(panel);
  button->setGeometry(left, kButtonTop, kButtonSize, kButtonSize);
  button->setToolTip(shortcut.isEmpty() ? hint
                                        : hint + QStringLiteral(" (") +
                                              shortcut.toString(QKeySequence::NativeText) + u')');
  // A button with only a picture is called by its hint.
  button->setAccessibleName(hint);
  if (!shortcut.isEmpty()) button->setShortcut(shortcut);
  button->setIcon(BrowseButtonIcon(picture));
  button->setIconSize(QSize(16, 16));
  button->setAutoRaise(true);
  // The view keeps the keyboard focus and so its caret and selection.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

ReleasedWindows::~ReleasedWindows() {
  for (const QPointer<QWidget>& window : waiting_) delete window.data();
}

void ReleasedWindows::Add(std::unique_ptr<QWidget> window) {
  std::erase_if(waiting_, [](const QPointer<QWidget>& gone) { return gone.isNull(); });
  waiting_.emplace_back(window.get());
  window.release()->deleteLater();
}

TfrmBrowse::TfrmBrowse(BrowseOwner& owner) : QWidget(nullptr, Qt::Window), owner_(owner) {
  mizutori::platform::UseFrameRoleForWindows();
  setObjectName(QStringLiteral("frmBrowse"));
  setWindowTitle(QStringLiteral("frmBrowse"));
  setFont(mizutori::platform::SystemFont(13));
  resize(427, 304);
  // Only the search window ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The arrangement may make a window smaller than its controls would like
  // (fourteen tiled windows on a small screen): no minimum from the layout.
  layout->setSizeConstraint(QLayout::SetNoConstraint);

  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("Panel1"));
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setFixedHeight(kPanelHeight);
  Panel1 = panel;
  layout->addWidget(Panel1);

  SpeedButtonCopy = MakeButton(Panel1, 8, QStringLiteral("コピー"), BrowseButton::kCopy);
  SpeedButtonPaste = MakeButton(Panel1, 45, QStringLiteral("ペースト"), BrowseButton::kPaste);
  // Copy and paste have the view's own keys. Alt with a letter, which the
  // view leaves alone, for the rest.
  SpeedButtonCascade = MakeButton(Panel1, 82, QStringLiteral("カスケード"), BrowseButton::kCascade,
                                  Qt::ALT | Qt::Key_C);
  SpeedButtonTileV = MakeButton(Panel1, 118, QStringLiteral("垂直タイル"),
                                BrowseButton::kTileVertical, Qt::ALT | Qt::Key_V);
  SpeedButtonTileH = MakeButton(Panel1, 155, QStringLiteral("水平タイル"),
                                BrowseButton::kTileHorizontal, Qt::ALT | Qt::Key_H);
  SpeedButton1 = MakeButton(Panel1, 192, QStringLiteral("検索画面表示"),
                            BrowseButton::kSearchScreen, Qt::ALT | Qt::Key_S);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setAccessibleName(QStringLiteral("該当箇所の前後の行"));
  // One view line per file line, so that scrolling by n lines moves n lines
  // of the file.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The found text stays highlighted while another window is active.
  QPalette palette = Memo1->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  Memo1->setPalette(palette);
  layout->addWidget(Memo1);
  setFocusProxy(Memo1);

  const auto wire = [this](QToolButton* button, void (TfrmBrowse::*handler)()) {
    connect(button, &QToolButton::clicked, this, mizutori::platform::Handler(this, handler));
  };
  wire(SpeedButtonCopy, &TfrmBrowse::SpeedButtonCopyClick);
  wire(SpeedButtonPaste, &TfrmBrowse::SpeedButtonPasteClick);
  wire(SpeedButtonCascade, &TfrmBrowse::SpeedButtonCascadeClick);
  wire(SpeedButtonTileV, &TfrmBrowse::SpeedButtonTileVClick);
  wire(SpeedButtonTileH, &TfrmBrowse::SpeedButtonTileHClick);
  wire(SpeedButton1, &TfrmBrowse::SpeedButton1Click);
  AddCloseKey();
  // The user's own moves of the view end the show step's hold on it.
  Memo1->installEventFilter(this);
  Memo1->viewport()->installEventFilter(this);
  for (QScrollBar* bar : {Memo1->verticalScrollBar(), Memo1->horizontalScrollBar()})
    connect(bar, &QAbstractSlider::actionTriggered, this, [this] { shownTop_ = -1; });
}

bool TfrmBrowse::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo1 || watched == Memo1->viewport()) {
    switch (event->type()) {
      case QEvent::KeyPress: {
        // The view is the window's one control that takes the keyboard:
        // Tab and Shift+Tab have no control to go to, and type nothing.
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return true;
        shownTop_ = -1;
        break;
      }
      case QEvent::MouseButtonPress:
      case QEvent::Wheel:
        shownTop_ = -1;
        break;
      case QEvent::Resize:
        // Once the view has taken its new size and range.
        if (watched == Memo1->viewport() && shownTop_ >= 0)
          QMetaObject::invokeMethod(this, &TfrmBrowse::KeepShownPlace, Qt::QueuedConnection);
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmBrowse::KeepShownPlace() {
  if (shownTop_ < 0) return;
  Memo1->verticalScrollBar()->setValue(shownTop_);
  Memo1->ensureCursorVisible();
}

void TfrmBrowse::AddCloseKey() {
  auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
  connect(shortcut, &QShortcut::activated, this, &QWidget::close);
}

void TfrmBrowse::ClearView() {
  Memo1->clear();
  loadedLines_.clear();
  hitLine_ = mizutori::LineEncoding::kCp932;
}

namespace {

// Appends `line` and a line end to `document` as a line around a hit line
// shown in `hitLine`.
void InsertShownLine(QTextDocument* document, std::string_view line,
                     mizutori::LineEncoding hitLine) {
  // The loaded text is no edit of the user's: nothing to undo.
  document->setUndoRedoEnabled(false);
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  // The same characters the selection's offsets are mapped by.
  cursor.insertText(QString::fromStdString(
      mizutori::LineDisplayAs(line, mizutori::ExcerptLineEncoding(line, hitLine)).Text));
  cursor.insertBlock();
  document->setUndoRedoEnabled(true);
}

}  // namespace

bool TfrmBrowse::AppendLine(std::string_view line) {
  try {
    loadedLines_.emplace_back(line);
    InsertShownLine(Memo1->document(), line, hitLine_);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool TfrmBrowse::ShowAroundHitLine(mizutori::LineEncoding hitLine) {
  const bool changes =
      (hitLine == mizutori::LineEncoding::kEucJp) != (hitLine_ == mizutori::LineEncoding::kEucJp);
  hitLine_ = hitLine;
  if (!changes) return true;
  try {
    Memo1->clear();
    for (const std::string& line : loadedLines_) InsertShownLine(Memo1->document(), line, hitLine_);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool TfrmBrowse::IsArrangeable() const { return isVisible() && !isMinimized(); }

void TfrmBrowse::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window restored by the window system is no new showing.
  if (!event->spontaneous()) mizutori::platform::RunHandler([this] { FormShow(); });
}

void TfrmBrowse::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // A closed window is never shown again: its text and its window go back.
  owner_.ReleaseBrowseWindow(this);
}

void TfrmBrowse::FormShow() {
  // The line before the hit line goes to the top, the hit line second.
  QScrollBar* bar = Memo1->verticalScrollBar();
  shownTop_ = bar->value() + std::max(0, LinesBeforeHit - 1);
  if (LinesBeforeHit > 1) bar->setValue(shownTop_);
  const mizutori::ViewRange range =
      mizutori::ViewRangeOf(loadedLines_, static_cast<std::size_t>(std::max<int>(0, HitSelStart)),
                            static_cast<std::size_t>(std::max<int>(0, HitSelLength)), hitLine_);
  const int last = Memo1->document()->characterCount() - 1;
  const int start = std::min(static_cast<int>(range.Start), last);
  const int end = std::min(static_cast<int>(range.End), last);

  QTextCursor cursor = Memo1->textCursor();
  cursor.setPosition(start);
  Memo1->setTextCursor(cursor);
  Memo1->ensureCursorVisible();
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  Memo1->setTextCursor(cursor);
  Memo1->ensureCursorVisible();
}

void TfrmBrowse::SpeedButtonCopyClick() { Memo1->copy(); }

void TfrmBrowse::SpeedButtonPasteClick() { Memo1->paste(); }

void TfrmBrowse::SpeedButtonCascadeClick() {
  ArrangeBrowseWindows(mizutori::Arrangement::kCascade);
}

void TfrmBrowse::SpeedButtonTileVClick() {
  ArrangeBrowseWindows(mizutori::Arrangement::kTileVertical);
}

void TfrmBrowse::SpeedButtonTileHClick() {
  ArrangeBrowseWindows(mizutori::Arrangement::kTileHorizontal);
}

void TfrmBrowse::SpeedButton1Click() {
  QWidget* results = owner_.ResultsWindow();
  QWidget* target = results && results->isVisible() ? results : owner_.SearchWindow();
  // Brought forward only: a hidden or minimized window stays so.
  if (!target || !target->isVisible()) return;
  target->raise();
  if (!target->isMinimized()) target->activateWindow();
}

void TfrmBrowse::ArrangeBrowseWindows(mizutori::Arrangement how) {
  const std::vector<TfrmBrowse*> windows = owner_.BrowseWindows();
  std::vector<bool> arrangeable;
  arrangeable.reserve(windows.size());
  for (const TfrmBrowse* window : windows) arrangeable.push_back(window && window->IsArrangeable());
  const QSize screen = mizutori::platform::ScreenSize();
  TfrmBrowse* front = nullptr;
  for (const mizutori::WindowPlace& place :
       mizutori::Arrange(how, screen.width(), screen.height(), arrangeable)) {
    TfrmBrowse* window = windows[place.Index];
    mizutori::platform::SetOuterGeometry(window, place.Left, place.Top, place.Width, place.Height);
    window->raise();
    front = window;
  }
  // The keyboard goes with the window in front, not stay in the one whose
  // button was pressed, now perhaps buried.
  if (front) front->activateWindow();
}
