/*
 * Each list row carries its full path and its depth in the chain; the delegate turns the depth
 * into an indent and Open() turns the path into the new directory. After construction, changes of
 * directory, from an opened row or a picked drive, end in SetDirectory(), which remembers the
 * directory under its mount point, refills the rows and emits Change(). ChooseFolder() touches no
 * widget and only checks a path for its caller.
 */
#include "ui/search/dirlist.h"

#include <dirent.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QUrl>
#include <algorithm>

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kIndent = 12;
constexpr int kItemHeight = 18;

// Draws each entry shifted right by its depth in the chain.
class IndentDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shifted(option);
    // Only the left edge moves, by 24 pixels at depth 2; the right edge stays, so the row gets
    // narrower rather than sliding out of the view.
    shifted.rect.adjust(index.data(kDepthRole).toInt() * kIndent, 0, 0, 0);
    QStyledItemDelegate::paint(painter, shifted, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    return {natural.width() + index.data(kDepthRole).toInt() * kIndent, kItemHeight};
  }
};

// Makes paths comparable as plain strings: "/usr/./lib/" becomes "/usr/lib". A relative path is
// taken from the working directory, and symbolic links are not resolved.
QString CleanAbsolute(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new IndentDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Set directly instead of through SetDirectory(), so construction emits no Change().
  directory_ = CleanAbsolute(QDir::currentPath());
  driveDirectories_.insert(Drive(), directory_);
  Fill();
  connect(this, &QListWidget::itemActivated, this, &TDirectoryListBox::Open);
}

void TDirectoryListBox::SetDirectory(const QString& path) {
  const QString clean = CleanAbsolute(path);
  // Opening the row of the current directory ends here: no refill and no signal.
  if (clean == directory_) return;
  directory_ = clean;
  // Drive() works from directory_, so the new path has to be stored before this line.
  driveDirectories_.insert(Drive(), directory_);
  Fill();
  emit Change();
}

QString TDirectoryListBox::Drive() const {
  const QStorageInfo storage(directory_);
  return storage.isValid() ? storage.rootPath() : QStringLiteral("/");
}

void TDirectoryListBox::SetDrive(const QString& mountPoint) {
  if (mountPoint.isEmpty() || mountPoint == Drive()) return;
  SetDirectory(driveDirectories_.value(mountPoint, mountPoint));
}

void TDirectoryListBox::Fill() {
  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  auto add = [this](const QIcon& icon, const QString& text, const QString& path, int depth) {
    // Passing the list as parent appends the item and gives it to the list, whose clear() deletes
    // it.
    auto* item = new QListWidgetItem(icon, text, this);
    item->setData(kPathRole, path);
    item->setData(kDepthRole, depth);
    return item;
  };

  // The chain from the root down to the current directory.
  const QStringList parts = directory_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QListWidgetItem* current = add(open, QStringLiteral("/"), QStringLiteral("/"), 0);
  QString path;
  // "/home/user" gives "/" at depth 0, "/home" at 1 and "/home/user" at 2, with subdirectories at
  // 3. For the root the loop does not run and `current` stays on "/".
  for (int depth = 0; depth < parts.size(); ++depth) {
    path += QLatin1Char('/') + parts[depth];
    current = add(open, parts[depth], path, depth + 1);
  }

  QStringList subdirectories =
      QDir(directory_).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  std::sort(subdirectories.begin(), subdirectories.end(), [](const QString& a, const QString& b) {
    // Names that differ only in case fall back to an exact comparison, so "Doc" and "doc" have a
    // fixed order.
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
  });
  // Empty for the root, so a child becomes "/etc" and not "//etc".
  const QString base = directory_ == QLatin1String("/") ? QString() : directory_;
  for (const QString& name : subdirectories) {
    add(closed, name, base + QLatin1Char('/') + name, int(parts.size()) + 1);
  }
  setCurrentItem(current);
  scrollToItem(current);
}

// The path is copied out of the item first, because refilling the list deletes the item; it must
// not be used after SetDirectory().
void TDirectoryListBox::Open(QListWidgetItem* item) {
  if (item) SetDirectory(item->data(kPathRole).toString());
}

FolderChoice ChooseFolder(const QString& pathOrUrl) {
  QString path = pathOrUrl;
  if (pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
    const QUrl url(pathOrUrl);
    path = url.isLocalFile() ? url.toLocalFile() : QString();
  }
  const QFileInfo info(path);
  if (path.isEmpty() || !info.exists())
    return {
        {},
        QStringLiteral("フォルダーが見つかりません。\r\n") + (path.isEmpty() ? pathOrUrl : path)};
  const QString directory = CleanAbsolute(info.isDir() ? info.filePath() : info.absolutePath());
  // A directory that cannot be read would show an empty list.
  DIR* listing = ::opendir(QFile::encodeName(directory).constData());
  if (!listing) return {{}, QStringLiteral("フォルダーを開けません。\r\n") + directory};
  ::closedir(listing);
  return {directory, {}};
}

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent) {
  QStringList roots;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (volume.isValid() && volume.isReady()) roots.append(volume.rootPath());
  }
  roots.sort();
  roots.removeDuplicates();
  for (const QString& root : roots) addItem(root, root);
}

QString TDriveComboBox::Drive() const { return currentData().toString(); }

void TDriveComboBox::SetDrive(const QString& mountPoint) {
  int index = findData(mountPoint);
  if (index < 0) {
    addItem(mountPoint, mountPoint);
    index = count() - 1;
  }
  // This does not emit activated(), which is kept for the user's own picks.
  setCurrentIndex(index);
}
