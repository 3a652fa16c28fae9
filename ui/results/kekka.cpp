#include "ui/results/kekka.h"

#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <memory>

#include "core/excerpt/excerpt.h"
#include "core/geometry/listsizing.h"
#include "core/text/cp932.h"
#include "core/text/displaytext.h"
#include "ui/platform/desktop.h"
#include "ui/platform/platform.h"
#include "ui/results/excerptopen.h"

namespace {

std::int16_t Int16(int value) { return static_cast<std::int16_t>(value); }

// The window's scrolling: Tab must not scroll it sideways to show as much
// of the list as fits, which would cut off the entries' numbers; the view
// follows the current entry instead.
class ListScroller : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

 protected:
  // Past QScrollArea's own, which is what scrolls to the focus.
  // NOLINTNEXTLINE(bugprone-parent-virtual-call)
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// The list's rows, each drawn on the baseline of a line of the list's own
// font alone. Qt's own delegate centres a row's text by the tallest face it
// draws from, and the face of the control pictures reaches much lower than
// the list's: a row holding one stood 3 pixels higher than the others.
class EntryRowDelegate : public QStyledItemDelegate {
 public:
  EntryRowDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem row(option);
    initStyleOption(&row, index);
    const QString text = row.text;
    row.text.clear();
    const QWidget* widget = row.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The background, the selection and the focus as Qt draws them.
    style->drawControl(QStyle::CE_ItemViewItem, &row, painter, widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &row, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int top = textRect.top() + (textRect.height() - QFontMetrics(row.font).height()) / 2;
    QPalette::ColorGroup group =
        row.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(row.state & QStyle::State_Active))
      group = QPalette::Inactive;
    painter->save();
    painter->setClipRect(row.rect);
    painter->setFont(row.font);
    painter->setPen(row.palette.color(
        group, row.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QPointF(textRect.left() + margin, top + QFontMetricsF(row.font).ascent()),
                      text);
    painter->restore();
  }

 private:
  int height_;
};

// The file of an entry, its bytes as the file system names it.
std::string EntryPath(const mizutori::HitRecord& hit) { return mizutori::LocateHit(hit).Path; }

// The folder that holds `path`.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Opens a file or folder with the desktop's own application for it.
void OpenOnDesktop(const std::string& target) {
  if (!mizutori::platform::OpenWithDesktop(target))
    mizutori::platform::ShowMessage(QStringLiteral("開けませんでした。\r\n") +
                                    mizutori::platform::DecodeFileName(target));
}

}  // namespace

// The list font's advance of every UTF-16 code, negative until measured.
struct TfrmKekka::Advances {
  explicit Advances(const QFont& listFont)
      : font(listFont), metrics(listFont), metricsF(listFont), byCode(0x10000, -1.0) {}
  QFont font;
  QFontMetrics metrics;
  QFontMetricsF metricsF;
  std::vector<qreal> byCode;
};

TfrmKekka::TfrmKekka(ResultsOwner& owner) : QWidget(nullptr, Qt::Window), owner_(owner) {
  setObjectName(QStringLiteral("frmKekka"));
  setWindowTitle(QStringLiteral("検索結果"));
  setFont(mizutori::platform::SystemFont(13));
  mizutori::platform::SetOuterGeometry(this, 219, 292, 409, 330);

  scroller_ = new ListScroller(this);
  scroller_->setFrameShape(QFrame::NoFrame);
  // The list alone takes the keyboard.
  scroller_->setFocusPolicy(Qt::NoFocus);
  scroller_->setWidgetResizable(false);
  ListBox1 = new QListWidget;
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->resize(29, 33);
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setUniformItemSizes(true);
  // The window scrolls sideways; the list itself only moves up and down
  // when it is cut to the window's height.
  ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListBox1->setFrameShape(QFrame::NoFrame);
  // Entries are code page 932 text and file names: scripts that need no
  // shaping. Laid out by plain glyph advances, thousands of entries measure
  // fast, and the list draws them exactly as wide as they were measured.
  QFont listFont = font();
  listFont.setStyleStrategy(QFont::PreferNoShaping);
  // Control characters are shown by their pictures, which the Japanese
  // faces lack; the rows keep the Japanese face's baseline all the same.
  listFont.setFamilies(listFont.families() << QStringLiteral("Noto Sans Symbols2"));
  ListBox1->setFont(listFont);
  ListBox1->setItemDelegate(new EntryRowDelegate(kRowHeight, ListBox1));
  ListBox1->setToolTip(QStringLiteral("表示させたい行をダブルクリックしてください"));
  ListBox1->setAccessibleName(QStringLiteral("検索結果の一覧"));
  scroller_->setWidget(ListBox1);
  scroller_->setGeometry(rect());
  // A double-click anywhere on the list counts, also where no line is: that
  // one reports that nothing is selected.
  ListBox1->viewport()->installEventFilter(this);
  // Page Up and Page Down move by what the window shows of the list.
  ListBox1->installEventFilter(this);
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { FollowCurrentEntry(); });
  AddListKeysAndMenu();
}

QString TfrmKekka::EntryText(const mizutori::HitRecord& hit, const mizutori::SearchedForms& forms) {
  return QString::fromStdString(mizutori::EntryRowText(hit.Entry, hit.PathEnd, forms));
}

QString TfrmKekka::EntryCopyText(const mizutori::HitRecord& hit,
                                 const mizutori::SearchedForms& forms) {
  return QString::fromStdString(mizutori::EntryCopyText(hit.Entry, hit.PathEnd, forms));
}

void TfrmKekka::ClearHits() {
  ListBox1->clear();
  Hits.clear();
  pending_.clear();
}

void TfrmKekka::AddHit(const mizutori::HitRecord& hit, const QString& text) {
  Hits.push_back(hit);
  pending_.append(text);
}

void TfrmKekka::FlushHits() {
  if (pending_.isEmpty()) return;
  ListBox1->addItems(pending_);
  pending_.clear();
}

void TfrmKekka::MoveListHome() {
  scroller_->horizontalScrollBar()->setValue(0);
  scroller_->verticalScrollBar()->setValue(0);
  ListBox1->move(0, 0);
}

TfrmKekka::~TfrmKekka() = default;

int TfrmKekka::LineWidth(const QString& text) {
  if (!advances_ || advances_->font != ListBox1->font())
    advances_ = std::make_unique<Advances>(ListBox1->font());
  qreal width = 0;
  for (const QChar c : text) {
    if (c.isSurrogate()) return advances_->metrics.horizontalAdvance(text);
    qreal& advance = advances_->byCode[c.unicode()];
    if (advance < 0) advance = advances_->metricsF.horizontalAdvance(c);
    width += advance;
  }
  return qRound(width);
}

void TfrmKekka::FormShow() {
  FlushHits();
  MoveListHome();
  FormResize();
  // The keyboard starts on the first entry.
  if (ListBox1->count() > 0) ListBox1->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
  ListBox1->setFocus();
}

void TfrmKekka::FollowCurrentEntry() {
  QListWidgetItem* item = ListBox1->currentItem();
  if (!item) return;
  // A list cut to the window's height moves within itself first.
  ListBox1->scrollToItem(item);
  const QRect row = ListBox1->visualItemRect(item);
  const int top = ListBox1->viewport()->mapTo(ListBox1, row.topLeft()).y();
  const int bottom = top + row.height();
  QScrollBar* bar = scroller_->verticalScrollBar();
  const int page = scroller_->viewport()->height();
  if (top < bar->value())
    bar->setValue(top);
  else if (bottom > bar->value() + page)
    bar->setValue(bottom - page);
}

void TfrmKekka::MoveByPage(int direction) {
  if (ListBox1->count() == 0) return;
  const int shown = std::min(scroller_->viewport()->height(), ListBox1->viewport()->height());
  const int page = std::max(1, shown / kRowHeight);
  const int row =
      std::clamp(std::max(0, ListBox1->currentRow()) + direction * page, 0, ListBox1->count() - 1);
  ListBox1->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void TfrmKekka::OpenCurrentEntry() {
  // The entry the keyboard is on counts, selected or not.
  const int row = ListBox1->currentRow();
  if (row >= 0 && ListBox1->selectedItems().isEmpty())
    ListBox1->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
  ListBox1DblClick();
}

void TfrmKekka::FormResize() {
  // A scroll bar the list needs in one direction takes room from the other.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller_);
  const mizutori::ListExtent extent = mizutori::SizeList(
      {Int16(width()), Int16(height())}, Int16(bar), owner_.MaxHitWidth(), owner_.TotalHitHeight());
  ListBox1->resize(std::max<int>(0, extent.Width), std::max<int>(0, extent.Height));
}

void TfrmKekka::FormClose() {
  ListBox1->resize(0, 0);
  owner_.ShowSearchWindow();
}

void TfrmKekka::ListBox1DblClick() {
  const int index = ListBox1->selectedItems().isEmpty() ? -1 : ListBox1->currentRow();
  OpenExcerpt([this] { return owner_.CreateBrowseWindow(); }, index, Hits, owner_.SearchBoxText(),
              owner_.CaseSensitive());
}

bool TfrmKekka::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListBox1 && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // The list is as tall as its entries: its own page is all of them.
    if (plain && (key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp)) {
      MoveByPage(key->key() == Qt::Key_PageDown ? 1 : -1);
      return true;
    }
    // The copy keys are the list's own, not shortcuts of the program: Qt
    // leaves a key that some shortcut holds out of every edit's context menu.
    const bool copyKey = key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier) &&
                         !(key->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
    if (copyKey) {
      mizutori::platform::RunHandler([this, all = bool(key->modifiers() & Qt::ShiftModifier)] {
        if (all)
          CopyAllEntries();
        else
          CopySelectedEntry();
      });
      return true;
    }
  }
  if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    mizutori::platform::RunHandler([this] { ListBox1DblClick(); });
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TfrmKekka::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) mizutori::platform::RunHandler([this] { FormShow(); });
}

void TfrmKekka::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scroller_->setGeometry(rect());
  mizutori::platform::RunHandler([this] { FormResize(); });
}

void TfrmKekka::closeEvent(QCloseEvent* event) {
  mizutori::platform::RunHandler([this] { FormClose(); });
  // Closing only hides the window; its lines stay. A close let through would
  // also give up the window's native window, to be made anew, framed anew
  // and measured anew at the end of every later search.
  event->ignore();
  hide();
}

void TfrmKekka::AddListKeysAndMenu() {
  struct Key {
    QKeySequence keys;
    void (TfrmKekka::*handler)();
  };
  const Key keys[] = {
      {QKeySequence(Qt::Key_Return), &TfrmKekka::OpenCurrentEntry},
      {QKeySequence(Qt::Key_Enter), &TfrmKekka::OpenCurrentEntry},
  };
  for (const Key& key : keys) {
    auto* shortcut = new QShortcut(key.keys, ListBox1);
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, mizutori::platform::Handler(this, key.handler));
  }
  ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    mizutori::platform::RunHandler([&] { ListBox1ContextPopup(pos); });
  });
}

const mizutori::HitRecord* TfrmKekka::SelectedHit() const {
  if (ListBox1->selectedItems().isEmpty()) return nullptr;
  const int row = ListBox1->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= Hits.size()) return nullptr;
  return &Hits[static_cast<std::size_t>(row)];
}

QString TfrmKekka::AllEntriesText() const {
  // The records, not the rows: a row shows a TAB as blanks.
  const std::size_t count = std::min(Hits.size(), static_cast<std::size_t>(ListBox1->count()));
  QString text;
  for (std::size_t i = 0; i < count; ++i) text += EntryCopyText(Hits[i], shownForms_) + u'\n';
  return text;
}

void TfrmKekka::CopySelectedEntry() {
  if (const mizutori::HitRecord* hit = SelectedHit())
    mizutori::platform::SetClipboardText(EntryCopyText(*hit, shownForms_));
}

void TfrmKekka::CopyAllEntries() {
  if (ListBox1->count() > 0) mizutori::platform::SetClipboardText(AllEntriesText());
}

void TfrmKekka::SaveAllEntries() {
  const QString path = mizutori::platform::AskSaveFileName(this, QStringLiteral("検索結果の保存"),
                                                           QStringLiteral("検索結果.txt"));
  if (path.isEmpty()) return;
  // Written beside the file and put in its place only once every byte has
  // been written: a save that fails (a full disk, a folder that cannot be
  // written to) leaves the file as it was, or no file at all.
  const bool existed = QFileInfo::exists(path);
  QSaveFile file(path);
  const QByteArray bytes = AllEntriesText().toUtf8();
  // Unbuffered, and flushed to the disk before it takes the file's place:
  // a write that fails only as Qt empties its buffer at commit() is not
  // reported by commit(), which then puts the cut file in the file's place.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
      file.write(bytes) != bytes.size() || ::fsync(file.handle()) != 0 || !file.commit()) {
    mizutori::platform::ShowMessage(
        QStringLiteral("File Write Error.\r\nFile Name = ") + path +
        (existed ? QStringLiteral("\r\nこのファイルは元のままです。")
                 : QStringLiteral("\r\nこのファイルは作成されていません。")));
  }
}

void TfrmKekka::OpenEntryFile() {
  if (const mizutori::HitRecord* hit = SelectedHit()) OpenOnDesktop(EntryPath(*hit));
}

void TfrmKekka::OpenEntryFolder() {
  if (const mizutori::HitRecord* hit = SelectedHit()) OpenOnDesktop(FolderOf(EntryPath(*hit)));
}

void TfrmKekka::ListBox1ContextPopup(const QPoint& pos) {
  const bool selected = SelectedHit() != nullptr;
  const bool any = ListBox1->count() > 0;
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("ListBox1Menu"));
  struct Item {
    QString text;
    void (TfrmKekka::*handler)();
    bool enabled;
  };
  const Item items[] = {
      {QStringLiteral("コピー\tCtrl+C"), &TfrmKekka::CopySelectedEntry, selected},
      {QStringLiteral("すべてコピー\tCtrl+Shift+C"), &TfrmKekka::CopyAllEntries, any},
      {QStringLiteral("すべてをファイルに保存..."), &TfrmKekka::SaveAllEntries, any},
      {QString(), nullptr, false},
      {QStringLiteral("ファイルを開く"), &TfrmKekka::OpenEntryFile, selected},
      {QStringLiteral("フォルダーを開く"), &TfrmKekka::OpenEntryFolder, selected},
  };
  for (const Item& item : items) {
    if (!item.handler) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(item.text);
    action->setEnabled(item.enabled);
    connect(action, &QAction::triggered, this, mizutori::platform::Handler(this, item.handler));
  }
  menu.exec(ListBox1->viewport()->mapToGlobal(pos));
}
